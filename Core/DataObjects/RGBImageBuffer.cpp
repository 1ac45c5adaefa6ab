/*
 * Keeps a colour recording as a list of separately allocated images plus one global attribute
 * store, and applies each operation frame by frame in index order. Neither a list entry nor the
 * store is ever null, so the methods dereference both unchecked, and the moves restore this in the
 * buffer they empty. Because copies share images, in-place changes (colour assignment, compound
 * operators, per-frame attributes, scalar fields) show in the buffers sharing those frames. The
 * free operators avoid this by building images of their own first and then running the compound
 * operators on them.
 */
#include "Core/DataObjects/RGBImageBuffer.h"

#include "Core/Common/Exception.h"
#include "Core/DataObjects/ImageVolume.h"
#include "Core/DataObjects/ScalarField.h"
#include "Core/DataObjects/ScalarFields.h"

#include <utility>

namespace DataObjects
{
namespace
{
//! One one-plane volume per frame holding `make(frame)`, and a clone of the global store.
template <typename T, typename Make>
ImageBuffer<T> ChannelBuffer(const RGBImageBuffer::Frames& frames, const Attributes& global, Make make)
{
    std::vector<std::unique_ptr<ImageVolume<T>>> volumes;
    volumes.reserve(frames.size());
    for (const auto& frame : frames)
        volumes.push_back(std::make_unique<ImageVolume<T>>(make(*frame)));
    // An empty volume list is passed on unchecked; the failure for a buffer without frames comes
    // from this constructor.
    return ImageBuffer<T>(std::move(volumes), global.clone());
}

[[noreturn]] void ThrowInvalidFrameIndex()
{
    RTE_THROW(RTE::VerificationFailed, QStringLiteral("Invalid frame index"));
}
} // namespace

RGBImageBuffer::RGBImageBuffer() : m_globalAttributes(std::make_unique<AttributesContainer>()) {}

// Delegating to the default constructor creates the global store before the first frame. Each pass
// allocates its own image, so a change to frame 0 leaves frame 1 alone.
RGBImageBuffer::RGBImageBuffer(const Size& size, unsigned int count, const Rgb16& colour, bool valid) : RGBImageBuffer()
{
    m_frames.reserve(count);
    for (unsigned int i = 0; i < count; ++i)
        m_frames.push_back(std::make_shared<RGBImage>(size, colour, valid));
}

RGBImageBuffer::RGBImageBuffer(unsigned int width, unsigned int height, unsigned int count, const Rgb16& colour,
                               bool valid)
    : RGBImageBuffer(Size(width, height), count, colour, valid)
{
}

RGBImageBuffer::RGBImageBuffer(const ImageBuffer<unsigned short>& red, const ImageBuffer<unsigned short>& green,
                               const ImageBuffer<unsigned short>& blue)
    : m_globalAttributes(red.GetGlobalAttributes().clone())
{
    // Both counts are compared with red's before the loop, which indexes all three buffers by
    // red's count. With 3 red, 3 green and 2 blue frames this throws before an image is built.
    if (green.getFrameCount() != red.getFrameCount() || blue.getFrameCount() != red.getFrameCount())
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("The frame count of the R/G/B images aren't equal"));
    m_frames.reserve(red.getFrameCount());
    for (unsigned int i = 0; i < red.getFrameCount(); ++i)
        m_frames.push_back(std::make_shared<RGBImage>(red.getFrame(i).getPlane(0), green.getFrame(i).getPlane(0),
                                                      blue.getFrame(i).getPlane(0)));
}

RGBImageBuffer::RGBImageBuffer(const std::vector<RGBImage>& images, const Attributes& global)
    : m_globalAttributes(global.clone())
{
    m_frames.reserve(images.size());
    for (const RGBImage& image : images)
        m_frames.push_back(std::make_shared<RGBImage>(image));
}

RGBImageBuffer::RGBImageBuffer(std::vector<RGBImage>&& images, const Attributes& global)
    : m_globalAttributes(global.clone())
{
    m_frames.reserve(images.size());
    // The vector is a named parameter here, so each image has to be moved explicitly; the caller's
    // vector keeps its length and holds moved-from images.
    for (RGBImage& image : images)
        m_frames.push_back(std::make_shared<RGBImage>(std::move(image)));
}

RGBImageBuffer::RGBImageBuffer(const RGBImageBuffer& other)
    : Variant(other), m_frames(other.m_frames), m_globalAttributes(other.m_globalAttributes->clone())
{
}

// The base is copied, not moved, so the source's Variant part stays as it was.
RGBImageBuffer::RGBImageBuffer(RGBImageBuffer&& other)
    : Variant(other), m_frames(std::move(other.m_frames)), m_globalAttributes(std::move(other.m_globalAttributes))
{
    // The source stays a usable, empty buffer.
    other.m_frames.clear();
    other.m_globalAttributes = std::make_unique<AttributesContainer>();
}

RGBImageBuffer::~RGBImageBuffer() = default;

