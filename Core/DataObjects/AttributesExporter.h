#pragma once

#include "Core/DataObjects/CustomImageTag.h"
#include "Core/DataObjects/GlobalAndFrameAttributes.h"

#include "Core/Common/DeviceData.h"
#include "Core/Common/WexbaseExport.h"

#include <QString>

#include <vector>

class QTextStream;

namespace DataObjects
{
class AttributesDictionary;

//! Writes all attributes of a data object into a ";"-separated UTF-8 text file for a
//! spreadsheet: the header "Type;Name;Label;Value;Level;Description", then the global
//! attributes, the frame attributes (the names of the first frame, each for every frame),
//! the device-data values and the custom image tags, each row with the label, unit,
//! level and description that the dictionary gives. Rows of entries that the dictionary
//! hides at the current visibility level are left out. The description is always in
//! double quotes; any other field holding ";", a double quote or a line break is quoted
//! too, its double quotes doubled.
class WEXBASE_EXPORT AttributesExporter
{
public:
    //! The dictionary must outlive the exporter.
    explicit AttributesExporter(const AttributesDictionary& dictionary) : m_dictionary(dictionary) {}

    //! Writes the file beside its place and renames it into place when it is complete;
    //! RTE::FileWriteError with the path when the file cannot be written.
    void exportTo(const GlobalAndFrameAttributes& attributes, const QString& path) const;

    void write(QTextStream& stream, const Attribute& attribute, AttributeScope scope) const;
    void write(QTextStream& stream, const std::vector<AttributesContainer>& frames) const;
    void write(QTextStream& stream, const std::vector<RTE::DeviceDataT<double>>& entries) const;
    void write(QTextStream& stream, const CustomImageTag& tag, AttributeScope scope) const;

private:
    const AttributesDictionary& m_dictionary;
};
} // namespace DataObjects
