// Precompiled for the test binaries (see cmake/Wex.cmake): the headers of the
// libraries' precompiled header and GoogleTest.
#pragma once

#include "cmake/Precompiled.h"

#include <gtest/gtest.h>
