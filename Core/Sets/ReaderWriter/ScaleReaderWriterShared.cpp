#include "Core/Sets/ReaderWriter/ScaleReaderWriterShared.h"

#include "Core/Common/Exception.h"
#include "Utils/LinearScale.h"

// Placeholder bodies until the implementation lands.
#pragma GCC diagnostic ignored "-Wunused-parameter"

namespace SetApi::Private
{
void WriteScale(QXmlStreamWriter& writer, const QString& elementName, const Hn::LinearScale& scale)
{
    RTE_THROW(RTE::NotImplemented, QStringLiteral("WriteScale"));
}

Hn::LinearScale ReadScale(QXmlStreamReader& reader)
{
    RTE_THROW(RTE::NotImplemented, QStringLiteral("ReadScale"));
}
} // namespace SetApi::Private
