#pragma once

// The untyped interface of the multi-frame image buffer: an ordered list of image volumes
// (its frames) and one store of global attributes that belongs to no frame. Code that does
// not know the pixel type works through it; visitImageBuffer (ImageBuffer.h) turns it back
// into ImageBuffer<T>.

#include "Core/DataObjects/Variant.h"

#include "Core/Buffer/DataType.h"
#include "Core/Common/WexbaseExport.h"

#include <QMetaType>
#include <QString>

#include <memory>

namespace Hn
{
class LinearScale;
}

namespace DataObjects
{
class Attributes;
class ImageVolumeVariant;

class WEXBASE_EXPORT ImageBufferVariant : public Variant
{
public:
    using UPtr = std::unique_ptr<ImageBufferVariant>;
    using SPtr = std::shared_ptr<ImageBufferVariant>;
    using ConstSPtr = std::shared_ptr<const ImageBufferVariant>;

    ~ImageBufferVariant() override;

    //! "ImageBufferVariant", whatever the pixel type.
    QString getTypeIdentifier() const override;
    //! A snapshot: copies of the global attributes and of every frame's attributes and
    //! X, Y, Z and intensity scales, one entry per frame.
    GlobalAndFrameAttributes getAllAttributes() const override;

    //! The code of the pixel type: 1 unsigned char, 3 double, 4 float, 5 int, 6 unsigned
    //! int, 7 unsigned short.
    virtual BufferApi::E_DataType GetDataType() const = 0;
    virtual const Attributes& GetGlobalAttributes() const = 0;
    virtual Attributes& GetGlobalAttributes() = 0;
    //! Replaces the content of the global store, which stays the same object.
    virtual void SetGlobalAttributes(const Attributes& attributes) = 0;
    //! Writes the global attributes and each frame's attributes of the record back; the
    //! record's scales are not read. A record with another number of frames throws
    //! RTE::VerificationFailed "Mismatch between frame count and frame attributes count"
    //! before anything changes.
    virtual void setAllAttributes(const GlobalAndFrameAttributes& attributes);

    // Frames by index, the buffer's own objects; an index at or beyond the frame count
    // ends the process.
    virtual const ImageVolumeVariant& getFrame(unsigned int index) const = 0;
    virtual ImageVolumeVariant& getFrame(unsigned int index) = 0;
    virtual std::shared_ptr<const ImageVolumeVariant> getFrameConstSPtr(unsigned int index) const = 0;
    virtual std::shared_ptr<ImageVolumeVariant> getFrameSPtr(unsigned int index) = 0;
    virtual unsigned int getFrameCount() const = 0;

    //! Whether every frame has the width, height and depth of frame 0. A buffer without
    //! frames throws RTE::VerificationFailed "Image volume list is empty".
    virtual bool AllVolumesHaveSameSize() const = 0;
    //! The other buffer, of any pixel type, has as many frames, each of the same size.
    virtual bool HasMatchingFrameSizes(const ImageBufferVariant& other) const = 0;
    //! Gives every z-plane of every frame a float scalar field of the name, all zeros,
    //! whose intensity scale takes the values of `scale`.
    virtual void AddScalarField(const QString& name, const Hn::LinearScale& scale) = 0;
    //! A deep copy that owns all its pixel memory.
    virtual std::unique_ptr<ImageBufferVariant> CreateCopy() const = 0;
    //! Takes the content of a buffer of any pixel type, converting the pixels.
    virtual void Assign(const ImageBufferVariant& other) = 0;

protected:
    ImageBufferVariant() = default;
    ImageBufferVariant(const ImageBufferVariant&) = default;
    ImageBufferVariant& operator=(const ImageBufferVariant&) = default;
};
} // namespace DataObjects

Q_DECLARE_METATYPE(DataObjects::ImageBufferVariant::ConstSPtr)
