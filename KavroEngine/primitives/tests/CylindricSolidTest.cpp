#include "PrimitiveTest.h"
