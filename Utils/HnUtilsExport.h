#pragma once

// Symbols of Hn.Utils are hidden unless marked with this macro.
#define HN_UTILS_EXPORT __attribute__((visibility("default")))
