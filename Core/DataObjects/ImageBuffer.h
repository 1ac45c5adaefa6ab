#pragma once

// The multi-frame image buffer of one of the six pixel types: its frames are image
// volumes held through shared pointers (a frame may have other holders, who see every
// change), its global attributes a store it owns alone. A buffer whose frames all own
// their pixel memory is owning; one with a frame over someone else's memory is a view,
// and assignment writes into that memory instead of replacing the frames.
//
// Constructors take their arguments by the usual forms: `const&` is copied, `&&` has its
// contents moved out (a list keeps its length), a list of unique_ptr is taken over (its
// entries are left null), shared_ptr is shared.

#include "Core/DataObjects/AttributesContainer.h"
#include "Core/DataObjects/Image.h"
#include "Core/DataObjects/ImageBufferVariant.h"
#include "Core/DataObjects/ImageVolume.h"

#include "Core/Common/Size.h"
#include "Core/Common/WexbaseExport.h"

#include <cstddef>
#include <memory>
#include <type_traits>
#include <vector>

namespace DataObjects
{
template <typename T>
class WEXBASE_EXPORT ImageBuffer : public ImageBufferVariant
{
public:
    using UPtr = std::unique_ptr<ImageBuffer>;
    using SPtr = std::shared_ptr<ImageBuffer>;
    using value_type = T;
    using Frames = std::vector<std::shared_ptr<ImageVolume<T>>>;
    using iterator = typename Frames::iterator;
    using const_iterator = typename Frames::const_iterator;

    //! No frames, an empty global store; filled by appending.
    ImageBuffer();
    //! A deep copy that owns all its pixel memory; its global store is a new in-memory
    //! container with copies of the other's attributes, whatever kind of store that has.
    ImageBuffer(const ImageBuffer& other);
    //! Takes the frames and the global store over; `other` is left an empty buffer with a
    //! new empty store.
    ImageBuffer(ImageBuffer&& other);
    //! A converting copy of a buffer of another pixel type: every frame converted by the
    //! volume's conversion rule, the global attributes copied.
    template <typename U>
    requires(!std::is_same_v<T, U>) explicit ImageBuffer(const ImageBuffer<U>& other);

    // `frameCount` new volumes of the size; with `allValid` every mask element starts
    // valid. RTE::VerificationFailed "Image volume list is empty" for frame count 0; a depth
    // of 0 fails in the volume constructor.
    ImageBuffer(const Math::Size3T<unsigned int>& size, unsigned int frameCount, bool allValid);
    ImageBuffer(unsigned int width, unsigned int height, unsigned int depth, unsigned int frameCount, bool allValid);
    ImageBuffer(const Math::Size3T<unsigned int>& size, unsigned int frameCount, T value, bool allValid);
    ImageBuffer(unsigned int width, unsigned int height, unsigned int depth, unsigned int frameCount, T value,
                bool allValid);

    // From volumes, which are moved, taken over or shared, never copied. The global store
    // is a copy of the container, or the store handed over (a new empty container for
    // null). An empty list throws RTE::VerificationFailed "Image volume list is empty", a
    // null entry "Given image volume pointer is null!", both before any entry is taken.
    ImageBuffer(ImageVolume<T>&& volume, const AttributesContainer& globalAttributes);
    ImageBuffer(ImageVolume<T>&& volume, std::unique_ptr<Attributes> globalAttributes);
    ImageBuffer(std::vector<ImageVolume<T>>&& volumes, const AttributesContainer& globalAttributes);
    ImageBuffer(std::vector<std::unique_ptr<ImageVolume<T>>>&& volumes, const AttributesContainer& globalAttributes);
    ImageBuffer(std::vector<std::unique_ptr<ImageVolume<T>>>&& volumes, std::unique_ptr<Attributes> globalAttributes);
    ImageBuffer(const std::vector<std::shared_ptr<ImageVolume<T>>>& volumes,
                const AttributesContainer& globalAttributes);

