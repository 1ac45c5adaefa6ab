#pragma once

// One scan value of the sub sets of a multi set: a named quantity (such as a temperature)
// with a display label, the value a sub set has, and a unit.

#include "Core/Common/WexbaseExport.h"

#include <QString>

namespace SetApi
{
//! A plain value type. Equality and order look at the name alone (exact, case-sensitive);
//! compare the other fields one by one where they matter.
struct WEXBASE_EXPORT ScanValueInfo
{
    QString name;
    //! The display label (alias) of the scan value.
    QString label;
    //! The value as text, in the list of one sub set.
    QString value;
    QString unit;

    friend bool operator==(const ScanValueInfo& a, const ScanValueInfo& b) { return a.name == b.name; }
    friend bool operator<(const ScanValueInfo& a, const ScanValueInfo& b) { return a.name < b.name; }
};
} // namespace SetApi
