/*
 * Stores processing flags and a rotation state as text attributes of a frame and changes them by
 * reading, computing and writing back. ReadNumber and WriteNumber do the conversion, and the
 * public methods work through them. Without a frame, reads give 0 and changes do nothing.
 */
#include "Core/Buffer/AttributeFlagsHelper.h"

#include "Core/Buffer/BufferAttributes.h"

#include <QByteArray>

#include <algorithm>
#include <climits>

namespace BufferApi
{
namespace
{
const char* const processingKey = "FrameProcessing";
const char* const rotationKey = "FrameRotation";

//! The leading decimal integer of the text as atoi reads it (white space, one sign,
//! digits up to the first other character; 0 without digits), saturated at the int range.
int leadingInteger(const QString& text)
{
    const QByteArray bytes = text.toLatin1();
    qsizetype i = 0;
    while (i < bytes.size() && (bytes[i] == ' ' || (bytes[i] >= '\t' && bytes[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < bytes.size() && (bytes[i] == '+' || bytes[i] == '-'))
        negative = bytes[i++] == '-';
    long long value = 0;
    // The cap of 2^32 keeps value * 10 within long long for any number of digits, yet lies beyond
    // the int range, so the clamp below still saturates: 99999999999 ends as 2147483647.
    for (; i < bytes.size() && bytes[i] >= '0' && bytes[i] <= '9'; ++i)
        value = std::min<long long>(value * 10 + (bytes[i] - '0'), 1LL << 32);
    // Negating before the clamp lets -2147483648 through exactly.
    value = negative ? -value : value;
    return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}
} // namespace

C_AttributeFlagsHelper::~C_AttributeFlagsHelper() = default;

int C_AttributeFlagsHelper::ReadNumber(const char* name) const
{
    if (GetFrame() == nullptr)
        return 0;
    return leadingInteger(C_FrameAttributes(GetFrame()).GetString(name));
}

void C_AttributeFlagsHelper::WriteNumber(const char* name, int value)
{
    // No null check here: the callers test the frame first.
    C_FrameAttributes(GetFrame()).SetString(name, QString::number(value, 10));
}

int C_AttributeFlagsHelper::Processed_GetFlag()
{
    return ReadNumber(processingKey);
}

void C_AttributeFlagsHelper::Processed_AddFlag(int flags)
{
    if (GetFrame() != nullptr)
        WriteNumber(processingKey, Processed_GetFlag() | flags);
}

void C_AttributeFlagsHelper::Processed_RemoveFlag(int flags)
{
    if (GetFrame() != nullptr)
        WriteNumber(processingKey, Processed_GetFlag() & ~flags);
}

int C_AttributeFlagsHelper::Rotation_GetFlag()
{
    return ReadNumber(rotationKey);
}

void C_AttributeFlagsHelper::Rotation_SetFlag(int value)
{
    if (GetFrame() == nullptr)
        return;
    WriteNumber(rotationKey, value);
    // Merged by OR, so processing bits already set stay: 5 becomes 7.
    Processed_AddFlag(2);
}

void C_AttributeFlagsHelper::Rotation_ProcessFlag(int steps, bool flip)
{
    if (GetFrame() == nullptr)
        return;
    // For example, 7 is rotation 3 with flip; 2 more steps and a flip give (3 + 2) % 4 = 1 and (1
    // + 1) % 2 = 0, stored as 2. long long keeps the sum from overflowing.
    const long long old = Rotation_GetFlag();
    const long long rotation = (old / 2 + steps) % 4;
    const long long flipBit = (old % 2 + (flip ? 1 : 0)) % 2;
    Rotation_SetFlag(static_cast<int>(rotation * 2 + flipBit));
}
} // namespace BufferApi
