#pragma once

// The elements of preferred-units files shared by their writer and reader: one unit as an
// element with the attributes "Index" (optional), "ID", "Label", "FactorToBaseUnit",
// "OffsetToBaseUnit" and "SortOrder", and one unit family with its preferred unit.

#include "Core/Common/PreferredUnits.h"
#include "Core/Common/Units.h"
#include "Core/Common/WexbaseExport.h"

#include <QString>

class QXmlStreamReader;
class QXmlStreamWriter;

namespace SetApi::Private
{
//! Writes one empty unit element; a negative index writes no "Index" attribute.
WEXBASE_EXPORT void writeUnit(QXmlStreamWriter& writer, const QString& elementName, const RTE::Unit& unit, int index);
//! The unit of the element the reader stands on, which must carry the expected name
//! (RTE::VerificationFailed "Node '<name>' is missing." otherwise); the reader is not moved.
WEXBASE_EXPORT RTE::Unit readUnit(QXmlStreamReader& reader, const QString& expectedName);

//! Writes the "Id" attribute and the "BaseUnit", "Units" and "Filters" children into the
//! element the caller has started.
WEXBASE_EXPORT void writePreferredUnits(QXmlStreamWriter& writer, const RTE::PreferredUnits& units);
//! Reads the family of the "PreferredUnits" element the reader stands on, its children in
//! the order they are written.
WEXBASE_EXPORT RTE::PreferredUnits readPreferredUnits(QXmlStreamReader& reader);
//! As readPreferredUnits(), into a family in place (a copy of a family keeps only the
//! target units its filter passes). What the family held is replaced.
WEXBASE_EXPORT void readPreferredUnitsInto(QXmlStreamReader& reader, RTE::PreferredUnits& units);
} // namespace SetApi::Private
