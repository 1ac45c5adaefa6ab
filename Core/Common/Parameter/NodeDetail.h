#pragma once

// Helpers shared by the parameter node kinds; internal to the library.

namespace RTE::Parameter
{
class C_Node;

namespace Detail
{
//! Throws "CopyValues: Cannot copy '<source dump>' to '<target dump>'" (a null source dumps empty).
[[noreturn]] void ThrowCopyError(const C_Node* source, const C_Node& target);

//! Throws "Index <index> out of range (<size>)" unless index is below size.
void CheckIndex(unsigned long index, unsigned long size);

//! Whether target is node itself or lies below it through categories and lists.
bool HoldsNode(const C_Node& node, const C_Node* target);
} // namespace Detail
} // namespace RTE::Parameter
