// The game's sound effects and music, synthesised.
#pragma once

#include "Media.h"

namespace content {

// A creature's attack cry or death cry; larger creatures sound lower.
Bytes CreatureCry(uint32_t seed, double height, bool death);
// The player's sounds in the order of the player resource (landing, pain x3, heavy pain x2,
// lava pain, jump x2, swim x3, splash, submerged loop, submerged pain, gasp).
Bytes PlayerSound(int index);
Bytes StrikeSound(int kind, bool impact);
// The pick-up sound of an item category (0 small health .. 11 hazard shield).
Bytes PickupSound(int category);
Bytes LogoChime();
// The menu theme: a slow minor melody over a drone, made to loop.
Bytes MenuMusic();
// A level's ambience loop.
Bytes Ambience(int level);

} // namespace content
