#pragma once

// One buffer of a set, named by the set's path and the buffer's index.

#include "Core/Common/WexbaseExport.h"

#include <QMetaType>
#include <QString>

namespace SetApi
{
class WEXBASE_EXPORT SetFileDesc
{
public:
    SetFileDesc() = default;
    //! Keeps both as given; the path is not normalised.
    SetFileDesc(const QString& path, unsigned int index);

    //! True when the path is not empty, whatever the index.
    bool IsValid() const;
    //! Paths equal character by character (letter case counts) and indices equal.
    bool operator==(const SetFileDesc& other) const;
    bool operator!=(const SetFileDesc& other) const;

    QString path;
    unsigned int index = 0;
};
} // namespace SetApi

Q_DECLARE_METATYPE(SetApi::SetFileDesc)
