#include "Core/Sets/ReaderWriter/AttributeWriter.h"

#include "Core/Common/Exception.h"

// Placeholder bodies until the implementation lands.
#pragma GCC diagnostic ignored "-Wunused-parameter"

namespace SetApi
{
AttributeWriter::AttributeWriter() = default;
AttributeWriter::~AttributeWriter() = default;
void AttributeWriter::EnableSystemAttributes() { m_systemAttributes = true; }
void AttributeWriter::Open(const QString& prefix) { RTE_THROW(RTE::NotImplemented, QStringLiteral("Open")); }
void AttributeWriter::NextImage() { RTE_THROW(RTE::NotImplemented, QStringLiteral("NextImage")); }
void AttributeWriter::Close() {}
void AttributeWriter::Add(const QString& name, const QString& value) { RTE_THROW(RTE::NotImplemented, QStringLiteral("Add")); }
void AttributeWriter::AddArray(const QString& name, unsigned long count, const unsigned short* values) { RTE_THROW(RTE::NotImplemented, QStringLiteral("AddArray")); }
void AttributeWriter::AddArray(const QString& name, unsigned long count, const int* values) { RTE_THROW(RTE::NotImplemented, QStringLiteral("AddArray")); }
void AttributeWriter::AddArray(const QString& name, unsigned long count, const float* values) { RTE_THROW(RTE::NotImplemented, QStringLiteral("AddArray")); }
void AttributeWriter::AddArray(const QString& name, unsigned long count, const double* values) { RTE_THROW(RTE::NotImplemented, QStringLiteral("AddArray")); }
QString AttributeWriter::GetCorrespondingReaderType() { return QStringLiteral("Core.Set.Recording.AttributeReader"); }
QString AttributeWriter::GetCorrespondingReaderName() { return QStringLiteral("AttributeReaderV1"); }
QString AttributeWriter::GetFormatDescription() { return QStringLiteral("Attribute streaming file"); }
bool AttributeWriter::usesDecoders() { return false; }
bool AttributeWriter::writesTraces() { return false; }
} // namespace SetApi