    // From images: every image becomes a frame of depth 1 whose attributes and scales are
    // the image's. A null image throws RTE::VerificationFailed "ImageVolume must have at
    // least one z-plane", an empty list "Image volume list is empty".
    //! A deep copy of the image.
    ImageBuffer(const Image<T>& image, const AttributesContainer& globalAttributes);
    //! The image itself, shared with the caller.
    ImageBuffer(const std::shared_ptr<Image<T>>& image, const AttributesContainer& globalAttributes);
    ImageBuffer(Image<T>&& image, const AttributesContainer& globalAttributes);
    ImageBuffer(std::vector<Image<T>>&& images, const AttributesContainer& globalAttributes);
    //! The images themselves; entries are taken in order, so at a null entry those before
    //! it have been taken (and are destroyed with the unfinished buffer).
    ImageBuffer(std::vector<std::unique_ptr<Image<T>>>&& images, const AttributesContainer& globalAttributes);
    ImageBuffer(std::vector<std::unique_ptr<Image<T>>>&& images, std::unique_ptr<Attributes> globalAttributes);

    ~ImageBuffer() override;

    //! The default-constructed buffer under shared ownership.
    static SPtr CreateEmptyImageBuffer();

    // Assignment. An owning target (every frame owns its memory, or no frame) takes new
    // frames; a view keeps its frames and receives the values in its memory, after every
    // frame has been checked: RTE::VerificationFailed "Buffers have different number of
    // frames", or the volume's message for a frame over outside memory of another size,
    // with nothing changed. The global attributes are written into the existing store.
    ImageBuffer& operator=(const ImageBuffer& other);
    ImageBuffer& operator=(ImageBuffer&& other);
    ImageBuffer& DeepCopyFrom(const ImageBuffer& other) { return *this = other; }
    ImageBuffer& MoveFrom(ImageBuffer&& other) { return *this = std::move(other); }
    bool HasOwnerShip() const;

    //! Appends a deep copy. RTE::VerificationFailed "Volumes in the resulting buffer would
    //! have different sizes" when frame 0 has another width, height or depth.
    void AppendImageVolume(const ImageVolume<T>& volume);
    //! Appends a frame that takes the volume's z-planes over, after the same check.
    void AppendImageVolume(ImageVolume<T>&& volume);
    //! Appends a deep copy without comparing sizes.
    void _appendImageVolumeDontCheckSize(const ImageVolume<T>& volume);

    // ImageBufferVariant
    std::unique_ptr<Variant> createCopy() const override;
    BufferApi::E_DataType GetDataType() const override { return BufferApi::GetDataType<T>(); }
    const Attributes& GetGlobalAttributes() const override { return *m_globalAttributes; }
    Attributes& GetGlobalAttributes() override { return *m_globalAttributes; }
    void SetGlobalAttributes(const Attributes& attributes) override;
    const ImageVolume<T>& getFrame(unsigned int index) const override;
    ImageVolume<T>& getFrame(unsigned int index) override;
    std::shared_ptr<const ImageVolumeVariant> getFrameConstSPtr(unsigned int index) const override;
    std::shared_ptr<ImageVolumeVariant> getFrameSPtr(unsigned int index) override;
    unsigned int getFrameCount() const override { return static_cast<unsigned int>(m_imageVolumes.size()); }
    bool AllVolumesHaveSameSize() const override;
    bool HasMatchingFrameSizes(const ImageBufferVariant& other) const override;
    void AddScalarField(const QString& name, const Hn::LinearScale& scale) override;
    std::unique_ptr<ImageBufferVariant> CreateCopy() const override;
    void Assign(const ImageBufferVariant& other) override;

    // Frames as the typed volumes; an index at or beyond the frame count ends the process.
    std::shared_ptr<const ImageVolume<T>> getFrameTConstSPtr(unsigned int index) const;
    std::shared_ptr<ImageVolume<T>> getFrameTSPtr(unsigned int index);
    std::shared_ptr<ImageVolume<T>> operator[](std::size_t index);
    std::shared_ptr<ImageVolume<T>> operator[](std::size_t index) const;
    std::size_t size() const { return m_imageVolumes.size(); }
    bool empty() const { return m_imageVolumes.empty(); }
    iterator begin() { return m_imageVolumes.begin(); }
    iterator end() { return m_imageVolumes.end(); }
    const_iterator begin() const { return m_imageVolumes.begin(); }
    const_iterator end() const { return m_imageVolumes.end(); }

