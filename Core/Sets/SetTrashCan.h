#pragma once

// The set trash can: a folder into which sets are moved instead of being deleted, and from
// which they can be moved back. Only declared so far; the factory's removals with a trash
// can refuse one until the trash can itself is built.

namespace SetApi
{
class SetTrashCan;
} // namespace SetApi
