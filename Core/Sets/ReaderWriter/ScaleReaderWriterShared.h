#pragma once

// One scale as an XML element: attributes "Factor", "Offset", "Unit" and "Description".

#include "Core/Common/WexbaseExport.h"

#include <QString>

class QXmlStreamReader;
class QXmlStreamWriter;

namespace Hn
{
class LinearScale;
}

namespace SetApi::Private
{
//! Writes one empty element of the given name with the scale's four attributes.
WEXBASE_EXPORT void WriteScale(QXmlStreamWriter& writer, const QString& elementName, const Hn::LinearScale& scale);
//! The scale of the element the reader stands on; the reader is not moved.
//! RTE::VerificationFailed "Scale-node: Attribute '...' is missing." for a missing attribute.
WEXBASE_EXPORT Hn::LinearScale ReadScale(QXmlStreamReader& reader);
} // namespace SetApi::Private