    // Every frame by the volume's operator of the same name (the rules of the pixel type).
    ImageBuffer& operator*=(double factor);
    ImageBuffer& operator/=(double divisor);
    ImageBuffer operator*(double factor) const;
    ImageBuffer operator/(double divisor) const;
    //! Every pixel of every frame set to the value; masks unchanged.
    ImageBuffer& operator=(T value);

private:
    //! The frame at the index, which must be below the frame count.
    const std::shared_ptr<ImageVolume<T>>& frameAt(unsigned int index, const char* operation) const;
    //! RTE::VerificationFailed "Volumes in the resulting buffer would have different sizes"
    //! unless the buffer is empty or frame 0 has the volume's size.
    void CheckAppendableSize(const ImageVolume<T>& volume) const;
    //! Replaces an empty handed-over store by a new empty container.
    void EnsureGlobalStore();

    Frames m_imageVolumes;
    std::unique_ptr<Attributes> m_globalAttributes;
};

//! Calls `visitor` with the buffer seen as the ImageBuffer<T> of its pixel type (const like
//! the argument), followed by the further arguments, and returns its result. A type code
//! that is no pixel type throws RTE::Exception "Unsupported image type".
template <typename Visitor, typename Buffer, typename... Args>
requires std::is_base_of_v<ImageBufferVariant, std::remove_const_t<Buffer>>
decltype(auto) visitImageBuffer(Visitor&& visitor, Buffer& buffer, Args&&... args)
{
    constexpr bool isConst = std::is_const_v<Buffer>;
    std::conditional_t<isConst, const ImageBufferVariant, ImageBufferVariant>& base = buffer;
    return Private::visitElementType(
        base.GetDataType(),
        [&]<typename T>() -> decltype(auto) {
            using Typed = std::conditional_t<isConst, const ImageBuffer<T>, ImageBuffer<T>>;
            return visitor(static_cast<Typed&>(base), std::forward<Args>(args)...);
        },
        [] { ThrowUnsupportedImageType(); });
}

//! A buffer of pixel type T with the content of a buffer of any pixel type: a plain deep
//! copy for T itself, a conversion otherwise. (V is ImageBufferVariant; it is not deduced,
//! so that any buffer converts to it.)
template <typename T, typename V = ImageBufferVariant>
WEXBASE_EXPORT ImageBuffer<T> CreateImageBufferCopyOfType(const std::type_identity_t<V>& buffer);

//! A new buffer of the model's pixel type with `frameCount` frames of the size; nothing
//! else of the model is read.
WEXBASE_EXPORT std::unique_ptr<ImageBufferVariant> CreateImageBufferOfOtherType(const ImageBufferVariant& model,
                                                                                unsigned int width, unsigned int height,
                                                                                unsigned int depth,
                                                                                unsigned int frameCount, bool allValid);
//! A copy of `source` in the pixel type of `model`.
WEXBASE_EXPORT std::unique_ptr<ImageBufferVariant> CreateImageBufferCopyOfOtherType(const ImageBufferVariant& source,
                                                                                    const ImageBufferVariant& model);

//! Gives `target` the content of `source`, converted into the target's pixel type: the
//! same-type copy assignment, or a converted temporary that is move-assigned. The whole
//! conversion happens before the target is touched.
WEXBASE_EXPORT void Assign(const ImageBufferVariant& source, ImageBufferVariant& target);
template <typename U>
WEXBASE_EXPORT void AssignT(const ImageBuffer<U>& source, ImageBufferVariant& target);

#define WEX_DECLARE_IMAGE_BUFFER(T)                                                                                    \
    extern template class ImageBuffer<T>;                                                                              \
    extern template ImageBuffer<T> CreateImageBufferCopyOfType<T, ImageBufferVariant>(const ImageBufferVariant&);      \
    extern template void AssignT<T>(const ImageBuffer<T>&, ImageBufferVariant&);
WEX_DECLARE_IMAGE_BUFFER(unsigned char)
WEX_DECLARE_IMAGE_BUFFER(unsigned short)
WEX_DECLARE_IMAGE_BUFFER(unsigned int)
WEX_DECLARE_IMAGE_BUFFER(int)
WEX_DECLARE_IMAGE_BUFFER(float)
WEX_DECLARE_IMAGE_BUFFER(double)
#undef WEX_DECLARE_IMAGE_BUFFER
} // namespace DataObjects
