#pragma once

// What the vector access classes share: the selection code of a vector, its rules, and
// the raw view of one z slice of a vector frame.

#include "Core/Common/WexbaseExport.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <string>

namespace BufferApi
{
class I_Buffer;
class I_FrameVector;

//! Which vector of a grid point to read or write. Reading: 0 the active choice of an
//! enabled point, 1 to 4 choices 0 to 3, 5 and 6 choice 3. Writing: 0 disables the point,
//! 1 to 4 write choices 0 to 3 (the last choice where the frame has fewer) and make them
//! active, 5 and 6 write like 4 and store the processing marks 4 and 5 as active choice.
enum E_VectorActive : int
{
    VECTOR_ACTIVE = 0,
    VECTOR_CHOICE_0 = 1,
    VECTOR_CHOICE_1 = 2,
    VECTOR_CHOICE_2 = 3,
    VECTOR_CHOICE_3 = 4,
    VECTOR_MARK_1 = 5,
    VECTOR_MARK_2 = 6,
};
} // namespace BufferApi

namespace BufferApi::Detail
{
//! The choice that a read selects and the code it answers (0: nothing to read, slot −1).
//! `enabled` and `active` are the point's flag and stored active choice; they matter
//! only for code 0. The active choice is clamped to the last choice.
struct VectorRead
{
    int slot = -1;
    int code = 0;
};

inline VectorRead SelectForReading(int select, bool enabled, int active, int choices)
{
    VectorRead read;
    if (select < 0 || select > VECTOR_MARK_2)
        return read;
    if (select == VECTOR_ACTIVE)
    {
        if (!enabled)
            return read;
        // A stored choice the frame has: one unsigned test covers both of its bounds, and
        // the code of such a read is at least 1, which lets a caller's test of it fold away.
        const int known = std::max(choices, 0);
        if (static_cast<unsigned int>(active) < static_cast<unsigned int>(known)) [[likely]]
        {
            read.slot = active;
            read.code = active + 1;
            return read;
        }
        // Nothing for a negative stored choice; a larger one reads the last choice.
        if (active < 0 || known < 1)
            return read;
        read.slot = known - 1;
        read.code = active == INT_MAX ? INT_MAX : active + 1;
        return read;
    }
    const int slot = std::min(select, int(VECTOR_CHOICE_3)) - 1;
    if (slot < 0 || slot >= choices)
        return read;
    read.slot = slot;
    read.code = slot + 1;
    return read;
}

//! What a write does: the enabled flag to store, the slot to write (−1: none) and the
//! active choice to store with it. A slot beyond the frame's choices falls back to the
//! last choice, and then that slot is stored as active choice, so that every reader finds
//! the vector that was written.
struct VectorWrite
{
    bool enabled = false;
    int slot = -1;
    int active = 0;
};

inline VectorWrite SelectForWriting(int select, int choices)
{
    VectorWrite write;
    write.enabled = select != VECTOR_ACTIVE;
    if (select < VECTOR_CHOICE_0 || select > VECTOR_MARK_2 || choices < 1)
        return write;
    const int wanted = std::min(select, int(VECTOR_CHOICE_3)) - 1;
    write.slot = std::min(wanted, choices - 1);
    write.active = write.slot == wanted ? select - 1 : write.slot;
    return write;
}

//! One byte of the "ENABLED" table (0 disabled, anything else enabled). The slice writes and
//! reads the table through this byte-sized enumeration, not a character type: a store through
//! a character type may alias any object, so that a loop of per-point calls would have to read
//! the access's own fields again after every flag it stores. Everything else reaches these
//! bytes through character types, which may access objects of any type.
enum class EnabledFlag : unsigned char
{
    Disabled = 0,
    Enabled = 1,
};

//! Raw addresses of one z slice of a vector frame: value (x, y) of each table lies at
//! y × sizeX + x. Tables the frame does not have are null; the vector tables of choices
//! 0 to choices − 1 and the enabled table are always set.
struct VectorSlice
{
    static constexpr int maxChoices = 4;

    int choices = 0;
    // Wider than the frame's sizes so that a store into the int tables cannot alias them:
    // a loop of per-point calls then keeps them in registers.
    std::size_t sizeX = 0;
    std::size_t sizeY = 0;
    int* active = nullptr;
    float* peakRatio = nullptr;
    float* u[maxChoices] = {};
    float* v[maxChoices] = {};
    float* w[maxChoices] = {};
    EnabledFlag* enabled = nullptr;
    unsigned char* mask = nullptr;
    bool hasW = false;

    //! The vector tables of one choice (w null without W).
    struct ChoiceTables
    {
        float* u;
        float* v;
        float* w;
    };

    //! The tables of a choice, read whatever the choice is (it wraps into the four entries),
    //! so that a loop of per-point calls can keep them in registers instead of reading them
    //! again behind every check; use them only for a choice that ContainsWithChoice accepts.
    ChoiceTables TablesOf(int choice) const
    {
        const unsigned int slot = static_cast<unsigned int>(choice) % maxChoices;
        return {u[slot], v[slot], w[slot]};
    }

    //! value − size, negative exactly when value < size (64 bits hold every difference of
    //! two 32-bit values): the sign bits of several such differences combine into one test,
    //! a single branch per point in loops.
    static std::int64_t Below(std::size_t value, std::size_t size)
    {
        return static_cast<std::int64_t>(value) - static_cast<std::int64_t>(size);
    }
    //! Whether (x, y) lies in the slice, as two comparisons. A loop of per-point flag and
    //! active-choice stores took a quarter less time with these than with the sign test below.
    bool Contains(unsigned int x, unsigned int y) const { return x < sizeX && y < sizeY; }
    //! Contains(x, y) as one sign test, a single branch per point: faster than the two
    //! comparisons in a loop of reads that also branches on the flag and the stored choice.
    bool ContainsInOneTest(unsigned int x, unsigned int y) const { return (Below(x, sizeX) & Below(y, sizeY)) < 0; }
    //! Contains(x, y), and choice is one of the frame's (0 to choices − 1), in one test.
    bool ContainsWithChoice(unsigned int x, unsigned int y, int choice) const
    {
        return (Below(x, sizeX) & Below(y, sizeY) &
                Below(static_cast<unsigned int>(choice), static_cast<std::size_t>(choices))) < 0;
    }
    //! The choice count, which binding keeps within 0 to maxChoices; said so to the compiler,
    //! so that the selection of a read needs no test of the count itself.
    int BoundChoices() const { return std::clamp(choices, 0, maxChoices); }
    bool IsEnabled(std::size_t i) const { return enabled[i] != EnabledFlag::Disabled; }
    void SetEnabled(std::size_t i, bool value) { enabled[i] = value ? EnabledFlag::Enabled : EnabledFlag::Disabled; }
    std::size_t Index(unsigned int x, unsigned int y) const { return std::size_t(y) * sizeX + x; }
};
} // namespace BufferApi::Detail
