#pragma once

// Symbols of Wexbase are hidden unless marked with this macro.
#define WEXBASE_EXPORT __attribute__((visibility("default")))