RGBImageBuffer& RGBImageBuffer::operator=(const RGBImageBuffer& other)
{
    if (this == &other)
        return *this;
    // The clone is made before either member changes: if it throws, this buffer still has its old
    // frames and attributes.
    std::unique_ptr<Attributes> global = other.m_globalAttributes->clone();
    m_frames = other.m_frames;
    m_globalAttributes = std::move(global);
    return *this;
}

RGBImageBuffer& RGBImageBuffer::operator=(RGBImageBuffer&& other)
{
    if (this == &other)
        return *this;
    // Allocated before anything is moved, so a failed allocation leaves both buffers untouched.
    // After the moves no further allocation is needed to give the source its store back.
    auto empty = std::make_unique<AttributesContainer>();
    m_frames = std::move(other.m_frames);
    m_globalAttributes = std::move(other.m_globalAttributes);
    // A moved-from vector has an unspecified content by the standard in general; clearing it makes
    // the frame count 0 for certain.
    other.m_frames.clear();
    other.m_globalAttributes = std::move(empty);
    return *this;
}

RGBImageBuffer& RGBImageBuffer::operator=(const Rgb16& colour)
{
    // Writes through the shared pointers and keeps the list as it is: the images are recoloured,
    // not replaced, so buffers and frame pointers sharing them see the colour.
    for (const auto& frame : m_frames)
        *frame = colour;
    return *this;
}

RGBImageBuffer::UPtr RGBImageBuffer::CreateCopy() const
{
    // Runs the copy constructor, so the result shares its images with this buffer. Code that needs
    // independent pixels must copy the images themselves, as OwnCopy below does.
    return std::make_unique<RGBImageBuffer>(*this);
}

std::unique_ptr<Variant> RGBImageBuffer::createCopy() const
{
    return CreateCopy();
}

QString RGBImageBuffer::getTypeIdentifier() const
{
    return TypeIdentifier::RGBImageBuffer;
}

RGBImage& RGBImageBuffer::getFrame(unsigned int index)
{
    if (!isValidIndex(index))
        ThrowInvalidFrameIndex();
    // The reference points to the image's own allocation, not into the list, so it survives growth
    // of the list by AppendImage. It lasts as long as some owner still holds the frame.
    return *m_frames[index];
}

const RGBImage& RGBImageBuffer::getFrame(unsigned int index) const
{
    if (!isValidIndex(index))
        ThrowInvalidFrameIndex();
    return *m_frames[index];
}

std::shared_ptr<RGBImage> RGBImageBuffer::getFrameSPtr(unsigned int index)
{
    // A bad index gives an empty pointer instead of the exception of getFrame, so callers must
    // test the result. The pointer keeps the image alive even after this buffer is gone.
    return isValidIndex(index) ? m_frames[index] : nullptr;
}

std::shared_ptr<const RGBImage> RGBImageBuffer::getFrameSPtr(unsigned int index) const
{
    // The list holds pointers to mutable images even in a const buffer; the conversion to the
    // return type is what makes the image read-only for the caller.
    return isValidIndex(index) ? m_frames[index] : nullptr;
}

RGBImageBuffer::Size RGBImageBuffer::GetSize(unsigned int index) const
{
    return isValidIndex(index) ? m_frames[index]->GetSize() : Size();
}

unsigned int RGBImageBuffer::GetWidth(unsigned int index) const
{
    return GetSize(index).width;
}

unsigned int RGBImageBuffer::GetHeight(unsigned int index) const
{
    return GetSize(index).height;
}

bool RGBImageBuffer::AllFramesHaveSameSize() const
{
    // front() is evaluated inside the loop only, so an empty list never reaches it. Frames of
    // 640x480, 640x480 and 320x240 return false at the third.
    for (const auto& frame : m_frames)
        if (frame->GetWidth() != m_frames.front()->GetWidth() || frame->GetHeight() != m_frames.front()->GetHeight())
            return false;
    return true;
}

void RGBImageBuffer::AppendImage(const RGBImage& image)
{
    // The copy is complete before the list grows, so an image of this same buffer may be appended.
    m_frames.push_back(std::make_shared<RGBImage>(image));
}

void RGBImageBuffer::AppendImage(RGBImage&& image)
{
    m_frames.push_back(std::make_shared<RGBImage>(std::move(image)));
}

void RGBImageBuffer::SetGlobalAttributes(const Attributes& attributes)
{
    // The clone is finished before the old store is destroyed, so passing this buffer's own
    // attributes works. References obtained earlier from GetGlobalAttributes dangle afterwards,
    // unlike after setAllAttributes, which refills the existing store.
    m_globalAttributes = attributes.clone();
}

GlobalAndFrameAttributes RGBImageBuffer::getAllAttributes() const
{
    GlobalAndFrameAttributes all;
    all.globalAttributes = AttributesContainer(*m_globalAttributes);
    // Entry i belongs to frame i, the order in which setAllAttributes hands the sets back.
    all.frameAttributes.reserve(m_frames.size());
    for (const auto& frame : m_frames)
        all.frameAttributes.emplace_back(frame->GetAttributes());
    return all;
}

