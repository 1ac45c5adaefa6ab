#pragma once

// The unsigned long index forms of the set interface hand their index on to the unsigned
// int forms that every set type implements. An index above the largest unsigned int is
// refused here rather than cut to its low 32 bits, which would reach another item.

namespace SetApi
{
//! The index as an unsigned int; RTE::OutOfRangeError naming `what` and the index when it
//! does not fit.
unsigned int narrowSetIndex(unsigned long index, const char* what = "Index");
} // namespace SetApi
