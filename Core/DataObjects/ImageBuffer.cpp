/*
 * Builds, copies, converts, assigns and scales multi-frame image buffers whose frames are volumes
 * behind shared pointers. Constructors turn their arguments into a frame list through a few
 * helpers that refuse empty input, and they leave a global attribute store in place, which later
 * code dereferences without a test. Assignment first asks whether the target owns its pixel
 * memory: an owning target gets a new frame list, a view is checked and then written in place.
 * Code that knows a buffer only by its base class finds the pixel type at run time through a
 * visitor and then runs the typed code. The explicit instantiations at the end supply that typed
 * code for six pixel types.
 */
#include "Core/DataObjects/ImageBuffer.h"

#include "Core/DataObjects/Precondition.h"
#include "Core/DataObjects/ScalarField.h"
#include "Core/DataObjects/ScalarFields.h"

#include "Core/Common/Exception.h"

#include "Utils/LinearScale.h"

#include <utility>

namespace DataObjects
{
namespace
{
// Keeps one error text for every place that refuses an empty list. Because of [[noreturn]],
// callers can go straight on to code that needs at least one entry.
[[noreturn]] void ThrowEmptyVolumeList()
{
    RTE_THROW(RTE::VerificationFailed, QStringLiteral("Image volume list is empty"));
}

//! Refuses an empty list and a list with a null entry before any entry is taken.
template <typename Pointers>
void CheckVolumePointers(const Pointers& volumes)
{
    if (volumes.empty())
        ThrowEmptyVolumeList();
    // Uses only the pointer's null test, so it serves unique_ptr and shared_ptr lists alike. The
    // whole list is scanned first: with a null third entry, the first two still belong to the
    // caller when this throws.
    for (const auto& volume : volumes)
        if (!volume)
            RTE_THROW(RTE::VerificationFailed, QStringLiteral("Given image volume pointer is null!"));
}

// The same type as ImageBuffer<T>::Frames, so a helper's result goes into m_imageVolumes without
// conversion.
template <typename T>
using FrameList = std::vector<std::shared_ptr<ImageVolume<T>>>;

//! `frameCount` new volumes made from the same arguments; frame count 0 is refused first.
template <typename T, typename... VolumeArguments>
FrameList<T> newFrames(unsigned int frameCount, const VolumeArguments&... arguments)
{
    if (frameCount == 0)
        ThrowEmptyVolumeList();
    FrameList<T> frames;
    frames.reserve(frameCount);
    // The arguments are passed as const values and not forwarded, because every pass needs them
    // again. Each pass constructs its own volume; pushing one pointer repeatedly would make all
    // frames the same object.
    for (unsigned int i = 0; i < frameCount; ++i)
        frames.push_back(std::make_shared<ImageVolume<T>>(arguments...));
    return frames;
}

//! One frame per entry, in list order, made by `frameOf`; an empty list is refused first.
template <typename T, typename List, typename Make>
FrameList<T> framesOf(List& entries, Make frameOf)
{
    if (entries.empty())
        ThrowEmptyVolumeList();
    FrameList<T> frames;
    frames.reserve(entries.size());
    // Entries are visited by non-const reference so that `frameOf` can move their contents out. If
    // it throws at entry 2, entries 0 and 1 have already been taken and are released with the
    // local list.
    for (auto& entry : entries)
        frames.push_back(frameOf(entry));
    return frames;
}

[[noreturn]] void ThrowFrameCountMismatch()
{
    RTE_THROW(RTE::VerificationFailed, QStringLiteral("Buffers have different number of frames"));
}

// Depth counts as well: 4x4x1 and 4x4x2 are different sizes.
bool SameSize(const Math::Size3T<unsigned int>& a, const Math::Size3T<unsigned int>& b)
{
    return a.width == b.width && a.height == b.height && a.depth == b.depth;
}

// Gives the new buffer a store of its own, so later changes to one buffer's attributes do not
// reach the other.
std::unique_ptr<Attributes> CopyOf(const Attributes& attributes)
{
    return std::make_unique<AttributesContainer>(attributes);
}
} // namespace

template <typename T>
ImageBuffer<T>::ImageBuffer() : m_globalAttributes(std::make_unique<AttributesContainer>())
{
}

template <typename T>
ImageBuffer<T>::ImageBuffer(const ImageBuffer& other)
    : ImageBufferVariant(other), m_globalAttributes(CopyOf(other.GetGlobalAttributes()))
{
    m_imageVolumes.reserve(other.m_imageVolumes.size());
    // Copies the volume behind the pointer, not the pointer, which would leave both buffers
    // writing to the same frame. Frame pointers must not be null, since they are dereferenced here
    // without a test.
    for (const auto& frame : other.m_imageVolumes)
        m_imageVolumes.push_back(std::make_shared<ImageVolume<T>>(*frame));
}

template <typename T>
ImageBuffer<T>::ImageBuffer(ImageBuffer&& other)
    : ImageBufferVariant(other), m_globalAttributes(std::make_unique<AttributesContainer>())
{
    // The source is left an ordinary empty buffer with the new empty store.
    m_imageVolumes.swap(other.m_imageVolumes);
    // Swapping with the store made in the initializer list keeps both pointers non-null, as
    // GetGlobalAttributes requires. That allocation comes before either swap, so if it throws,
    // `other` still has its frames and attributes.
    m_globalAttributes.swap(other.m_globalAttributes);
}

// A constructor template is never the copy constructor, so the constraint leaves T to T copies to
// the constructor above. The base class starts from its default state here, whereas the same-type
// copy passes `other` to it.
template <typename T>
template <typename U>
requires(!std::is_same_v<T, U>) ImageBuffer<T>::ImageBuffer(const ImageBuffer<U>& other)
    : m_globalAttributes(CopyOf(other.GetGlobalAttributes()))
{
    // Goes through the public size() and iterators, because ImageBuffer<U> is a different class
    // and its private frame list is not accessible from here.
    m_imageVolumes.reserve(other.size());
    for (const auto& frame : other)
        m_imageVolumes.push_back(std::make_shared<ImageVolume<T>>(*frame));
}

// The frame list is declared before the store and so is built first; a frame count of 0 throws
// before a store is allocated. Size 4x3x2 with frame count 5 gives five separate volumes of depth
// 2, not one volume of depth 10.
template <typename T>
ImageBuffer<T>::ImageBuffer(const Math::Size3T<unsigned int>& size, unsigned int frameCount, bool allValid)
    : m_imageVolumes(newFrames<T>(frameCount, size, allValid)),
      m_globalAttributes(std::make_unique<AttributesContainer>())
{
}

template <typename T>
ImageBuffer<T>::ImageBuffer(unsigned int width, unsigned int height, unsigned int depth, unsigned int frameCount,
                            bool allValid)
    : ImageBuffer(Math::Size3T<unsigned int>(width, height, depth), frameCount, allValid)
{
}

// The number of arguments alone tells the sized constructors apart: three or four with a Size3T,
// five or six with separate extents, the larger number of each pair including the fill value.
template <typename T>
ImageBuffer<T>::ImageBuffer(const Math::Size3T<unsigned int>& size, unsigned int frameCount, T value, bool allValid)
    : m_imageVolumes(newFrames<T>(frameCount, size, value, allValid)),
      m_globalAttributes(std::make_unique<AttributesContainer>())
{
}

template <typename T>
ImageBuffer<T>::ImageBuffer(unsigned int width, unsigned int height, unsigned int depth, unsigned int frameCount,
                            T value, bool allValid)
    : ImageBuffer(Math::Size3T<unsigned int>(width, height, depth), frameCount, value, allValid)
{
}

template <typename T>
ImageBuffer<T>::ImageBuffer(ImageVolume<T>&& volume, const AttributesContainer& globalAttributes)
    : m_imageVolumes{std::make_shared<ImageVolume<T>>(std::move(volume))},
      m_globalAttributes(std::make_unique<AttributesContainer>(globalAttributes))
{
}

template <typename T>
ImageBuffer<T>::ImageBuffer(ImageVolume<T>&& volume, std::unique_ptr<Attributes> globalAttributes)
    : m_globalAttributes(std::move(globalAttributes))
{
    // The caller may hand over a null store, so it is replaced before anything can dereference it.
    EnsureGlobalStore();
    m_imageVolumes.push_back(std::make_shared<ImageVolume<T>>(std::move(volume)));
}

// Sizes are not compared in this or the other list constructors, so a buffer may start with frames
// of different sizes; AllVolumesHaveSameSize tells whether it did.
template <typename T>
ImageBuffer<T>::ImageBuffer(std::vector<ImageVolume<T>>&& volumes, const AttributesContainer& globalAttributes)
    : m_globalAttributes(std::make_unique<AttributesContainer>(globalAttributes))
{
    m_imageVolumes = framesOf<T>(
        volumes, [](ImageVolume<T>& volume) { return std::make_shared<ImageVolume<T>>(std::move(volume)); });
}

template <typename T>
ImageBuffer<T>::ImageBuffer(std::vector<std::unique_ptr<ImageVolume<T>>>&& volumes,
                            const AttributesContainer& globalAttributes)
    : ImageBuffer(std::move(volumes), std::make_unique<AttributesContainer>(globalAttributes))
{
}

template <typename T>
ImageBuffer<T>::ImageBuffer(std::vector<std::unique_ptr<ImageVolume<T>>>&& volumes,
                            std::unique_ptr<Attributes> globalAttributes)
    : m_globalAttributes(std::move(globalAttributes))
{
    // When this throws, the volumes are still in the caller's list, but the attribute store was
    // already moved into this object and is destroyed with it.
    CheckVolumePointers(volumes);
    EnsureGlobalStore();
    m_imageVolumes = framesOf<T>(volumes, [](std::unique_ptr<ImageVolume<T>>& volume) {
        // The shared_ptr takes over the same volume object, so no pixels are copied and addresses
        // into the volume stay valid.
        return std::shared_ptr<ImageVolume<T>>(std::move(volume));
    });
}

template <typename T>
ImageBuffer<T>::ImageBuffer(const std::vector<std::shared_ptr<ImageVolume<T>>>& volumes,
                            const AttributesContainer& globalAttributes)
    : m_globalAttributes(std::make_unique<AttributesContainer>(globalAttributes))
{
    CheckVolumePointers(volumes);
    // Copies only the pointers, so the caller and the buffer share the volumes. A volume listed
    // twice becomes two frames over one object, and a change through either shows in both.
    m_imageVolumes = volumes;
}

// The deep copy is made as a temporary, which selects the Image&& constructor; the pixels are
// copied once and then moved into the frame.
template <typename T>
ImageBuffer<T>::ImageBuffer(const Image<T>& image, const AttributesContainer& globalAttributes)
    : ImageBuffer(Image<T>(image), globalAttributes)
{
}

template <typename T>
ImageBuffer<T>::ImageBuffer(const std::shared_ptr<Image<T>>& image, const AttributesContainer& globalAttributes)
    : m_imageVolumes{std::make_shared<ImageVolume<T>>(image)},
      m_globalAttributes(std::make_unique<AttributesContainer>(globalAttributes))
{
}

template <typename T>
ImageBuffer<T>::ImageBuffer(Image<T>&& image, const AttributesContainer& globalAttributes)
    : m_imageVolumes{std::make_shared<ImageVolume<T>>(std::move(image))},
      m_globalAttributes(std::make_unique<AttributesContainer>(globalAttributes))
{
}

// Images become separate frames, not planes of one volume: three images give size() 3, each frame
// with depth 1.
template <typename T>
ImageBuffer<T>::ImageBuffer(std::vector<Image<T>>&& images, const AttributesContainer& globalAttributes)
    : m_globalAttributes(std::make_unique<AttributesContainer>(globalAttributes))
{
    m_imageVolumes =
        framesOf<T>(images, [](Image<T>& image) { return std::make_shared<ImageVolume<T>>(std::move(image)); });
}

template <typename T>
ImageBuffer<T>::ImageBuffer(std::vector<std::unique_ptr<Image<T>>>&& images,
                            const AttributesContainer& globalAttributes)
    : ImageBuffer(std::move(images), std::make_unique<AttributesContainer>(globalAttributes))
{
}

template <typename T>
ImageBuffer<T>::ImageBuffer(std::vector<std::unique_ptr<Image<T>>>&& images,
                            std::unique_ptr<Attributes> globalAttributes)
    : m_globalAttributes(std::move(globalAttributes))
{
    // Only emptiness is checked up front, unlike the list of volume pointers, which is also
    // searched for null entries before any is taken.
    if (images.empty())
        ThrowEmptyVolumeList();
    EnsureGlobalStore();
    // A null entry fails in the volume constructor, after the entries before it were taken.
    m_imageVolumes = framesOf<T>(images, [](std::unique_ptr<Image<T>>& image) {
        return std::make_shared<ImageVolume<T>>(std::shared_ptr<Image<T>>(std::move(image)));
    });
}

// The attribute store is released before the frames. A frame lives on after the buffer if someone
// else still holds a shared_ptr to it.
template <typename T>
ImageBuffer<T>::~ImageBuffer()
{
    m_globalAttributes.reset();
}

template <typename T>
typename ImageBuffer<T>::SPtr ImageBuffer<T>::CreateEmptyImageBuffer()
{
    return std::make_shared<ImageBuffer>();
}

// Called by the constructors that receive a store by pointer. It keeps the rule that
// m_globalAttributes is never null, on which GetGlobalAttributes and SetGlobalAttributes rely.
template <typename T>
void ImageBuffer<T>::EnsureGlobalStore()
{
    if (!m_globalAttributes)
        m_globalAttributes = std::make_unique<AttributesContainer>();
}

template <typename T>
ImageBuffer<T>& ImageBuffer<T>::operator=(const ImageBuffer& other)
{
    if (&other == this)
        return *this;
    // A buffer without frames counts as owning, so a default-constructed target accepts any number
    // of frames.
    if (HasOwnerShip())
    {
        // The new frames are complete before the old ones are let go.
        Frames frames;
        frames.reserve(other.m_imageVolumes.size());
        for (const auto& frame : other.m_imageVolumes)
            frames.push_back(std::make_shared<ImageVolume<T>>(*frame));
        // Set before the swap, so if copying the attributes throws, the old frames are still in
        // place. After the swap, a pointer obtained earlier from getFrameSPtr refers to the old
        // volume, which is no longer part of this buffer.
        SetGlobalAttributes(other.GetGlobalAttributes());
        m_imageVolumes.swap(frames);
        return *this;
    }
    // A view keeps its frames; every frame is checked before the first is written.
    if (m_imageVolumes.size() != other.m_imageVolumes.size())
        ThrowFrameCountMismatch();
    // Only frames over outside memory must match in size, since that memory is fixed. In a mixed
    // view, a frame that owns its pixels passes with any source size.
    for (std::size_t i = 0; i < m_imageVolumes.size(); ++i)
        if (!m_imageVolumes[i]->HasOwnerShip() &&
            !SameSize(m_imageVolumes[i]->GetSize(), other.m_imageVolumes[i]->GetSize()))
            RTE_THROW(RTE::VerificationFailed,
                      QStringLiteral("Assigment of non owning image volume with different size not possible"));
    // Writes into the existing volumes, so frame pointers handed out earlier remain frames of this
    // buffer and show the new content, unlike in the owning case above.
    for (std::size_t i = 0; i < m_imageVolumes.size(); ++i)
        m_imageVolumes[i]->DeepCopyFrom(*other.m_imageVolumes[i]);
    SetGlobalAttributes(other.GetGlobalAttributes());
    return *this;
}

template <typename T>
ImageBuffer<T>& ImageBuffer<T>::operator=(ImageBuffer&& other)
{
    if (&other == this)
        return *this;
    if (HasOwnerShip())
    {
        // Even a move copies the attributes: `other` loses its frames but keeps its attributes,
        // whereas the move constructor takes both.
        SetGlobalAttributes(other.GetGlobalAttributes());
        m_imageVolumes = std::move(other.m_imageVolumes);
        // The standard leaves a moved-from vector in an unspecified state; clearing it guarantees
        // that `other` ends with no frames.
        other.m_imageVolumes.clear();
        return *this;
    }
    if (m_imageVolumes.size() != other.m_imageVolumes.size())
        ThrowFrameCountMismatch();
    // A separate pass before any volume is moved, so a mismatch in the last frame still leaves
    // both buffers unchanged. Depth is tested first: a 4x4x2 target and an 8x4x1 source report the
    // depth, not the width.
    for (std::size_t i = 0; i < m_imageVolumes.size(); ++i)
    {
        const ImageVolume<T>& target = *m_imageVolumes[i];
        if (target.HasOwnerShip())
            continue;
        const ImageVolume<T>& source = *other.m_imageVolumes[i];
        if (target.GetDepth() != source.GetDepth())
            RTE_THROW(RTE::VerificationFailed, QStringLiteral("Depth of image volumes has to be identical!"));
        if (target.GetWidth() != source.GetWidth() || target.GetHeight() != source.GetHeight())
            RTE_THROW(RTE::VerificationFailed, QStringLiteral("Source and destination have different sizes."));
    }
    // Only the contents of the volumes are moved. `other` keeps its list of frame pointers, so its
    // frame count does not change in this branch.
    for (std::size_t i = 0; i < m_imageVolumes.size(); ++i)
        m_imageVolumes[i]->MoveFrom(std::move(*other.m_imageVolumes[i]));
    SetGlobalAttributes(other.GetGlobalAttributes());
    return *this;
}

template <typename T>
bool ImageBuffer<T>::HasOwnerShip() const
{
    for (const auto& frame : m_imageVolumes)
        if (!frame->HasOwnerShip())
            return false;
    // Also reached with no frames, which is what lets an empty buffer be filled by assignment. A
    // single frame over outside memory makes the whole buffer a view.
    return true;
}

// Compares with frame 0 only, which is enough while all frames are equal. If
// _appendImageVolumeDontCheckSize or a constructor brought in mixed sizes, the later frames are
// not looked at.
template <typename T>
void ImageBuffer<T>::CheckAppendableSize(const ImageVolume<T>& volume) const
{
    if (!m_imageVolumes.empty() && !SameSize(m_imageVolumes.front()->GetSize(), volume.GetSize()))
        RTE_THROW(RTE::VerificationFailed,
                  QStringLiteral("Volumes in the resulting buffer would have different sizes"));
}

template <typename T>
void ImageBuffer<T>::AppendImageVolume(const ImageVolume<T>& volume)
{
    CheckAppendableSize(volume);
    _appendImageVolumeDontCheckSize(volume);
}

template <typename T>
void ImageBuffer<T>::AppendImageVolume(ImageVolume<T>&& volume)
{
    // The check only reads the volume, so one that is refused has not been moved from and stays
    // usable by the caller.
    CheckAppendableSize(volume);
    m_imageVolumes.push_back(std::make_shared<ImageVolume<T>>(std::move(volume)));
}

// `volume` may be a frame of this same buffer: its copy is finished before the list grows, and
// growth relocates only pointers, not volumes.
template <typename T>
void ImageBuffer<T>::_appendImageVolumeDontCheckSize(const ImageVolume<T>& volume)
{
    m_imageVolumes.push_back(std::make_shared<ImageVolume<T>>(volume));
}

template <typename T>
std::unique_ptr<Variant> ImageBuffer<T>::createCopy() const
{
    return std::make_unique<ImageBuffer>(*this);
}

// Refills the existing store instead of replacing it, so references from GetGlobalAttributes stay
// valid and a store handed over at construction stays in use. Without the identity test, clear()
// would empty the source before it was read.
template <typename T>
void ImageBuffer<T>::SetGlobalAttributes(const Attributes& attributes)
{
    if (&attributes == m_globalAttributes.get())
        return;
    m_globalAttributes->clear();
    m_globalAttributes->addAttributes(attributes, true);
}

// `operation` carries the public method's name into the precondition check. The returned reference
// points into the frame list and is valid only until that list changes, so callers dereference or
// copy it at once. The volume behind it is modifiable even though this method is const, which lets
// both getFrame overloads use it.
template <typename T>
const std::shared_ptr<ImageVolume<T>>& ImageBuffer<T>::frameAt(unsigned int index, const char* operation) const
{
    WEX_EXPECTS(operation, index < m_imageVolumes.size(), "index < m_imageVolumes.size()");
    return m_imageVolumes[index];
}

template <typename T>
const ImageVolume<T>& ImageBuffer<T>::getFrame(unsigned int index) const
{
    return *frameAt(index, "getFrame");
}

template <typename T>
ImageVolume<T>& ImageBuffer<T>::getFrame(unsigned int index)
{
    return *frameAt(index, "getFrame");
}

// The result shares ownership, so the frame stays alive even if the buffer is destroyed or given
// new frames. The const in the type binds only this pointer; other holders can still change the
// pixels.
template <typename T>
std::shared_ptr<const ImageVolumeVariant> ImageBuffer<T>::getFrameConstSPtr(unsigned int index) const
{
    return frameAt(index, "getFrameConstSPtr");
}

template <typename T>
std::shared_ptr<ImageVolumeVariant> ImageBuffer<T>::getFrameSPtr(unsigned int index)
{
    return frameAt(index, "getFrameSPtr");
}

template <typename T>
std::shared_ptr<const ImageVolume<T>> ImageBuffer<T>::getFrameTConstSPtr(unsigned int index) const
{
    return frameAt(index, "getFrameTConstSPtr");
}

template <typename T>
std::shared_ptr<ImageVolume<T>> ImageBuffer<T>::getFrameTSPtr(unsigned int index)
{
    return frameAt(index, "getFrameTSPtr");
}

// Checks the std::size_t index itself instead of calling frameAt, whose parameter is unsigned int.
// With a 32-bit unsigned int, index 4294967296 would become 0 there and pass.
template <typename T>
std::shared_ptr<ImageVolume<T>> ImageBuffer<T>::operator[](std::size_t index)
{
    WEX_EXPECTS("operator[]", index < m_imageVolumes.size(), "index < m_imageVolumes.size()");
    return m_imageVolumes[index];
}

// Const protects the frame list, not the pixels: the returned volume can be modified.
// getFrameTConstSPtr gives read-only access.
template <typename T>
std::shared_ptr<ImageVolume<T>> ImageBuffer<T>::operator[](std::size_t index) const
{
    WEX_EXPECTS("operator[]", index < m_imageVolumes.size(), "index < m_imageVolumes.size()");
    return m_imageVolumes[index];
}

template <typename T>
bool ImageBuffer<T>::AllVolumesHaveSameSize() const
{
    // With no frames there is no size to compare, so this throws instead of returning true;
    // callers that may hold an empty buffer must test empty() first. A single frame returns true
    // without entering the loop.
    if (m_imageVolumes.empty())
        ThrowEmptyVolumeList();
    const Math::Size3T<unsigned int> first = m_imageVolumes.front()->GetSize();
    for (std::size_t i = 1; i < m_imageVolumes.size(); ++i)
        if (!SameSize(m_imageVolumes[i]->GetSize(), first))
            return false;
    return true;
}

template <typename T>
bool ImageBuffer<T>::HasMatchingFrameSizes(const ImageBufferVariant& other) const
{
    // Equal counts keep every index below valid for `other` too. Two empty buffers match.
    if (other.getFrameCount() != getFrameCount())
        return false;
    // Compares by position: frames of 4x4x1 and 8x8x1 match a buffer with the same order, but not
    // one with 8x8x1 first. Pixel types play no part.
    for (unsigned int i = 0; i < getFrameCount(); ++i)
        if (!SameSize(m_imageVolumes[i]->GetSize(), other.getFrame(i).GetSize()))
            return false;
    return true;
}

template <typename T>
void ImageBuffer<T>::AddScalarField(const QString& name, const Hn::LinearScale& scale)
{
    // Each z-plane receives its own field, so two frames of depth 3 mean six additions. Frames
    // appended afterwards are not covered, and an empty buffer is left as it is.
    for (const auto& frame : m_imageVolumes)
        for (const auto& plane : *frame)
            plane->GetScalarFields().Add(name)->SetScaleI(scale);
}

// The same deep copy as createCopy, returned as the more specific base type. Two methods are
// needed because unique_ptr return types cannot be covariant in an override.
template <typename T>
std::unique_ptr<ImageBufferVariant> ImageBuffer<T>::CreateCopy() const
{
    return std::make_unique<ImageBuffer>(*this);
}

template <typename T>
void ImageBuffer<T>::Assign(const ImageBufferVariant& other)
{
    // The qualification is required: inside the class, plain `Assign` finds this one-parameter
    // member and hides the namespace function.
    DataObjects::Assign(other, *this);
}

template <typename T>
ImageBuffer<T>& ImageBuffer<T>::operator*=(double factor)
{
    // Works in place, so a view changes the outside memory and other holders of a frame see the
    // result. A volume that appears twice in the list is scaled twice.
    for (const auto& frame : m_imageVolumes)
        *frame *= factor;
    return *this;
}

template <typename T>
ImageBuffer<T>& ImageBuffer<T>::operator/=(double divisor)
{
    for (const auto& frame : m_imageVolumes)
        *frame /= divisor;
    return *this;
}

template <typename T>
ImageBuffer<T> ImageBuffer<T>::operator*(double factor) const
{
    // The copy owns its pixels, so the source stays unchanged even when it is a view.
    ImageBuffer result(*this);
    result *= factor;
    return result;
}

template <typename T>
ImageBuffer<T> ImageBuffer<T>::operator/(double divisor) const
{
    ImageBuffer result(*this);
    result /= divisor;
    return result;
}

template <typename T>
ImageBuffer<T>& ImageBuffer<T>::operator=(T value)
{
    // Assigns through the pointer to the volume's own operator. The frame list, the sizes and the
    // global attributes stay as they are, and a view writes into its outside memory.
    for (const auto& frame : m_imageVolumes)
        *frame = value;
    return *this;
}

template <typename T, typename V>
ImageBuffer<T> CreateImageBufferCopyOfType(const std::type_identity_t<V>& buffer)
{
    // The visitor is compiled for every pixel type U, so each U needs a constructor to T. All
    // cases return ImageBuffer<T>, as they must, because one call has a single result type.
    return visitImageBuffer(
        // The copy constructor for T itself, the converting one otherwise.
        []<typename U>(const ImageBuffer<U>& typed) { return ImageBuffer<T>(typed); }, buffer);
}

std::unique_ptr<ImageBufferVariant> CreateImageBufferOfOtherType(const ImageBufferVariant& model, unsigned int width,
                                                                 unsigned int height, unsigned int depth,
                                                                 unsigned int frameCount, bool allValid)
{
    // The lambda names its return type because make_unique would otherwise give a different
    // unique_ptr for each T, and the branches must agree on one.
    return Private::visitElementType(
        model.GetDataType(),
        [&]<typename T>() -> std::unique_ptr<ImageBufferVariant> {
            return std::make_unique<ImageBuffer<T>>(Math::Size3T<unsigned int>(width, height, depth), frameCount,
                                                    allValid);
        },
        [] { ThrowUnsupportedImageType(); });
}

std::unique_ptr<ImageBufferVariant> CreateImageBufferCopyOfOtherType(const ImageBufferVariant& source,
                                                                     const ImageBufferVariant& model)
{
    return Private::visitElementType(
        model.GetDataType(),
        [&]<typename T>() -> std::unique_ptr<ImageBufferVariant> {
            // Two types are resolved in turn: the model's picks T here, the source's is found
            // inside the call. An unsigned short source with a float model gives an
            // ImageBuffer<float>. The converted temporary is then moved into the heap object, so
            // its frames are not copied again.
            return std::make_unique<ImageBuffer<T>>(CreateImageBufferCopyOfType<T>(source));
        },
        [] { ThrowUnsupportedImageType(); });
}

template <typename U>
void AssignT(const ImageBuffer<U>& source, ImageBufferVariant& target)
{
    visitImageBuffer(
        [&source]<typename T>(ImageBuffer<T>& typedTarget) {
            // Equal types use copy assignment directly and need no temporary buffer. For different
            // types the temporary must be written out, because the converting constructor is
            // explicit; its move assignment then replaces the target's frames or, for a view,
            // fills them in place.
            if constexpr (std::is_same_v<T, U>)
                typedTarget = source;
            else
                typedTarget = ImageBuffer<T>(source);
        },
        target);
}

// First of two dispatches: this one fixes the source type, AssignT the target type. Six by six
// gives 36 combinations, 6 of them plain copies and 30 conversions.
void Assign(const ImageBufferVariant& source, ImageBufferVariant& target)
{
    visitImageBuffer([&target](const auto& typedSource) { AssignT(typedSource, target); }, source);
}

// The template members are defined in this source file, so other files can link only against what
// is instantiated here. Instantiating the class does not instantiate its constructor templates,
// which is why the conversions have their own list below.
#define WEX_INSTANTIATE_IMAGE_BUFFER(T)                                                                                \
    template class ImageBuffer<T>;                                                                                     \
    template ImageBuffer<T> CreateImageBufferCopyOfType<T, ImageBufferVariant>(const ImageBufferVariant&);             \
    template void AssignT<T>(const ImageBuffer<T>&, ImageBufferVariant&);
// These types must match the extern declarations in the header. A seventh type would need an entry
// in both lists and conversions in both directions with the other six, raising the pairs from 30
// to 42.
WEX_INSTANTIATE_IMAGE_BUFFER(unsigned char)
WEX_INSTANTIATE_IMAGE_BUFFER(unsigned short)
WEX_INSTANTIATE_IMAGE_BUFFER(unsigned int)
WEX_INSTANTIATE_IMAGE_BUFFER(int)
WEX_INSTANTIATE_IMAGE_BUFFER(float)
WEX_INSTANTIATE_IMAGE_BUFFER(double)
#undef WEX_INSTANTIATE_IMAGE_BUFFER

// The converting constructors of the 30 ordered pairs.
#define WEX_INSTANTIATE_CONVERSION(T, U) template ImageBuffer<T>::ImageBuffer(const ImageBuffer<U>&);
#define WEX_INSTANTIATE_CONVERSIONS_TO(T, A, B, C, D, E)                                                               \
    WEX_INSTANTIATE_CONVERSION(T, A)                                                                                   \
    WEX_INSTANTIATE_CONVERSION(T, B)                                                                                   \
    WEX_INSTANTIATE_CONVERSION(T, C)                                                                                   \
    WEX_INSTANTIATE_CONVERSION(T, D)                                                                                   \
    WEX_INSTANTIATE_CONVERSION(T, E)
WEX_INSTANTIATE_CONVERSIONS_TO(unsigned char, unsigned short, unsigned int, int, float, double)
WEX_INSTANTIATE_CONVERSIONS_TO(unsigned short, unsigned char, unsigned int, int, float, double)
WEX_INSTANTIATE_CONVERSIONS_TO(unsigned int, unsigned char, unsigned short, int, float, double)
WEX_INSTANTIATE_CONVERSIONS_TO(int, unsigned char, unsigned short, unsigned int, float, double)
WEX_INSTANTIATE_CONVERSIONS_TO(float, unsigned char, unsigned short, unsigned int, int, double)
WEX_INSTANTIATE_CONVERSIONS_TO(double, unsigned char, unsigned short, unsigned int, int, float)
#undef WEX_INSTANTIATE_CONVERSIONS_TO
#undef WEX_INSTANTIATE_CONVERSION
} // namespace DataObjects