void RGBImageBuffer::setAllAttributes(const GlobalAndFrameAttributes& all)
{
    if (all.frameAttributes.size() != m_frames.size())
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Mismatch between frame count and frame attributes count"));
    // The global store keeps its identity; its new contents are taken before it is cleared.
    if (&all.globalAttributes != m_globalAttributes.get())
    {
        const AttributesContainer global(all.globalAttributes);
        m_globalAttributes->clear();
        m_globalAttributes->addAttributes(global, true);
    }
    // The images are changed in place, so buffers sharing them get the new frame attributes too,
    // but not the new global ones.
    for (std::size_t i = 0; i < m_frames.size(); ++i)
        m_frames[i]->SetAttributes(all.frameAttributes[i]);
}

void RGBImageBuffer::AddScalarField(const QString& name, const Hn::LinearScale& scale)
{
    for (const auto& frame : m_frames)
        frame->GetScalarFields().Add(name)->SetScaleI(scale);
}

ImageBuffer<unsigned short> RGBImageBuffer::redImage() const
{
    return ChannelBuffer<unsigned short>(m_frames, *m_globalAttributes,
                                         [](const RGBImage& image) { return image.RedImage(); });
}

ImageBuffer<unsigned short> RGBImageBuffer::greenImage() const
{
    return ChannelBuffer<unsigned short>(m_frames, *m_globalAttributes,
                                         [](const RGBImage& image) { return image.GreenImage(); });
}

ImageBuffer<unsigned short> RGBImageBuffer::blueImage() const
{
    return ChannelBuffer<unsigned short>(m_frames, *m_globalAttributes,
                                         [](const RGBImage& image) { return image.BlueImage(); });
}

ImageBuffer<float> RGBImageBuffer::intensityImage() const
{
    return ChannelBuffer<float>(m_frames, *m_globalAttributes,
                                [](const RGBImage& image) { return image.IntensityImage(); });
}

RGBImageBuffer& RGBImageBuffer::operator+=(const Rgb16& colour)
{
    for (const auto& frame : m_frames)
        *frame += colour;
    return *this;
}

RGBImageBuffer& RGBImageBuffer::operator-=(const Rgb16& colour)
{
    for (const auto& frame : m_frames)
        *frame -= colour;
    return *this;
}

void RGBImageBuffer::CheckArithmeticWith(const RGBImageBuffer& other) const
{
    if (other.m_frames.size() != m_frames.size())
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Invalid volume sizes"));
    // Pixel counts are compared, not width and height: a 4x2 and a 2x4 frame both have 8 pixels
    // and pass as a pair.
    for (std::size_t i = 0; i < m_frames.size(); ++i)
        if (other.m_frames[i]->GetPixels().size() != m_frames[i]->GetPixels().size())
            RTE_THROW(RTE::VerificationFailed, QStringLiteral("Invalid sizes"));
}

RGBImageBuffer& RGBImageBuffer::operator+=(const RGBImageBuffer& other)
{
    // Checking all pairs up front keeps the operation whole: a mismatch in frame 5 is found before
    // frame 0 is changed. If `other` shares its frames with this buffer, both sides of each step
    // are the same image, and the result shows in both buffers.
    CheckArithmeticWith(other);
    for (std::size_t i = 0; i < m_frames.size(); ++i)
        *m_frames[i] += *other.m_frames[i];
    return *this;
}

RGBImageBuffer& RGBImageBuffer::operator-=(const RGBImageBuffer& other)
{
    CheckArithmeticWith(other);
    for (std::size_t i = 0; i < m_frames.size(); ++i)
        *m_frames[i] -= *other.m_frames[i];
    return *this;
}

namespace
{
//! A buffer of new images copied from the left operand's frames, with its global attributes.
RGBImageBuffer OwnCopy(const RGBImageBuffer& buffer)
{
    // The copy constructor would share the images, and the compound operator applied to the result
    // would then write into the left operand. Appending by const reference gives the result
    // separate pixels.
    RGBImageBuffer result;
    for (unsigned int i = 0; i < buffer.getFrameCount(); ++i)
        result.AppendImage(buffer.getFrame(i));
    result.SetGlobalAttributes(buffer.GetGlobalAttributes());
    return result;
}
} // namespace

RGBImageBuffer operator+(const RGBImageBuffer& left, const Rgb16& right)
{
    RGBImageBuffer result = OwnCopy(left);
    result += right;
    return result;
}

RGBImageBuffer operator-(const RGBImageBuffer& left, const Rgb16& right)
{
    RGBImageBuffer result = OwnCopy(left);
    result -= right;
    return result;
}

RGBImageBuffer operator+(const RGBImageBuffer& left, const RGBImageBuffer& right)
{
    // The operands are checked inside the compound operator, after the copy; on a mismatch the
    // exception discards the copy. Adding a buffer to itself works on two separate sets of images,
    // since the result shares none with `right`.
    RGBImageBuffer result = OwnCopy(left);
    result += right;
    return result;
}

RGBImageBuffer operator-(const RGBImageBuffer& left, const RGBImageBuffer& right)
{
    RGBImageBuffer result = OwnCopy(left);
    result -= right;
    return result;
}
} // namespace DataObjects
