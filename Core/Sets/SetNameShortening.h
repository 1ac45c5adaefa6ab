#pragma once

// The name a set kept in its parameter file: the text parameter "SetTitle" holds the name a
// set had before its folder name was shortened, or a display title. A set counts as
// shortened while that text is not empty.

#include "Core/Common/WexbaseExport.h"

#include <QString>

namespace SetApi
{
class WEXBASE_EXPORT SetNameShortening
{
public:
    SetNameShortening() = delete;

    //! Empties "SetTitle" in the parameter file of the set (prepared path + ".set") and
    //! writes it back. A file that cannot be read is left alone; a failed write is ignored.
    static void cleanSetTitle(const QString& setPath);
    //! Whether the parameter file of the set can be read and holds a non-empty "SetTitle".
    static bool isShortened(const QString& setPath);
};
} // namespace SetApi
