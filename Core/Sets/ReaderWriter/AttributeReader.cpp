#include "Core/Sets/ReaderWriter/AttributeReader.h"

#include "Core/Common/Exception.h"

// Placeholder bodies until the implementation lands.
#pragma GCC diagnostic ignored "-Wunused-parameter"

namespace SetApi
{
I_AttributeReader::~I_AttributeReader() = default;
}

namespace SetApi::Private
{
C_AttributeReader::C_AttributeReader() = default;
C_AttributeReader::~C_AttributeReader() = default;
std::string C_AttributeReader::GetPluginName() { return "Core.Set.Recording.AttributeReader"; }
std::string C_AttributeReader::GetPluginType() { return "AttributeReaderV1"; }
std::string C_AttributeReader::GetPluginDescription() { return "Reader for attributes of recording V1."; }
void C_AttributeReader::Open(const QString& pathPrefix) { RTE_THROW(RTE::NotImplemented, QStringLiteral("Open")); }
bool C_AttributeReader::IsValidVersion() const { return m_validVersion; }
void C_AttributeReader::ReadAttributes(unsigned int imageIndex, RTE::I_AttributesSink& sink) { RTE_THROW(RTE::NotImplemented, QStringLiteral("ReadAttributes")); }
void C_AttributeReader::Close() {}
std::unique_ptr<RTE::I_Plugin> C_AttributeReader::CreateObject(RTE::I_CreationContext*) { return std::make_unique<C_AttributeReader>(); }
void C_AttributeReader::pluginRegister() {}
void C_AttributeReader::pluginUnregister() {}
} // namespace SetApi::Private
