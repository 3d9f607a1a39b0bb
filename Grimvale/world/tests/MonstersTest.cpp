#include "CombatFixture.h"
