// The names and paths the game looks its assets up by, shared by the generator and its tests.
#pragma once

#include <string>
#include <vector>

namespace content {

// Every model and scene the game loads, by its path below the asset root, in build order.
const std::vector<std::string> &AssetPaths();

// What the game's loaders look up in a creature or strike model.
struct MonsterSpec
{
    const char *tag;        // the group tag of the level's creature groups
    const char *path;       // the model file
    const char *name;       // the marker names in levels
    int controllers;        // controller count: one past the highest animation slot
    double height;          // units
    double width;
    int form;               // FORM_WALKER, FORM_FLYER, FORM_SWIMMER
    bool shoots;
};
enum { FORM_WALKER = 0, FORM_FLYER = 1, FORM_SWIMMER = 2 };
const std::vector<MonsterSpec> &Monsters();

struct StrikeSpec
{
    const char *path;
    unsigned colour;        // 0xAABBGGRR
    double radius;          // units
};
const std::vector<StrikeSpec> &Strikes();

// The items with a model file of their own (the weapons come from the player model).
struct ItemSpec
{
    const char *path;
    const char *tags;       // the level group tags using it, separated by blanks
};
const std::vector<ItemSpec> &ItemModels();
// The weapon parts of the player model, weapon 0 (knife) to 7.
const std::vector<std::string> &WeaponNames();

const int kPlayerControllers = 42;
const int kPlayerSounds = 16;
const int kItemCategories = 12;

const char *const kLogoPath = "Models/Qelmar Logo/Logo.model";
const char *const kMenuPath = "Scenes/Menu/Menu.scene";
const char *const kPlayerPath = "Models/PLAYER This Player/This Player.model";
const char *const kPlayerResourcePath = "Models/RESOURCE Player/Player.model";
const char *const kItemsResourcePath = "Models/RESOURCE Items/Items.model";
const char *const kShadersPath = "Models/RESOURCE Shaders/DynamicShadows.model";
// The three tree models, by the names the levels' tree groups give them.
const std::vector<std::pair<std::string, std::string>> &Trees();
// The five campaign levels, by name ("01-Crossing River" ...).
const std::vector<std::string> &Levels();
std::string LevelPath(const std::string &name);

} // namespace content
