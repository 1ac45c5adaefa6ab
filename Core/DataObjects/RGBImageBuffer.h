#pragma once

// The colour recording: an ordered list of RGB images (frames may differ in size), held
// through shared pointers, and one global attribute store the buffer owns alone.
//
// Copies (copy constructor, copy assignment, createCopy, CreateCopy) share the frame
// images with their source and clone the global attributes: a pixel changed through one
// is seen through the other, a global attribute is not. getFrameSPtr hands out further
// owners of a frame. Everything that builds images (the constructors from sizes, channel
// buffers and image lists, AppendImage, the free operators) makes images of its own.

#include "Core/Common/Size.h"
#include "Core/Common/WexbaseExport.h"
#include "Core/DataObjects/AttributesContainer.h"
#include "Core/DataObjects/GlobalAndFrameAttributes.h"
#include "Core/DataObjects/ImageBuffer.h"
#include "Core/DataObjects/RGBImage.h"
#include "Core/DataObjects/Variant.h"

#include "Utils/LinearScale.h"

#include <QString>

#include <memory>
#include <vector>

namespace DataObjects
{
class WEXBASE_EXPORT RGBImageBuffer : public Variant
{
public:
    using UPtr = std::unique_ptr<RGBImageBuffer>;
    using SPtr = std::shared_ptr<RGBImageBuffer>;
    using ConstSPtr = std::shared_ptr<const RGBImageBuffer>;
    using Frames = std::vector<std::shared_ptr<RGBImage>>;
    using Size = Math::Size2T<unsigned int>;

    //! No frames, an empty global store.
    RGBImageBuffer();
    //! `count` frames RGBImage(size, colour, valid); an empty global store.
    RGBImageBuffer(const Size& size, unsigned int count, const Rgb16& colour, bool valid);
    RGBImageBuffer(unsigned int width, unsigned int height, unsigned int count, const Rgb16& colour, bool valid);
    //! Frame i = RGBImage(plane 0 of red i, of green i, of blue i); global attributes a clone
    //! of red's. RTE::VerificationFailed "The frame count of the R/G/B images aren't equal"
    //! for other frame counts; the image constructor's failures pass through.
    RGBImageBuffer(const ImageBuffer<unsigned short>& red, const ImageBuffer<unsigned short>& green,
                   const ImageBuffer<unsigned short>& blue);
    //! One frame per image, a copy of it, in order; global attributes a clone of `global`.
    RGBImageBuffer(const std::vector<RGBImage>& images, const Attributes& global);
    //! As above, the images moved in.
    RGBImageBuffer(std::vector<RGBImage>&& images, const Attributes& global);
    //! Shares the frames, clones the global attributes.
    RGBImageBuffer(const RGBImageBuffer& other);
    //! Takes frames and global store over; `other` is left without frames and with a new
    //! empty global store.
    RGBImageBuffer(RGBImageBuffer&& other);
    ~RGBImageBuffer() override;

    //! Shares the other's frames and replaces the global attributes by a clone of the
    //! other's; self-assignment does nothing.
    RGBImageBuffer& operator=(const RGBImageBuffer& other);
    //! Takes the other's frames and global store; the other is left as after a move.
    RGBImageBuffer& operator=(RGBImageBuffer&& other);
    //! Sets every pixel of every frame to the colour.
    RGBImageBuffer& operator=(const Rgb16& colour);

    UPtr CreateCopy() const;

    unsigned int getFrameCount() const { return static_cast<unsigned int>(m_frames.size()); }
    bool isValidIndex(unsigned int index) const { return index < m_frames.size(); }
    //! RTE::VerificationFailed "Invalid frame index" unless index < getFrameCount().
    RGBImage& getFrame(unsigned int index);
    const RGBImage& getFrame(unsigned int index) const;
    //! Empty when index ≥ getFrameCount().
    std::shared_ptr<RGBImage> getFrameSPtr(unsigned int index);
    std::shared_ptr<const RGBImage> getFrameSPtr(unsigned int index) const;
    //! (0, 0), or 0, when index ≥ getFrameCount().
    Size GetSize(unsigned int index) const;
    unsigned int GetWidth(unsigned int index) const;
    unsigned int GetHeight(unsigned int index) const;
    //! True for zero or one frame, otherwise when every frame has frame 0's size.
    bool AllFramesHaveSameSize() const;
    //! Appends a new frame holding a copy of the image, or the image moved in.
    void AppendImage(const RGBImage& image);
    void AppendImage(RGBImage&& image);

    Attributes& GetGlobalAttributes() { return *m_globalAttributes; }
    const Attributes& GetGlobalAttributes() const { return *m_globalAttributes; }
    //! Replaces the global store by a clone of the given one.
    void SetGlobalAttributes(const Attributes& attributes);
    //! Checks first that `all` holds one per-frame set per frame (RTE::VerificationFailed
    //! "Mismatch between frame count and frame attributes count", nothing changed), then
    //! replaces the global attributes and each frame's attributes.
    void setAllAttributes(const GlobalAndFrameAttributes& all);

    //! Adds a float scalar field of the name with the given intensity scale to every frame.
    void AddScalarField(const QString& name, const Hn::LinearScale& scale);

    // One one-plane volume per frame holding the frame's channel or intensity image, and a
    // copy of the global attributes. RTE::VerificationFailed "Image volume list is empty"
    // for a buffer without frames.
    ImageBuffer<unsigned short> redImage() const;
    ImageBuffer<unsigned short> greenImage() const;
    ImageBuffer<unsigned short> blueImage() const;
    ImageBuffer<float> intensityImage() const;

    // Saturating arithmetic, frame by frame. With a buffer every pair is checked before the
    // first frame changes: RTE::VerificationFailed "Invalid volume sizes" for other frame
    // counts, "Invalid sizes" for a pair with other pixel counts; nothing changes then.
    RGBImageBuffer& operator+=(const Rgb16& colour);
    RGBImageBuffer& operator-=(const Rgb16& colour);
    RGBImageBuffer& operator+=(const RGBImageBuffer& other);
    RGBImageBuffer& operator-=(const RGBImageBuffer& other);

    // Variant
    //! "RGBImageBuffer".
    QString getTypeIdentifier() const override;
    //! Copies of the global attributes and of every frame's attributes; no scales.
    GlobalAndFrameAttributes getAllAttributes() const override;
    std::unique_ptr<Variant> createCopy() const override;

private:
    void CheckArithmeticWith(const RGBImageBuffer& other) const;

    Frames m_frames;
    std::unique_ptr<Attributes> m_globalAttributes;
};

// A new buffer of new images: the left operand's frames with the operation applied, and a
// clone of its global attributes. Both operands stay as they are.
WEXBASE_EXPORT RGBImageBuffer operator+(const RGBImageBuffer& left, const Rgb16& right);
WEXBASE_EXPORT RGBImageBuffer operator-(const RGBImageBuffer& left, const Rgb16& right);
WEXBASE_EXPORT RGBImageBuffer operator+(const RGBImageBuffer& left, const RGBImageBuffer& right);
WEXBASE_EXPORT RGBImageBuffer operator-(const RGBImageBuffer& left, const RGBImageBuffer& right);
} // namespace DataObjects
