/*
 * Implements the parts of the untyped image buffer that need no pixel type, using just its virtual
 * accessors. Attributes and scales are gathered into one record, and a record's attributes can be
 * written back to a buffer with the same number of frames.
 */
#include "Core/DataObjects/ImageBufferVariant.h"

#include "Core/DataObjects/Attributes.h"
#include "Core/DataObjects/ImageVolume.h"

#include "Core/Common/Exception.h"

#include "Utils/LinearScale.h"

namespace DataObjects
{
ImageBufferVariant::~ImageBufferVariant() = default;

QString ImageBufferVariant::getTypeIdentifier() const
{
    return TypeIdentifier::ImageBufferVariant;
}

GlobalAndFrameAttributes ImageBufferVariant::getAllAttributes() const
{
    GlobalAndFrameAttributes all;
    // The container is a separate copy, so later changes to the buffer do not reach the record.
    all.globalAttributes = AttributesContainer(GetGlobalAttributes());
    const unsigned int frameCount = getFrameCount();
    all.frameAttributes.reserve(frameCount);
    all.frameScalesX.reserve(frameCount);
    all.frameScalesY.reserve(frameCount);
    all.frameScalesZ.reserve(frameCount);
    all.frameScalesI.reserve(frameCount);
    // All five lists grow in step, so entry i of each belongs to frame i.
    for (unsigned int i = 0; i < frameCount; ++i)
    {
        const ImageVolumeVariant& frame = getFrame(i);
        all.frameAttributes.emplace_back(frame.GetAttributes());
        all.frameScalesX.push_back(frame.GetScaleX());
        all.frameScalesY.push_back(frame.GetScaleY());
        all.frameScalesZ.push_back(frame.GetScaleZ());
        all.frameScalesI.push_back(frame.GetScaleI());
    }
    return all;
}

void ImageBufferVariant::setAllAttributes(const GlobalAndFrameAttributes& attributes)
{
    // Checked first, so that a refused record changes nothing.
    if (attributes.frameAttributes.size() != getFrameCount())
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Mismatch between frame count and frame attributes count"));
    SetGlobalAttributes(attributes.globalAttributes);
    for (unsigned int i = 0; i < attributes.frameAttributes.size(); ++i)
        getFrame(i).SetAttributes(attributes.frameAttributes[i]);
}
} // namespace DataObjects
