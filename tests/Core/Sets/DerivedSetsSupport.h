#pragma once

// Native sets and the full description of what a set reads at an index, for the tests of
// the sets that present other sets or memory as sets. Two sets read the same data at two
// indices when their descriptions are equal: the buffer (LoadBuffer), the data object
// (load), plane 0 of frame 0 (loadPlane, images only), the attributes (GetAttributes) and
// the structure (GetBufferStructureInformation).

#include "DataObjectDescription.h"

#include "Buffer2File.IM7/SampleBuffers.h"

#include "Core/Sets/C_Set.h"
#include "Core/Sets/I_Set.h"

#include "Core/Buffer/Buffer.h"
#include "Core/DataObjects/BufferStructureInformation.h"
#include "Core/DataObjects/GlobalAndFrameAttributes.h"
#include "Core/DataObjects/Image.h"
#include "Core/DataObjects/Variant.h"

#include "support/BufferDescription.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <string>

namespace DerivedSetsTest
{
//! Image buffers of 6 × 4 u16 pixels, two frames, a mask on frame 0, the sample attributes;
//! the seed makes every index different.
inline std::unique_ptr<BufferApi::I_Buffer> imageBuffer(std::uint32_t seed)
{
    std::unique_ptr<BufferApi::I_Buffer> buffer = SampleBuffers::makeImages(BufferApi::DT_WORD, 6, 4, 1, 2, seed);
    SampleBuffers::setMask(buffer->GetFrame(0), seed + 1);
    SampleBuffers::addAttributes(buffer.get(), QStringLiteral("image %1").arg(seed));
    return buffer;
}

//! Two vector frames of 5 × 3 × 2 grid points with two or three components and a mask on
//! frame 1; the seed goes into the attributes and the grid spacing.
inline std::unique_ptr<BufferApi::I_Buffer> vectorBuffer(std::uint32_t seed, bool threeComponents)
{
    std::unique_ptr<BufferApi::I_Buffer> buffer =
        SampleBuffers::makeVectors(threeComponents, seed % 2 == 0 ? 1 : 4, false, 2, 4 + seed, false);
    SampleBuffers::setMask(buffer->GetFrame(1), seed + 2);
    SampleBuffers::addAttributes(buffer.get(), QStringLiteral("vectors %1").arg(seed));
    return buffer;
}

enum class Content
{
    Images,
    Vectors2C,
    Vectors3C,
};

inline std::unique_ptr<BufferApi::I_Buffer> sampleBuffer(Content content, std::uint32_t seed)
{
    return content == Content::Images ? imageBuffer(seed) : vectorBuffer(seed, content == Content::Vectors3C);
}

//! A native set at the path holding `count` buffers of the content, seeds 0, 1, ...
inline std::shared_ptr<SetApi::C_Set> nativeSet(const QString& path, Content content, unsigned int count)
{
    std::shared_ptr<SetApi::C_Set> set = SetApi::C_Set::Create(
        path, QStringLiteral("native"),
        content == Content::Images ? SetApi::I_Set::SET_TYPE_IMAGE : SetApi::I_Set::SET_TYPE_VECTOR);
    for (unsigned int i = 0; i < count; ++i)
        set->StoreBuffer(sampleBuffer(content, i).get(), i);
    return set;
}

inline std::string describeStructure(const DataObjects::BufferStructureInformation& s)
{
    return std::to_string(s.frameCount) + " frames of " + std::to_string(s.width) + "x" + std::to_string(s.height) +
           "x" + std::to_string(s.depth) + ", type " + std::to_string(int(s.dataType)) + (s.isImage ? ", image" : "") +
           (s.isVector ? ", vector" : "") + (s.is3Component ? ", three components" : "") + (s.hasMask ? ", mask" : "") +
           ", grid " + std::to_string(s.gridX) + "," + std::to_string(s.gridY) + "," + std::to_string(s.gridZ);
}

inline std::string describeAttributes(const DataObjects::GlobalAndFrameAttributes& a)
{
    using DataObjectDescription::describe;
    std::string text = "global:\n" + describe(a.globalAttributes);
    for (std::size_t f = 0; f < a.frameAttributes.size(); ++f)
        text += "frame " + std::to_string(f) + ":\n" + describe(a.frameAttributes[f]);
    for (std::size_t f = 0; f < a.frameScalesX.size(); ++f)
        text += "scales " + std::to_string(f) + ": " + describe(a.frameScalesX[f]) + " " +
                describe(a.frameScalesY.at(f)) + " " + describe(a.frameScalesZ.at(f)) + " " +
                describe(a.frameScalesI.at(f)) + "\n";
    return text;
}

//! Everything the set reads at the index, one section per reading operation.
inline std::string describeReads(const SetApi::I_Set& set, unsigned int index, bool images)
{
    std::string text;
    const std::unique_ptr<BufferApi::I_Buffer> buffer = set.LoadBuffer(index);
    text += "LoadBuffer:\n" + (buffer ? TestSupport::describeBuffer(*buffer) : std::string("null")) + "\n";
    const std::unique_ptr<DataObjects::Variant> object = set.load(index);
    text += "load:\n" + (object ? DataObjectDescription::describe(*object) : std::string("null")) + "\n";
    if (images)
    {
        const std::unique_ptr<DataObjects::ImageVariant> plane = set.loadPlane(index, 0u, 0u);
        text += "loadPlane:\n" + (plane ? DataObjectDescription::describe(*plane) : std::string("null")) + "\n";
    }
    text += "GetAttributes:\n" + describeAttributes(set.GetAttributes(index));
    text += "GetBufferStructureInformation: " + describeStructure(set.GetBufferStructureInformation(index)) + "\n";
    return text;
}
} // namespace DerivedSetsTest
