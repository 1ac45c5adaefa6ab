// Feeds buffer files to the set layer's reader of IM7/VC7 files: the constructor (which
// reads the header, the attribute block and the scalar information), the structure
// description, the whole load and single planes. Every input must give a recorded refusal,
// a data object or an RTE exception: any other exception, a crash, a sanitizer report, a
// hang or an allocation beyond libFuzzer's limit is a finding.
//
// The input describes the file as BufferFileInput.h says.

#include "BufferFileInput.h"

#include "Core/DataObjects/BufferStructureInformation.h"
#include "Core/DataObjects/Image.h"
#include "Core/DataObjects/Variant.h"
#include "Core/Sets/DataObjectSerialization/LoadBufferLibFile.h"

#include <map>
#include <string>

namespace
{
void load(const QString& path)
{
    for (const bool legacyProfile : {false, true})
        try
        {
            SetApi::LoadBufferLibFile reader(path, legacyProfile, !legacyProfile);
            if (!reader.isValid())
            {
                if (reader.error().isEmpty())
                    std::abort(); // a refusal always says why
                continue;
            }
            const DataObjects::BufferStructureInformation& structure = reader.bufferStructureInformation();
            volatile unsigned int sink = structure.width + unsigned(structure.scalarNames.size());
            try
            {
                const auto object = reader.load({{"Origin", QStringLiteral("fuzz")}});
                sink = sink + (object ? 1u : 0u);
            }
            catch (const RTE::Exception&)
            {
            }
            // The first and last plane of the first and last frame, and one beyond.
            const unsigned int frames = structure.frameCount, depth = structure.depth;
            for (const unsigned int frame : {0u, frames > 0 ? frames - 1 : 0u, frames})
                for (const unsigned int plane : {0u, depth > 0 ? depth - 1 : 0u, depth})
                    try
                    {
                        const auto image = reader.loadPlane(frame, plane, true);
                        sink = sink + (image ? image->GetWidth() : 0u);
                    }
                    catch (const RTE::Exception&)
                    {
                    }
        }
        catch (const RTE::Exception&)
        {
        }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString path = FuzzInput::writeInput(data, size);
    if (!path.isEmpty())
        load(path);
    return 0;
}
