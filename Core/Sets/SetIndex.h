#pragma once

// One item of a set that may consist of sub sets: the item's index within its set or sub
// set, and the index of the sub set (0 for a set without sub sets). Stored in settings
// under "SetIndex" and "SubSetIndex".

#include "Core/Common/WexbaseExport.h"

#include <QMetaType>

namespace Storage
{
class Settings;
}

namespace SetApi
{
class WEXBASE_EXPORT SetIndex
{
public:
    SetIndex() = default;
    SetIndex(unsigned long index, unsigned long subSetIndex);

    bool operator==(const SetIndex& other) const;
    bool operator!=(const SetIndex& other) const;

    //! "SetIndex", then "SubSetIndex", both as unsigned 64-bit values.
    void SerializeTo(Storage::Settings& settings) const;
    //! Both members are assigned; a missing key gives 0.
    void DeserializeFrom(const Storage::Settings& settings);

    unsigned long index = 0;
    unsigned long subSetIndex = 0;
};
} // namespace SetApi

Q_DECLARE_METATYPE(SetApi::SetIndex)
