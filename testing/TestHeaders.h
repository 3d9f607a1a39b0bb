// The headers every test source may include, precompiled once for all test programs.
#pragma once

#include "../cmake/SystemHeaders.h"

#include <gtest/gtest.h>
