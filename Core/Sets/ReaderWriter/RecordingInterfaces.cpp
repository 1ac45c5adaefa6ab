/*
 * Holds the out-of-line destructors of the stream interfaces and the factory lookup beneath
 * createRecordingReader(), which casts the plug-in found here to the family's interface.
 */
#include "Core/Sets/ReaderWriter/RecordingInterfaces.h"

#include "Core/Common/PluginFactory.h"

namespace SetApi
{
I_RecordingWriter::~I_RecordingWriter() = default;
I_StreamSetConfiguration::~I_StreamSetConfiguration() = default;
I_RecordingFrameReader::~I_RecordingFrameReader() = default;
I_ImageFrameReader::~I_ImageFrameReader() = default;
I_ScalarFieldReader::~I_ScalarFieldReader() = default;
I_MaskReader::~I_MaskReader() = default;
I_AttributeReader::~I_AttributeReader() = default;
I_ScaleReader::~I_ScaleReader() = default;
I_TraceReader::~I_TraceReader() = default;

std::unique_ptr<RTE::I_Plugin> createRecordingPlugin(const std::string& family, const std::string& type)
{
    // The caller owns the new plug-in; a null result passes through unchanged.
    return RTE::C_PluginFactory::GetInstance()->CreatePluginObjectPtr(family, type);
}
} // namespace SetApi
