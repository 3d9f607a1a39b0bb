// The names and paths the game looks its assets up by.
#include "Assets.h"

namespace content {

// Built on the first call and returned by reference from then on, so callers can hold the
// reference; the same holds for the other tables below.
const std::vector<MonsterSpec> &Monsters()
{
    // Controller counts: one past the highest animation slot of each kind.
    static const std::vector<MonsterSpec> monsters = {
        {"<bats>", "Models/MONSTER Bat/Bat.model", "bat", 5, 0.6, 0.8, FORM_FLYER, false},
        {"<bone_dragons>", "Models/MONSTER Bone Dragon/bone dragon.model", "bone dragon", 10, 5.0, 3.0, FORM_WALKER, true},
        {"<crows>", "Models/MONSTER Crow/crow.model", "crow", 5, 0.6, 0.7, FORM_FLYER, false},
        {"<dead_crossbowmen>", "Models/MONSTER Dead Crossbowman/Dead Crossbowman.model", "dead crossbowman", 9, 1.9, 0.7, FORM_WALKER, true},
        {"<death_knights>", "Models/MONSTER Death Knight/Death Knight.model", "death knight", 9, 2.2, 0.9, FORM_WALKER, false},
        {"<demons>", "Models/MONSTER Demon/Demon.model", "demon", 9, 3.2, 1.6, FORM_WALKER, true},
        {"<ghosts>", "Models/MONSTER Ghost/Ghost.model", "ghost", 5, 2.0, 0.9, FORM_FLYER, true},
        {"<hydras>", "Models/MONSTER Hydra/Hydra.model", "hydra", 9, 3.5, 2.5, FORM_WALKER, false},
        {"<kerberoses>", "Models/MONSTER Kerberos/Kerberos.model", "kerberos", 9, 1.6, 1.2, FORM_WALKER, false},
        {"<lionfishes>", "Models/MONSTER Lionfish/Lionfish.model", "lionfish", 6, 0.8, 0.9, FORM_SWIMMER, false},
        {"<phorusrhacoses>", "Models/MONSTER Phorusrhacos/Phorusrhacos.model", "phorusrhacos", 9, 2.4, 1.0, FORM_WALKER, false},
        {"<scorpions>", "Models/MONSTER Scorpion/scorpion.model", "scorpion", 9, 0.8, 1.2, FORM_WALKER, false},
        {"<skeletons>", "Models/MONSTER Skeleton/Skeleton.model", "skeleton", 9, 1.8, 0.6, FORM_WALKER, false},
        {"<tarantulas>", "Models/MONSTER Tarantula/tarantula.model", "tarantula", 8, 0.7, 1.2, FORM_WALKER, true},
        {"<vespids>", "Models/MONSTER Vespid/vespid.model", "vespid", 5, 0.7, 0.8, FORM_FLYER, false},
    };
    return monsters;
}

const std::vector<StrikeSpec> &Strikes()
{
    // Each entry pairs a projectile model path with two further values.
    static const std::vector<StrikeSpec> strikes = {
        {"Models/WEAPON Crossbow/Arrow.model", 0xFF305070, 0.08},
        {"Models/MONSTER Bone Dragon/ice ball.model", 0xFFFFE0A0, 0.35},
        {"Models/MONSTER Demon/fire ball.model", 0xFF0060FF, 0.4},
        {"Models/MONSTER Ghost/Skull.model", 0xFFC0E0E0, 0.25},
        {"Models/MONSTER Tarantula/poison ball.model", 0xFF20C060, 0.2},
        {"Models/WEAPON Pistol/bullet.model", 0xFF40C0FF, 0.05},
        {"Models/WEAPON Rocket Launcher/rocket.model", 0xFF8090A0, 0.15},
        {"Models/WEAPON Plasma Gun/cell.model", 0xFFFF8040, 0.15},
        {"Models/WEAPON Annihilator/energy ball.model", 0xFFFF40FF, 0.5},
    };
    return strikes;
}

const std::vector<ItemSpec> &ItemModels()
{
    // Some entries list several names separated by spaces; AssetPaths relies on this order,
    // splitting the list after the sixth entry.
    static const std::vector<ItemSpec> items = {
        {"Models/ITEM Time-Warp/Time-Warp.model", "<time-warps>"},
        {"Models/ITEM Invisibility/Invisibility.model", "<invisibilities>"},
        {"Models/ITEM Invulnerability/Invulnerability.model", "<invulnerabilities>"},
        {"Models/ITEM Ultra-Damage/Ultra-Damage.model", "<ultra-damages>"},
        {"Models/ITEM Frantic Monsters/Frantic Monsters.model", "<frantic_monsters>"},
        {"Models/ITEM Hazard Shield/Hazard Shield.model", "<hazard_shields>"},
        {"Models/ITEM Health/Health.model", "<small_health> <large_health> <mega-health>"},
        {"Models/ITEM Armor/Armor.model", "<light_armors> <medium_armors> <heavy_armors>"},
        {"Models/ITEM Pistol Clip/Pistol Clip.model", "<pistol_clips>"},
        {"Models/ITEM Shells/Shells.model", "<shells>"},
        {"Models/ITEM Sniper Bullets/Sniper Bullets.model", "<sniper_bullets>"},
        {"Models/ITEM Bullet Belt/Bullet Belt.model", "<bullet_belts>"},
        {"Models/ITEM Rockets/Rockets.model", "<rockets>"},
        {"Models/ITEM Plasma Cells/Plasma Cells.model", "<plasma_cells>"},
        {"Models/ITEM Energy Ball/Energy Ball.model", "<energy_balls>"},
    };
    return items;
}

const std::vector<std::string> &WeaponNames()
{
    static const std::vector<std::string> names = {"Knife",   "Pistol",          "Shotgun",    "Sniper",
                                                   "Minigun", "Rocket Launcher", "Plasma Gun", "Annihilator"};
    return names;
}

const std::vector<std::pair<std::string, std::string>> &Trees()
{
    // Each pair holds a display name and a model path; AssetPaths takes only the path.
    static const std::vector<std::pair<std::string, std::string>> trees = {
        {"Broadleaved Tree", "Models/ENVIRONMENT Broadleaved Tree/Broadleaved Tree.model"},
        {"Coniferous Tree", "Models/ENVIRONMENT Coniferous Tree/Coniferous Tree.model"},
        {"Dead Coniferous Tree", "Models/ENVIRONMENT Dead Coniferous Tree/Dead Coniferous Tree.model"},
    };
    return trees;
}

const std::vector<std::string> &Levels()
{
    static const std::vector<std::string> levels = {"01-Crossing River", "02-Castle Garden", "03-Catacombs",
                                                    "04-Lava Cave", "05-Dark Canyon"};
    return levels;
}

// "03-Catacombs" gives "Scenes/03-Catacombs/03-Catacombs.scene".
std::string LevelPath(const std::string &name) { return "Scenes/" + name + "/" + name + ".scene"; }

const std::vector<std::string> &AssetPaths()
{
    // Filled on the first call; from then on the list is non-empty and is returned as built, so
    // its order stays fixed.
    static std::vector<std::string> paths;
    if (!paths.empty())
        return paths;
    // The order is the logo, 3 trees, the player model and resource, 15 monsters, 9 strikes, the
    // first 6 items, the items resource, the other 9 items, the shaders, the menu and 5 levels: 53
    // paths in all.
    paths.push_back(kLogoPath);
    for (const auto &tree : Trees())
        paths.push_back(tree.second);
    paths.push_back(kPlayerPath);
    paths.push_back(kPlayerResourcePath);
    for (const MonsterSpec &m : Monsters())
        paths.push_back(m.path);
    for (const StrikeSpec &s : Strikes())
        paths.push_back(s.path);
    // Assumes ItemModels holds at least six entries; the six from Time-Warp to Hazard Shield come
    // before the items resource path, and the rest follow it.
    for (size_t i = 0; i < 6; ++i)
        paths.push_back(ItemModels()[i].path);
    paths.push_back(kItemsResourcePath);
    for (size_t i = 6; i < ItemModels().size(); ++i)
        paths.push_back(ItemModels()[i].path);
    paths.push_back(kShadersPath);
    paths.push_back(kMenuPath);
    // Level scenes come last, each turned into its path by LevelPath.
    for (const std::string &level : Levels())
        paths.push_back(LevelPath(level));
    return paths;
}

} // namespace content
