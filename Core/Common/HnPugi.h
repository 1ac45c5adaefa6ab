#pragma once

// Loading and saving pugixml documents at paths given as Qt strings, and reading
// attributes as Qt strings. Text is UTF-8 throughout.

#include "Core/Common/WexbaseExport.h"

#include <QString>

#include <pugixml.hpp>

namespace HnPugi
{
//! Reads the whole file as text (UTF-8, or the Unicode form a byte-order mark
//! names) and parses it with pugixml's default options, replacing the document's
//! content. A file that cannot be opened or read gives a failing result and leaves
//! the document as it was. Throws nothing.
WEXBASE_EXPORT pugi::xml_parse_result loadFromFile(pugi::xml_document& document, const QString& path);

//! Writes the document indented with one tab per level, in UTF-8, through a
//! temporary file renamed into place: false when the file cannot be written
//! completely, and the previous file then stays as it was.
WEXBASE_EXPORT bool saveToFile(const pugi::xml_document& document, const QString& path);

//! The attribute's value decoded from UTF-8; empty when the node has no such attribute.
WEXBASE_EXPORT QString attributeAsQString(const pugi::xml_node& node, const char* name);
} // namespace HnPugi
