#pragma once

// Native sets on disk for the tests of the sets that present other sets (virtual sets,
// virtual multi sets), and comparisons of what a view loads with what the native set
// loads at the mapped index, the provenance attributes aside.

#include "DataObjectDescription.h"

#include "Buffer2File.IM7/SampleBuffers.h"

#include "Core/Sets/C_Set.h"

#include "Core/Buffer/Buffer.h"
#include "Core/Buffer/BufferAttributes.h"
#include "Core/DataObjects/BufferStructureInformation.h"
#include "Core/DataObjects/GlobalAndFrameAttributes.h"
#include "Core/DataObjects/Image.h"
#include "Core/DataObjects/Variant.h"

#include "support/BufferDescription.h"

#include <QString>

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

namespace VirtualSetTests
{
//! What loading through a set writes about where the data came from.
inline const std::vector<std::string>& provenanceNames()
{
    static const std::vector<std::string> names = {"LoadSet",
                                                   "LoadSetIndex",
                                                   "LoadSetType",
                                                   "SourceSet",
                                                   "SourceSetIndex",
                                                   "MultiSetProcessedAsSingleSet",
                                                   "MultiSetProcessedAsSingleSetIndex"};
    return names;
}

inline std::string withoutProvenance(std::unique_ptr<BufferApi::I_Buffer> buffer)
{
    for (const std::string& name : provenanceNames())
        buffer->DeleteAttribute(name);
    return TestSupport::describeBuffer(*buffer);
}

inline std::string withoutProvenance(std::unique_ptr<DataObjects::Variant> object)
{
    for (const std::string& name : provenanceNames())
        DataObjectDescription::globalAttributes(*object).remove(name);
    return DataObjectDescription::describe(*object);
}

inline std::string withoutProvenance(std::unique_ptr<DataObjects::ImageVariant> image)
{
    for (const std::string& name : provenanceNames())
        image->GetAttributes().remove(name);
    return DataObjectDescription::describe(*image);
}

inline std::string withoutProvenance(DataObjects::GlobalAndFrameAttributes attributes)
{
    for (const std::string& name : provenanceNames())
        attributes.globalAttributes.remove(name);
    std::string text = DataObjectDescription::describe(attributes.globalAttributes);
    for (const DataObjects::AttributesContainer& frame : attributes.frameAttributes)
        text += "frame\n" + DataObjectDescription::describe(frame);
    for (const auto* scales :
         {&attributes.frameScalesX, &attributes.frameScalesY, &attributes.frameScalesZ, &attributes.frameScalesI})
        for (const Hn::LinearScale& scale : *scales)
            text += DataObjectDescription::describe(scale) + "\n";
    return text;
}

inline std::string describe(const DataObjects::BufferStructureInformation& s)
{
    std::ostringstream text;
    text << s.frameCount << " frames " << s.width << "x" << s.height << "x" << s.depth << " type " << int(s.dataType)
         << " image " << s.isImage << " vector " << s.isVector << " 3C " << s.is3Component << " mask " << s.hasMask
         << " grid " << s.gridX << "," << s.gridY << "," << s.gridZ << " sizes " << s.frameSizes.size() << " scalars "
         << s.scalarNames.size() << " planes " << s.planeAddressable;
    return text.str();
}

//! The text attribute of a buffer.
inline QString bufferText(const BufferApi::I_Buffer& buffer, const std::string& name)
{
    return BufferApi::C_BufferAttributes(const_cast<BufferApi::I_Buffer*>(&buffer)).GetString(name);
}

inline QString attributeText(const DataObjects::GlobalAndFrameAttributes& attributes, const std::string& name)
{
    return attributes.globalAttributes.attributeValue(name).toString();
}

//! The kinds of native set the views are read over.
enum class Content
{
    //! Two frames of 7 x 5 unsigned 16-bit pixels with a mask on frame 0.
    WordImages,
    TwoComponentVectors,
    ThreeComponentVectors,
};

//! One buffer of the kind, different for every seed.
inline std::unique_ptr<BufferApi::I_Buffer> sampleBuffer(Content content, std::uint32_t seed)
{
    std::unique_ptr<BufferApi::I_Buffer> buffer;
    if (content == Content::WordImages)
    {
        buffer = SampleBuffers::makeImages(BufferApi::DT_WORD, 7, 5, 1, 2, seed);
        SampleBuffers::setMask(buffer->GetFrame(0), seed);
    }
    else
    {
        buffer =
            SampleBuffers::makeVectors(content == Content::ThreeComponentVectors,
                                       content == Content::ThreeComponentVectors ? 4 : 1, true, 2, 8 + seed % 3, false);
        SampleBuffers::setMask(buffer->GetFrame(1), seed);
    }
    SampleBuffers::addAttributes(buffer.get(), QStringLiteral("buffer %1").arg(seed));
    return buffer;
}

//! A native set of `count` buffers of the kind at the path (created anew).
inline std::shared_ptr<SetApi::C_Set> nativeSet(const QString& path, Content content, unsigned int count,
                                                SetApi::I_Set::E_SetType type, std::uint32_t seed = 1)
{
    std::shared_ptr<SetApi::C_Set> set = SetApi::C_Set::Create(path, QString(), type);
    for (unsigned int i = 0; i < count; ++i)
        set->AppendBuffer(sampleBuffer(content, seed * 100 + i).get());
    return set;
}

//! Every reading operation of the view at `index` gives what the native set gives at
//! `sourceIndex`, the provenance attributes aside.
inline void expectSameData(const SetApi::I_Set& view, unsigned int index, const SetApi::I_Set& source,
                           unsigned int sourceIndex, const std::string& label)
{
    using DataObjectDescription::expectSameDescription;
    expectSameDescription(withoutProvenance(source.LoadBuffer(sourceIndex)), withoutProvenance(view.LoadBuffer(index)),
                          label + " LoadBuffer");
    expectSameDescription(withoutProvenance(source.load(sourceIndex)), withoutProvenance(view.load(index)),
                          label + " load");
    expectSameDescription(withoutProvenance(source.GetAttributes(sourceIndex)),
                          withoutProvenance(view.GetAttributes(index)), label + " GetAttributes");
    EXPECT_EQ(describe(source.GetBufferStructureInformation(sourceIndex)),
              describe(view.GetBufferStructureInformation(index)))
        << label;
    const DataObjects::BufferStructureInformation structure = source.GetBufferStructureInformation(sourceIndex);
    if (structure.isImage)
        for (unsigned int frame = 0; frame < structure.frameCount; ++frame)
            expectSameDescription(withoutProvenance(source.loadPlane(sourceIndex, frame, 0u)),
                                  withoutProvenance(view.loadPlane(index, frame, 0u)),
                                  label + " loadPlane frame " + std::to_string(frame));
}
} // namespace VirtualSetTests
