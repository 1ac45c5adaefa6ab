// Image buffers: construction from sizes, volumes and images and what each takes from the
// caller; copies and moves; the global and per-frame attributes; assignment into owning
// buffers and into views on outside memory; appending; frame access and arithmetic.

#include "Core/DataObjects/ImageBuffer.h"

#include "Core/Common/Exception.h"
#include "Core/Common/ThrownMessage.h"
#include "Core/DataObjects/AttributesContainer.h"
#include "Core/DataObjects/ScalarField.h"
#include "Core/DataObjects/ScalarFields.h"
#include "Utils/LinearScale.h"

#include "ImageBufferTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using namespace DataObjects;
using TestSupport::dims;
using TestSupport::isNumbered;
using TestSupport::numberedBuffer;
using TestSupport::thrownMessage;
using TestSupport::View;
using Size3 = Math::Size3T<unsigned int>;
using Dims = std::array<unsigned int, 3>;

namespace
{
// The container holds exactly one attribute, so a test can tell by name and by count whose
// attributes ended up where.
AttributesContainer store(const char* name, int value)
{
    AttributesContainer attributes;
    attributes.setValue(name, value);
    return attributes;
}

// The fill value doubles as a tag: a test reads one pixel and knows which volume it is looking at.
std::unique_ptr<ImageVolume<int>> ownedVolume(int value)
{
    return std::make_unique<ImageVolume<int>>(Size3(2, 2, 1), value, true);
}

// One row of the refusal table. The constructor call is wrapped in a callable, so it throws inside
// the test body, where it is caught, and not while the table itself is being built.
struct Refusal
{
    const char* name;
    std::function<void()> construct;
    const char* message;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of Refusal. Without it a failing row would be printed as raw bytes.
void PrintTo(const Refusal& refusal, std::ostream* os)
{
    *os << refusal.name;
}

// Needs no state of its own; it only carries the row to the test through GetParam().
class ImageBufferRefusal : public testing::TestWithParam<Refusal>
{
};
} // namespace

TEST_P(ImageBufferRefusal, ThrowsVerificationFailed)
{
    // The whole text is compared, so a row also fails if the constructor refuses its input with
    // the message of a different check.
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>(GetParam().construct), QString(GetParam().message));
}

// Covers each way to hand over nothing or a null entry. NoFramesOfNoPixels has zero depth as well
// as zero frames and still expects the empty-list message, so the frame count is judged before the
// depth. A null shared image is reported as a missing z-plane, while a null shared volume has a
// message of its own. The last argument turns the row's name into the test name, so names must be
// unique and may not contain spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(
    Constructors, ImageBufferRefusal,
    testing::Values(
        Refusal{"NoFrames", [] { ImageBuffer<int>(Size3(4, 5, 2), 0, true); }, "Image volume list is empty"},
        Refusal{"NoFramesOfNoPixels", [] { ImageBuffer<int>(0, 0, 0, 0, 7, true); }, "Image volume list is empty"},
        Refusal{"DepthZero", [] { ImageBuffer<int>(4, 5, 0, 3, true); }, "ImageVolume must have at least one z-plane"},
        Refusal{"NoMovedVolumes", [] { ImageBuffer<int>(std::vector<ImageVolume<int>>(), AttributesContainer()); },
                "Image volume list is empty"},
        Refusal{"NoOwnedVolumes",
                [] { ImageBuffer<int>(std::vector<std::unique_ptr<ImageVolume<int>>>(), AttributesContainer()); },
                "Image volume list is empty"},
        Refusal{"NoOwnedVolumesWithStore",
                [] {
                    // Takes the global store as a unique_ptr instead of by value. That is a
                    // separate constructor, so it gets a row next to the one above.
                    ImageBuffer<int>(std::vector<std::unique_ptr<ImageVolume<int>>>(),
                                     std::make_unique<AttributesContainer>());
                },
                "Image volume list is empty"},
        Refusal{"NoSharedVolumes",
                [] { ImageBuffer<int>(std::vector<std::shared_ptr<ImageVolume<int>>>(), AttributesContainer()); },
                "Image volume list is empty"},
        Refusal{
            "NullSharedVolume",
            [] { ImageBuffer<int>(std::vector<std::shared_ptr<ImageVolume<int>>>{nullptr}, AttributesContainer()); },
            "Given image volume pointer is null!"},
        Refusal{"NoMovedImages", [] { ImageBuffer<int>(std::vector<Image<int>>(), AttributesContainer()); },
                "Image volume list is empty"},
        Refusal{"NoOwnedImages",
                [] { ImageBuffer<int>(std::vector<std::unique_ptr<Image<int>>>(), AttributesContainer()); },
                "Image volume list is empty"},
        Refusal{"NoOwnedImagesWithStore",
                [] { ImageBuffer<int>(std::vector<std::unique_ptr<Image<int>>>(), std::unique_ptr<Attributes>()); },
                "Image volume list is empty"},
        Refusal{"NullSharedImage", [] { ImageBuffer<int>(Image<int>::SPtr(), AttributesContainer()); },
                "ImageVolume must have at least one z-plane"}),
    [](const testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

// Puts the null in the middle of the list: entry 0 shows that nothing before it was taken, entry 2
// that nothing after it was.
TEST(ImageBuffer, NullVolumeEntriesAreRefusedBeforeAnyIsTaken)
{
    // Runs once for each form of the global store argument, since both constructors have to check
    // the list before they take from it.
    for (const bool withStore : {false, true})
    {
        // Rebuilt in each pass, so the second constructor starts from a full list whatever the
        // first one did.
        std::vector<std::unique_ptr<ImageVolume<int>>> volumes;
        volumes.push_back(ownedVolume(1));
        volumes.push_back(nullptr);
        volumes.push_back(ownedVolume(3));
        // Remembered so that the check below can tell the original object from a replacement with
        // equal contents.
        ImageVolume<int>* first = volumes[0].get();
        // std::move is only a cast here; the vector changes only if the constructor really takes
        // something out of it. That makes it valid to inspect the vector after the throw.
        const auto message = thrownMessage<RTE::VerificationFailed>([&] {
            if (withStore)
                ImageBuffer<int>(std::move(volumes), std::make_unique<AttributesContainer>());
            else
                ImageBuffer<int>(std::move(volumes), AttributesContainer());
        });
        EXPECT_EQ(message, QString("Given image volume pointer is null!"));
        // The caller still owns every volume it handed in.
        ASSERT_EQ(volumes.size(), 3u);
        EXPECT_EQ(volumes[0].get(), first);
        ASSERT_NE(volumes[2], nullptr);
        // Reading the fill value proves that the volume still has its plane and pixels, not just
        // that the pointer is set.
        EXPECT_EQ(volumes[2]->getPlaneSPtrT(0)->GetPixel(0, 0), 3);
    }
}

// Images behave differently from volumes: they are taken one at a time, so a null is noticed only
// when its turn comes. Callers can't count on getting their whole list back after this failure.
TEST(ImageBuffer, NullImageEntryFailsAfterTheEntriesBeforeIt)
{
    // The null sits between two valid images, filled with 1 and 3, to separate what was taken
    // before the failure from what was never reached.
    std::vector<std::unique_ptr<Image<int>>> images;
    images.push_back(std::make_unique<Image<int>>(2, 2, 1, true));
    images.push_back(nullptr);
    images.push_back(std::make_unique<Image<int>>(2, 2, 3, true));
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>(
                  [&] { ImageBuffer<int>(std::move(images), std::unique_ptr<Attributes>()); }),
              QString("ImageVolume must have at least one z-plane"));
    ASSERT_EQ(images.size(), 3u);
    // This image had already been taken when the null was met, so the caller no longer holds it.
    EXPECT_EQ(images[0], nullptr);
    ASSERT_NE(images[2], nullptr);
    // The entry behind the null was not reached and still has its fill value of 3.
    EXPECT_EQ(images[2]->GetPixel(1, 1), 3);
}

TEST(ImageBuffer, FromSizesEveryFrameIsItsOwnVolume)
{
    // Width 4, height 5 and depth 2 for each of three frames, with every pixel set to 9.
    ImageBuffer<unsigned short> buffer(4, 5, 2, 3, 9, true);
    ASSERT_EQ(buffer.getFrameCount(), 3u);
    for (unsigned int f = 0; f < 3; ++f)
    {
        EXPECT_EQ(dims(buffer.getFrame(f).GetSize()), (Dims{4, 5, 2}));
        // Plane 1, column 3, row 4 is the far corner of a 4 x 5 x 2 volume, so a fill that stopped
        // short would show here.
        EXPECT_EQ(buffer.getFrame(f).getPlaneSPtrT(1)->GetPixel(3, 4), 9);
        EXPECT_TRUE(buffer.getFrame(f).IsMaskValid(3, 4, 1));
    }
    // Frame 0 is changed in its pixels, its attributes and its scale. The checks that follow look
    // at the other frames, where a change would mean that frames share one of the three.
    buffer.getFrame(0).SetVoxel(0, 0, 0, 1);
    buffer.getFrame(0).GetAttributes().setValue("Name", 1);
    buffer.getFrame(0).SetScaleX(Hn::LinearScale(2.0, 0.0, "mm", "x"));
    EXPECT_EQ(buffer.getFrame(1).GetVoxel(0, 0, 0), 9);
    EXPECT_FALSE(buffer.getFrame(1).GetAttributes().contains("Name"));
    // The untouched frame still has the factor 1.0 it was created with, not the 2.0 given to frame
    // 0.
    EXPECT_EQ(buffer.getFrame(2).GetScaleX().getFactor(), 1.0);
    EXPECT_TRUE(buffer.GetGlobalAttributes().isEmpty());
    EXPECT_TRUE(buffer.HasOwnerShip());
}

// Compares three ways of passing volumes by what is left with the caller: null pointers, volumes
// without planes, or full shared access. In each case the frames hold the caller's data itself and
// no copy of it.
TEST(ImageBuffer, FromVolumeListsWhatTheCallerKeeps)
{
    // Exclusively owned volumes: the entries are taken over and left null.
    std::vector<std::unique_ptr<ImageVolume<int>>> owned;
    // The addresses are noted before the move, because afterwards the entries are null and can't
    // identify the volumes any more.
    std::vector<ImageVolume<int>*> objects;
    for (int i = 0; i < 3; ++i)
    {
        owned.push_back(ownedVolume(i));
        objects.push_back(owned.back().get());
    }
    const ImageBuffer<int> fromOwned(std::move(owned), store("Global", 1));
    // Only the pointers are emptied; the caller's vector keeps its length, so it can still be
    // indexed below.
    ASSERT_EQ(owned.size(), 3u);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(owned[i], nullptr);
        EXPECT_EQ(&fromOwned.getFrame(i), objects[i]);
    }
    EXPECT_EQ(fromOwned.GetGlobalAttributes().attributeValue("Global").value<int>(), 1);

    // Volumes moved in: the caller's volumes are left without planes, the frames hold them.
    std::vector<ImageVolume<int>> moved;
    // The two volumes differ in size, which the list constructor accepts; it doesn't demand equal
    // frames.
    moved.emplace_back(Size3(2, 2, 2), 5, true);
    moved.emplace_back(Size3(3, 1, 1), 6, true);
    // Holding on to the plane makes it possible to show below that the frame contains this very
    // plane.
    const auto plane = moved[1].getPlaneSPtrT(0);
    const ImageBuffer<int> fromMoved(std::move(moved), AttributesContainer());
    ASSERT_EQ(moved.size(), 2u);
    // size() of a volume is its number of planes, so 0 means that the two planes of this volume
    // have gone over to the buffer.
    EXPECT_EQ(moved[0].size(), 0u);
    EXPECT_EQ(moved[1].size(), 0u);
    EXPECT_EQ(fromMoved.getFrame(1).getPlaneSPtrT(0), plane);
    EXPECT_EQ(dims(fromMoved.getFrame(0).GetSize()), (Dims{2, 2, 2}));

    // Shared volumes: a pixel written through the caller's pointer is the buffer's.
    const std::vector<std::shared_ptr<ImageVolume<int>>> shared = {
        std::make_shared<ImageVolume<int>>(Size3(2, 2, 1), 0, true)};
    // The list is const and its pointers are shared, so the caller's volume and frame 0 are one
    // object from here on.
    const ImageBuffer<int> fromShared(shared, AttributesContainer());
    // Written after the buffer was built, so a buffer that had copied the volume would still read
    // 0.
    shared[0]->SetVoxel(1, 1, 0, 42);
    EXPECT_EQ(fromShared.getFrame(0).GetVoxel(1, 1, 0), 42);
}

TEST(ImageBuffer, HandedOverGlobalStore)
{
    auto handed = std::make_unique<AttributesContainer>(store("Global", 2));
    // Noted before the unique_ptr is moved away. The check below then shows that the buffer adopts
    // this very object and doesn't copy its attributes into another one.
    const Attributes* object = handed.get();
    std::vector<std::unique_ptr<ImageVolume<int>>> volumes;
    volumes.push_back(ownedVolume(0));
    const ImageBuffer<int> withStore(std::move(volumes), std::move(handed));
    EXPECT_EQ(&withStore.GetGlobalAttributes(), object);

    // A null store becomes an empty in-memory container, in every form that takes one.
    const ImageBuffer<int> fromVolume(ImageVolume<int>(Size3(1, 1, 1), 0, true), std::unique_ptr<Attributes>());
    std::vector<std::unique_ptr<Image<int>>> images;
    images.push_back(std::make_unique<Image<int>>(1, 1, 0, true));
    const ImageBuffer<int> fromImages(std::move(images), std::unique_ptr<Attributes>());
    for (const ImageBuffer<int>* buffer : {&fromVolume, &fromImages})
    {
        // The pointer form of dynamic_cast gives null on a mismatch, so a store of another
        // concrete type fails the check instead of throwing.
        EXPECT_NE(dynamic_cast<const AttributesContainer*>(&buffer->GetGlobalAttributes()), nullptr);
        EXPECT_TRUE(buffer->GetGlobalAttributes().isEmpty());
    }
}

TEST(ImageBuffer, FromImagesEveryImageIsAFrameOfDepthOne)
{
    // Six values for images of 3 x 2. The vector is declared before all images and buffers that
    // wrap it, so it is destroyed after them.
    std::vector<int> memory(6, 4);
    // Makes a new image over the same memory on every call. Such an image doesn't own its pixels,
    // and a write through one shows in all the others.
    const auto borrowing = [&memory] { return Image<int>(memory.data(), 3, 2, false, true); };
    const AttributesContainer globals = store("Global", 1);

    // The single-image forms: copy, shared and moved; each frame's attributes are its image's.
    Image<int> copied = borrowing();
    // Set under a different name than the global attribute, so the checks below can see that
    // neither kind leaks into the other.
    copied.GetAttributes().setValue("Frame", 1);
    const ImageBuffer<int> fromCopy(copied, globals);
    auto shared = std::make_shared<Image<int>>(borrowing());
    const ImageBuffer<int> fromShared(shared, globals);
    const ImageBuffer<int> fromMoved(borrowing(), globals);
    for (const ImageBuffer<int>* buffer : {&fromCopy, &fromShared, &fromMoved})
    {
        ASSERT_EQ(buffer->getFrameCount(), 1u);
        EXPECT_EQ(dims(buffer->getFrame(0).GetSize()), (Dims{3, 2, 1}));
        // Exactly the one attribute from the given globals: those of the image are not merged in.
        EXPECT_EQ(buffer->GetGlobalAttributes().toStdVector().size(), 1u);
    }
    EXPECT_TRUE(fromCopy.getFrame(0).GetAttributes().contains("Frame"));
    EXPECT_FALSE(fromCopy.getFrame(0).GetAttributes().contains("Global"));
    EXPECT_FALSE(fromCopy.GetGlobalAttributes().contains("Frame"));
    // Only the copy owns its pixels; the others still wrap the memory.
    EXPECT_TRUE(fromCopy.HasOwnerShip());
    // Sharing or moving an image passes on its borrowed pixels, so `memory` must outlive these two
    // buffers.
    EXPECT_FALSE(fromShared.HasOwnerShip());
    EXPECT_FALSE(fromMoved.HasOwnerShip());
    // The caller's image object itself serves as plane 0 of the frame.
    EXPECT_EQ(fromShared.getFrame(0).getPlaneSPtrT(0), shared);
    const_cast<ImageBuffer<int>&>(fromShared).getFrame(0).SetVoxel(0, 0, 0, 8);
    // The write went through the buffer, and the caller's image sees it because both are the same
    // plane.
    EXPECT_EQ(shared->GetPixel(0, 0), 8);
    // Uses pixel (1, 0) because (0, 0) of the shared memory was just set to 8, which `copied` sees
    // too. The 4 that `copied` still reads at (1, 0) shows that the copy writes to pixels of its
    // own.
    const_cast<ImageBuffer<int>&>(fromCopy).getFrame(0).SetVoxel(1, 0, 0, 9);
    EXPECT_EQ(copied.GetPixel(1, 0), 4);

    // The list forms: one frame per image, in order, of any size.
    std::vector<Image<int>> moved;
    // Sizes 2 x 2, 3 x 2 and 4 x 1, with only the middle image borrowing its pixels.
    moved.emplace_back(2, 2, 1, true);
    moved.emplace_back(borrowing());
    moved.emplace_back(4, 1, 3, true);
    const ImageBuffer<int> fromList(std::move(moved), globals);
    ASSERT_EQ(moved.size(), 3u);
    ASSERT_EQ(fromList.getFrameCount(), 3u);
    EXPECT_EQ(dims(fromList.getFrame(2).GetSize()), (Dims{4, 1, 1}));
    // Column 3 exists only in the 4 x 1 image and 3 is its fill value, so this confirms that the
    // order of the list was kept.
    EXPECT_EQ(fromList.getFrame(2).GetVoxel(3, 0, 0), 3);
    EXPECT_FALSE(fromList.AllVolumesHaveSameSize());
    // One borrowed frame among owning ones is enough for the buffer as a whole to count as not
    // owning.
    EXPECT_FALSE(fromList.HasOwnerShip());

    std::vector<std::unique_ptr<Image<int>>> owned;
    for (int i = 0; i < 3; ++i)
        owned.push_back(std::make_unique<Image<int>>(2, 1, i, true));
    // Taken before the list is handed over, to show below that the image becomes the plane without
    // being copied.
    const Image<int>* second = owned[1].get();
    const ImageBuffer<int> fromOwned(std::move(owned), globals);
    ASSERT_EQ(owned.size(), 3u);
    for (const auto& entry : owned)
        EXPECT_EQ(entry, nullptr);
    EXPECT_EQ(fromOwned.getFrame(1).getPlaneSPtrT(0).get(), second);
    EXPECT_TRUE(fromOwned.AllVolumesHaveSameSize());
}

TEST(ImageBuffer, CopyOfAViewOwnsItsMemoryAndAStoreOfItsOwn)
{
    // The view supplies the pixel memory and a buffer of two 2 x 2 x 1 frames that wraps it.
    // Copying that buffer must end the dependence on this memory.
    View<float> view({Size3(2, 2, 1), Size3(2, 2, 1)});
    view.buffer.getFrame(1).SetVoxel(1, 1, 0, 5.0f);
    view.buffer.GetGlobalAttributes().setValue("Global", 1);
    ImageBuffer<float> copy(view.buffer);
    EXPECT_TRUE(copy.HasOwnerShip());
    EXPECT_FALSE(view.buffer.HasOwnerShip());
    EXPECT_EQ(copy.getFrame(1).GetVoxel(1, 1, 0), 5.0f);
    EXPECT_NE(&copy.getFrame(0), &view.buffer.getFrame(0));
    // Pixel and attribute are both changed in the copy; the view must keep its 5.0 and its 1.
    copy.getFrame(1).SetVoxel(1, 1, 0, 6.0f);
    copy.GetGlobalAttributes().setValue("Global", 2);
    // Reads the outside memory directly, by frame, plane, column and row, and so doesn't rely on
    // the buffer's own access.
    EXPECT_EQ(view.pixel(1, 0, 1, 1), 5.0f);
    EXPECT_EQ(view.buffer.GetGlobalAttributes().attributeValue("Global").value<int>(), 1);

    // Copying a buffer without frames is allowed, although constructing one from an empty list is
    // refused.
    const ImageBuffer<float> empty;
    const ImageBuffer<float> emptyCopy(empty);
    EXPECT_TRUE(emptyCopy.empty());
}

TEST(ImageBuffer, MovedFromBufferIsAnOrdinaryEmptyBuffer)
{
    ImageBuffer<int> source = numberedBuffer<int>(2, 2, 2, 1);
    source.GetGlobalAttributes().setValue("Global", 1);
    // Frame and store addresses are noted so that the move can be shown to hand over the objects
    // themselves.
    const ImageVolume<int>* frame = &source.getFrame(1);
    const Attributes* globals = &source.GetGlobalAttributes();
    ImageBuffer<int> target(std::move(source));
    EXPECT_EQ(&target.getFrame(1), frame);
    EXPECT_EQ(&target.GetGlobalAttributes(), globals);

    // Every operation on the source is that of an empty buffer with an empty store.
    EXPECT_EQ(source.getFrameCount(), 0u);
    EXPECT_TRUE(source.GetGlobalAttributes().isEmpty());
    // The source must have received a new store. Had it kept a reference to the old one, changes
    // to either buffer's globals would show in both.
    EXPECT_NE(&source.GetGlobalAttributes(), globals);
    const GlobalAndFrameAttributes all = source.getAllAttributes();
    EXPECT_TRUE(all.globalAttributes.isEmpty());
    EXPECT_TRUE(all.frameAttributes.empty());
    EXPECT_TRUE(source.CreateCopy()->GetGlobalAttributes().isEmpty());
    source.SetGlobalAttributes(store("Later", 1));
    EXPECT_TRUE(source.GetGlobalAttributes().contains("Later"));
    // Refills the emptied buffer by copy. This shows that it can be used again as a normal
    // assignment target and that `target` keeps its frames.
    source = target;
    EXPECT_EQ(source.getFrameCount(), 2u);
    EXPECT_TRUE(isNumbered(source));
}

TEST(ImageBuffer, AllAttributesRoundTrip)
{
    ImageBuffer<unsigned char> buffer(2, 2, 2, 3, true);
    buffer.GetGlobalAttributes().setValue("Global", 1);
    for (unsigned int f = 0; f < 3; ++f)
    {
        buffer.getFrame(f).GetAttributes().setValue("Frame", int(f));
        // Gives the frames the factors 1.0, 2.0 and 3.0, so a mixed-up frame order would be
        // visible.
        buffer.getFrame(f).SetScaleX(Hn::LinearScale(f + 1.0, 0.5, "mm", "x"));
    }
    GlobalAndFrameAttributes all = buffer.getAllAttributes();
    ASSERT_EQ(all.frameAttributes.size(), 3u);
    ASSERT_EQ(all.frameScalesX.size(), 3u);
    // The record has one entry per frame for each scale list, just as for the attributes.
    ASSERT_EQ(all.frameScalesI.size(), 3u);
    EXPECT_EQ(all.frameScalesX[2].getFactor(), 3.0);
    EXPECT_EQ(all.frameAttributes[1].attributeValue("Frame").value<int>(), 1);
    // The identifier names the common base, whatever the pixel type; it can't be used to tell
    // buffers of different types apart.
    EXPECT_EQ(buffer.getTypeIdentifier(), QString("ImageBufferVariant"));

    // A snapshot: later changes on either side don't reach the other.
    buffer.GetGlobalAttributes().setValue("Global", 5);
    EXPECT_EQ(all.globalAttributes.attributeValue("Global").value<int>(), 1);

    // Written back: global and frame attributes replaced, scales left as they are.
    all.frameAttributes[2] = store("Other", 7);
    // Changed only to show that it has no effect: frame 0 still has the factor 1.0 after the
    // record is written back, not 9.0.
    all.frameScalesX[0] = Hn::LinearScale(9.0, 0.0, "m", "x");
    buffer.setAllAttributes(all);
    EXPECT_EQ(buffer.GetGlobalAttributes().attributeValue("Global").value<int>(), 1);
    // Frame 2 had \"Frame\" before. It is gone because the frame's attributes are replaced as a
    // whole and not merged.
    EXPECT_FALSE(buffer.getFrame(2).GetAttributes().contains("Frame"));
    EXPECT_EQ(buffer.getFrame(2).GetAttributes().attributeValue("Other").value<int>(), 7);
    EXPECT_EQ(buffer.getFrame(0).GetScaleX().getFactor(), 1.0);
    // Writing a buffer's own snapshot back must change nothing, so frame 1 still has its value 1.
    buffer.setAllAttributes(buffer.getAllAttributes());
    EXPECT_EQ(buffer.getFrame(1).GetAttributes().attributeValue("Frame").value<int>(), 1);
}

// The frame count is compared before anything is written. If the globals were written first, a
// refusal would leave new globals beside old frame attributes.
TEST(ImageBuffer, RefusedAttributeRecordChangesNothing)
{
    ImageBuffer<int> buffer(1, 1, 1, 3, true);
    buffer.GetGlobalAttributes().setValue("Global", 1);
    buffer.getFrame(0).GetAttributes().setValue("Frame", 1);
    GlobalAndFrameAttributes record;
    record.globalAttributes = store("Replaced", 2);
    // Two entries for three frames. Even the frames that do have an entry must stay untouched.
    record.frameAttributes = {store("A", 1), store("B", 2)};
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { buffer.setAllAttributes(record); }),
              QString("Mismatch between frame count and frame attributes count"));
    EXPECT_TRUE(buffer.GetGlobalAttributes().contains("Global"));
    EXPECT_FALSE(buffer.GetGlobalAttributes().contains("Replaced"));
    EXPECT_TRUE(buffer.getFrame(0).GetAttributes().contains("Frame"));
}

TEST(ImageBuffer, CopyAssignmentIntoOwningBufferReplacesTheFrames)
{
    // Five frames of 3 x 3 x 1 receive three frames of 2 x 2 x 2. An owning buffer may change both
    // its frame count and its frame size in an assignment.
    ImageBuffer<int> target = numberedBuffer<int>(5, 3, 3, 1);
    target.GetGlobalAttributes().setValue("Old", 1);
    // Keeps the old frame 0 alive past the assignment. Its address therefore can't be reused by a
    // new frame, which makes the address comparison below meaningful, and its size can still be
    // read.
    const auto kept = target.getFrameSPtr(0);
    const Attributes* globals = &target.GetGlobalAttributes();
    ImageBuffer<int> source = numberedBuffer<int>(3, 2, 2, 2);
    source.GetGlobalAttributes().setValue("New", 2);
    target = source;
    ASSERT_EQ(target.getFrameCount(), 3u);
    EXPECT_TRUE(isNumbered(target));
    EXPECT_NE(&target.getFrame(0), kept.get());
    EXPECT_NE(&target.getFrame(0), &source.getFrame(0));
    // Someone who holds an old frame keeps it unchanged: the assignment put new frames in its
    // place and didn't resize this one.
    EXPECT_EQ(dims(kept->GetSize()), (Dims{3, 3, 1}));
    // The attributes are written into the store the buffer already had.
    EXPECT_EQ(&target.GetGlobalAttributes(), globals);
    EXPECT_FALSE(globals->contains("Old"));
    EXPECT_EQ(globals->attributeValue("New").value<int>(), 2);

    // The right side is a temporary, so this is a move assignment. An empty source clears the
    // frames and the attributes of an owning target.
    target = ImageBuffer<int>();
    EXPECT_EQ(target.getFrameCount(), 0u);
    EXPECT_TRUE(target.GetGlobalAttributes().isEmpty());
}

TEST(ImageBuffer, CopyAssignmentIntoAViewWritesThroughItsMemory)
{
    View<unsigned short> view({Size3(2, 2, 2), Size3(2, 2, 2)});
    // The reference is taken before the assignment and read after it, so the store object has to
    // survive while its contents change.
    const Attributes& globals = view.buffer.GetGlobalAttributes();
    const ImageVolume<unsigned short>* frame = &view.buffer.getFrame(1);
    ImageBuffer<unsigned short> source = numberedBuffer<unsigned short>(2, 2, 2, 2);
    source.GetGlobalAttributes().setValue("Global", 3);
    view.buffer = source;
    // The frame objects of a view stay in place; only pixel values are copied into them.
    EXPECT_EQ(&view.buffer.getFrame(1), frame);
    // Checks the last pixel of the last plane and, below, the very first one, both directly in the
    // outside memory.
    EXPECT_EQ(view.pixel(1, 1, 1, 1), TestSupport::numberAt<unsigned short>(1, 1, 1, 1));
    EXPECT_EQ(view.pixel(0, 0, 0, 0), TestSupport::numberAt<unsigned short>(0, 0, 0, 0));
    // A reference taken before the assignment still reaches the global attributes.
    EXPECT_EQ(globals.attributeValue("Global").value<int>(), 3);
    EXPECT_EQ(&view.buffer.GetGlobalAttributes(), &globals);
}

namespace
{
// One refused assignment into the view: the frame sizes of the source, copy or move, and the
// message expected.
struct ViewAssignment
{
    const char* name;
    std::vector<Size3> sourceFrames;
    // Both kinds of assignment need rows, because they word a size mismatch differently.
    bool move;
    const char* message;
};

// Lets GoogleTest print the row's name when a case fails, in place of the bytes of the struct.
void PrintTo(const ViewAssignment& c, std::ostream* os)
{
    *os << c.name;
}

// Carries the row only; the view and the source are built anew in the test body.
class ImageBufferViewAssignment : public testing::TestWithParam<ViewAssignment>
{
};
} // namespace

// A view of frames 2 × 2 × 2 and 3 × 2 × 1: every frame is checked before the first is
// written, so a refused assignment leaves target and source as they were.
TEST_P(ImageBufferViewAssignment, RefusedBeforeAnyFrameIsWritten)
{
    // The memory behind the view starts out as zeros, and the pixel check further down relies on
    // that.
    View<int> view({Size3(2, 2, 2), Size3(3, 2, 1)});
    view.buffer.GetGlobalAttributes().setValue("Global", 1);
    ImageBuffer<int> source;
    // The frames may differ in size, which the checked append would refuse. They are filled with 7
    // so that any pixel written into the zeroed view stands out.
    for (const Size3& size : GetParam().sourceFrames)
        source._appendImageVolumeDontCheckSize(ImageVolume<int>(size, 7, true));
    source.GetGlobalAttributes().setValue("Source", 1);
    const auto message = thrownMessage<RTE::VerificationFailed>([&] {
        if (GetParam().move)
            view.buffer = std::move(source);
        else
            view.buffer = source;
    });
    EXPECT_EQ(message, QString(GetParam().message));
    // Walks the outside memory itself, frame by frame and plane by plane, so a write is found
    // wherever it landed.
    for (const auto& frame : view.pixels)
        for (const auto& plane : frame)
            for (int pixel : plane)
                ASSERT_EQ(pixel, 0);
    EXPECT_TRUE(view.buffer.GetGlobalAttributes().contains("Global"));
    EXPECT_FALSE(view.buffer.GetGlobalAttributes().contains("Source"));
    // Holds for the move rows too: a refused move takes no frame out of the source.
    EXPECT_EQ(source.getFrameCount(), GetParam().sourceFrames.size());
    for (const auto& frame : source)
        EXPECT_EQ(frame->size(), frame->GetDepth());
    // The CopyNoFrames row has no frame to read from.
    if (!source.empty())
    {
        EXPECT_EQ(source.getFrame(0).GetVoxel(0, 0, 0), 7);
    }
}

// In the rows about size, the first frame fits and only the second doesn't. An assignment that
// checked each frame just before writing it would already have put 7 into frame 0. The copy
// reports a wrong width and a wrong depth with one message, while the move has separate ones for
// depth and for the extent within a plane.
INSTANTIATE_TEST_SUITE_P(
    Frames, ImageBufferViewAssignment,
    testing::Values(ViewAssignment{"CopyMoreFrames",
                                   {Size3(2, 2, 2), Size3(3, 2, 1), Size3(3, 2, 1)},
                                   false,
                                   "Buffers have different number of frames"},
                    ViewAssignment{"CopyNoFrames", {}, false, "Buffers have different number of frames"},
                    ViewAssignment{
                        "MoveFewerFrames", {Size3(2, 2, 2)}, true, "Buffers have different number of frames"},
                    ViewAssignment{"CopySecondFrameWider",
                                   {Size3(2, 2, 2), Size3(4, 2, 1)},
                                   false,
                                   "Assigment of non owning image volume with different size not possible"},
                    ViewAssignment{"CopySecondFrameDeeper",
                                   {Size3(2, 2, 2), Size3(3, 2, 2)},
                                   false,
                                   "Assigment of non owning image volume with different size not possible"},
                    ViewAssignment{"MoveSecondFrameDeeper",
                                   {Size3(2, 2, 2), Size3(3, 2, 2)},
                                   true,
                                   "Depth of image volumes has to be identical!"},
                    ViewAssignment{"MoveSecondFrameTaller",
                                   {Size3(2, 2, 2), Size3(3, 3, 1)},
                                   true,
                                   "Source and destination have different sizes."}),
    [](const testing::TestParamInfo<ViewAssignment>& info) { return std::string(info.param.name); });

TEST(ImageBuffer, MoveAssignment)
{
    // Into an owning target: the source's frame objects move over, its attributes stay.
    ImageBuffer<float> target = numberedBuffer<float>(1, 1, 1, 1);
    // The target starts with a single 1 x 1 frame, so the move has to replace both its frame count
    // and its frame size.
    ImageBuffer<float> source = numberedBuffer<float>(2, 3, 2, 1);
    source.GetGlobalAttributes().setValue("Global", 1);
    const ImageVolume<float>* frame = &source.getFrame(1);
    target = std::move(source);
    EXPECT_EQ(&target.getFrame(1), frame);
    EXPECT_EQ(target.GetGlobalAttributes().attributeValue("Global").value<int>(), 1);
    EXPECT_EQ(source.getFrameCount(), 0u);
    // This is unlike move construction, which takes the store away: assignment copies the
    // attributes and leaves the source's store filled.
    EXPECT_TRUE(source.GetGlobalAttributes().contains("Global"));

    // Into a view: values copied into its memory, the source keeps its frames.
    View<float> view({Size3(3, 2, 1), Size3(3, 2, 1)});
    // Noted to show that the view's frame isn't exchanged for one of the source. Such an exchange
    // would cut the view off from its memory.
    const ImageVolume<float>* viewFrame = &view.buffer.getFrame(0);
    ImageBuffer<float> values = numberedBuffer<float>(2, 3, 2, 1);
    view.buffer = std::move(values);
    EXPECT_EQ(&view.buffer.getFrame(0), viewFrame);
    EXPECT_EQ(view.pixel(1, 0, 2, 1), TestSupport::numberAt<float>(1, 0, 2, 1));
    // Since only values were copied, the source of a move into a view is not emptied; callers
    // can't infer from std::move that it was.
    EXPECT_EQ(values.getFrameCount(), 2u);
    EXPECT_TRUE(isNumbered(values));
}

TEST(ImageBuffer, SelfAssignmentChangesNothing)
{
    ImageBuffer<int> buffer = numberedBuffer<int>(2, 2, 2, 1);
    buffer.GetGlobalAttributes().setValue("Global", 1);
    const Attributes* globals = &buffer.GetGlobalAttributes();
    const ImageVolume<int>* frame = &buffer.getFrame(0);
    // The alias is used for copy, move and Assign alike. An assignment that cleared the target
    // before reading the source would lose everything here, as the two are the same buffer.
    ImageBuffer<int>& alias = buffer;
    buffer = alias;
    buffer = std::move(alias);
    buffer.Assign(alias);
    EXPECT_EQ(&buffer.GetGlobalAttributes(), globals);
    EXPECT_EQ(&buffer.getFrame(0), frame);
    EXPECT_TRUE(globals->contains("Global"));
    EXPECT_TRUE(isNumbered(buffer));
}

TEST(ImageBuffer, Appending)
{
    ImageBuffer<int> buffer;
    // Equality of sizes is judged against frame 0, so the question is refused when there is no
    // such frame.
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { buffer.AllVolumesHaveSameSize(); }),
              QString("Image volume list is empty"));
    const ImageVolume<int> first(Size3(64, 32, 1), 1, true);
    // A const volume can only be copied in, hence the different address checked below.
    buffer.AppendImageVolume(first);
    EXPECT_NE(&buffer.getFrame(0), &first);
    EXPECT_TRUE(buffer.AllVolumesHaveSameSize());

    // The first size differs in depth alone. The second swaps width and height and so has the same
    // 2048 pixels per plane, which a comparison of pixel counts would let through.
    for (const Size3& size : {Size3(64, 32, 2), Size3(32, 64, 1)})
    {
        ImageVolume<int> other(size, 2, true);
        EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { buffer.AppendImageVolume(other); }),
                  QString("Volumes in the resulting buffer would have different sizes"));
        EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { buffer.AppendImageVolume(std::move(other)); }),
                  QString("Volumes in the resulting buffer would have different sizes"));
        // Checked after the refused move: the volume still has all its planes, so the size test
        // comes before anything is taken.
        EXPECT_EQ(other.size(), size.depth);
    }
    ImageVolume<int> moved(Size3(64, 32, 1), 3, true);
    const auto plane = moved.getPlaneSPtrT(0);
    buffer.AppendImageVolume(std::move(moved));
    EXPECT_EQ(moved.size(), 0u);
    // The frame holds the plane object of the moved volume; no pixels were copied.
    EXPECT_EQ(buffer.getFrame(1).getPlaneSPtrT(0), plane);

    // Only frame 0 is compared.
    buffer._appendImageVolumeDontCheckSize(ImageVolume<int>(Size3(64, 32, 2), 4, true));
    EXPECT_FALSE(buffer.AllVolumesHaveSameSize());
    // Accepted although frame 2 is deeper, since the new volume matches frame 0. A buffer that
    // already has mixed sizes can therefore keep growing.
    buffer.AppendImageVolume(first);
    EXPECT_EQ(buffer.getFrameCount(), 4u);
    // Plane 1 exists only in the deeper volume, so this also confirms that it went in as frame 2
    // with both its planes.
    EXPECT_EQ(buffer.getFrame(2).GetVoxel(0, 0, 1), 4);
}

TEST(ImageBuffer, MatchingFrameSizesAcrossPixelTypes)
{
    const ImageBuffer<float> floats(4, 3, 2, 2, true);
    // Float against unsigned char: the pixel type plays no part. The next two checks change one
    // quantity each, first the frame count, then the depth.
    EXPECT_TRUE(floats.HasMatchingFrameSizes(ImageBuffer<unsigned char>(4, 3, 2, 2, true)));
    EXPECT_FALSE(floats.HasMatchingFrameSizes(ImageBuffer<unsigned char>(4, 3, 2, 3, true)));
    EXPECT_FALSE(floats.HasMatchingFrameSizes(ImageBuffer<unsigned char>(4, 3, 1, 2, true)));
    // Frame 0 matches and frame 1 has width and height swapped, with 12 pixels per plane either
    // way. Looking at the first frame or at pixel counts alone would miss it.
    ImageBuffer<int> mixed(4, 3, 2, 1, true);
    mixed._appendImageVolumeDontCheckSize(ImageVolume<int>(Size3(3, 4, 2), 0, true));
    EXPECT_FALSE(floats.HasMatchingFrameSizes(mixed));
    // Two buffers without frames match; nothing is thrown, unlike in AllVolumesHaveSameSize.
    EXPECT_TRUE(ImageBuffer<float>().HasMatchingFrameSizes(ImageBuffer<int>()));
}

// Each way to reach a frame, typed or through the base, const or not, must lead to the same
// object. Comparing addresses rules out that one of them returns a copy.
TEST(ImageBuffer, FramesAreTheBuffersOwn)
{
    // Declared outside the inner scope, so it outlives the buffer.
    std::shared_ptr<ImageVolumeVariant> survivor;
    {
        ImageBuffer<int> buffer = numberedBuffer<int>(2, 2, 2, 1);
        ImageBufferVariant& base = buffer;
        EXPECT_EQ(&base.getFrame(1), &buffer.getFrame(1));
        EXPECT_EQ(base.getFrameSPtr(1).get(), &buffer.getFrame(1));
        EXPECT_EQ(std::as_const(base).getFrameConstSPtr(1).get(), &buffer.getFrame(1));
        EXPECT_EQ(buffer.getFrameTSPtr(1).get(), &buffer.getFrame(1));
        EXPECT_EQ(std::as_const(buffer).getFrameTConstSPtr(0).get(), &buffer.getFrame(0));
        EXPECT_EQ(buffer[1].get(), &buffer.getFrame(1));
        EXPECT_EQ(std::as_const(buffer)[0].get(), &buffer.getFrame(0));
        EXPECT_EQ(buffer.begin()->get(), &buffer.getFrame(0));
        EXPECT_EQ(buffer.size(), 2u);
        buffer.getFrame(0).SetVoxel(0, 0, 0, 99);
        EXPECT_EQ(buffer[0]->GetVoxel(0, 0, 0), 99);
        // Shares ownership of frame 1. The frame must stay valid when the buffer is destroyed at
        // the end of this scope.
        survivor = buffer.getFrameSPtr(1);
    }
    EXPECT_EQ(survivor->GetDepth(), 1u);
    EXPECT_EQ(survivor->GetWidth(), 2u);
}

TEST(ImageBuffer, GlobalAttributes)
{
    ImageBuffer<int> buffer(1, 1, 1, 1, true);
    AttributesContainer two = store("A", 1);
    two.setValue("B", 2);
    buffer.SetGlobalAttributes(two);
    // The argument is the buffer's own store. Clearing the store before copying from it would lose
    // both attributes; the count of 2 below rules that out.
    buffer.SetGlobalAttributes(buffer.GetGlobalAttributes());
    EXPECT_EQ(buffer.GetGlobalAttributes().toStdVector().size(), 2u);
    buffer.SetGlobalAttributes(store("B", 3));
    // Setting the globals replaces the whole set, so a name missing from the new one disappears.
    EXPECT_FALSE(buffer.GetGlobalAttributes().contains("A"));
    EXPECT_EQ(buffer.GetGlobalAttributes().attributeValue("B").value<int>(), 3);
    // Global attributes are not passed down to the frames.
    EXPECT_TRUE(buffer.getFrame(0).GetAttributes().isEmpty());
}

TEST(ImageBuffer, AddScalarFieldToEveryPlane)
{
    // Two frames of three planes each, which gives the six planes counted at the end.
    ImageBuffer<unsigned char> buffer(3, 2, 3, 2, true);
    buffer.AddScalarField("Speed", Hn::LinearScale(2.0, 0.0, "m/s", "first"));
    // Makes one plane differ from the rest before the name is added a second time, so the second
    // call has to overwrite a scale of 5.0 as well as those of 2.0.
    buffer.getFrame(1).getPlaneSPtrT(2)->GetScalarFields().Get("Speed")->SetScaleI(Hn::LinearScale(5.0, 0, "", ""));
    buffer.AddScalarField("Speed", Hn::LinearScale(3.0, 1.0, "m/s", "second"));
    // Collects the field addresses. A field shared between planes would be entered once only and
    // leave fewer than six.
    std::set<const ScalarFieldVariant*> fields;
    for (const auto& frame : buffer)
        for (const auto& plane : *frame)
        {
            // One name after two calls: adding an existing name doesn't create a second entry.
            ASSERT_EQ(plane->GetScalarFields().GetNames(), QStringList{"Speed"});
            const auto field = plane->GetScalarFields().Get("Speed");
            // Every plane has the scale of the second call, including the one set to 5.0 in
            // between.
            EXPECT_EQ(field->GetScaleI().getFactor(), 3.0);
            EXPECT_EQ(field->GetDataType(), BufferApi::DT_FLOAT);
            fields.insert(field.get());
        }
    EXPECT_EQ(fields.size(), 6u);
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { buffer.AddScalarField("", Hn::LinearScale(1, 0, "", "")); }),
              QString("empty scalar field name is not allowed."));

    // Without frames nothing is visited, not even the name.
    ImageBuffer<unsigned char> empty;
    empty.AddScalarField("", Hn::LinearScale(1, 0, "", ""));
    empty *= 2.0;
    // With no pixels to compute, a division by zero has nothing to act on, and the buffer stays
    // empty.
    empty /= 0.0;
    empty = 3;
    EXPECT_TRUE((empty * 2.0).empty());
}

TEST(ImageBuffer, ArithmeticByThePixelTypesRules)
{
    // Two frames of 2 x 1 x 2, all 100. Two pixels are then set apart, one near the upper limit of
    // the type and one to zero.
    ImageBuffer<unsigned short> buffer(2, 1, 2, 2, 100, true);
    buffer.getFrame(1).SetVoxel(1, 0, 1, 60000);
    buffer.getFrame(1).SetVoxel(0, 0, 1, 0);
    const ImageBuffer<unsigned short> doubled = buffer * 2.0;
    EXPECT_EQ(doubled.getFrame(0).GetVoxel(0, 0, 0), 200);
    // 60000 * 2 is 120000, which is beyond the range of unsigned short. The result stops at 65535
    // and doesn't wrap around.
    EXPECT_EQ(doubled.getFrame(1).GetVoxel(1, 0, 1), 65535);
    // operator* returns a new buffer; its operand keeps its values.
    EXPECT_EQ(buffer.getFrame(0).GetVoxel(0, 0, 0), 100);
    EXPECT_TRUE(doubled.HasOwnerShip());
    const ImageBuffer<unsigned short> halved = buffer / 8.0;
    EXPECT_EQ(halved.getFrame(0).GetVoxel(1, 0, 0), 13); // 12.5 away from zero
    // Division by zero depends on the pixel: 0 stays 0, and 100 becomes the largest value of the
    // type.
    buffer /= 0.0;
    EXPECT_EQ(buffer.getFrame(1).GetVoxel(0, 0, 1), 0);
    EXPECT_EQ(buffer.getFrame(0).GetVoxel(0, 0, 1), 65535);
    // An invalid pixel still takes part in assignment and arithmetic: it becomes 7 and then 21
    // like the others, and its mask stays invalid.
    buffer.getFrame(0).SetMaskValid(1, 0, 0, false);
    buffer = 7;
    buffer *= 3.0;
    for (const auto& frame : buffer)
        for (const auto& plane : *frame)
            EXPECT_EQ(plane->GetPixel(1, 0), 21);
    EXPECT_FALSE(buffer.getFrame(0).IsMaskValid(1, 0, 0));

    // For float the result of -2.0 / 0.0 is the largest finite value. It is neither infinite nor
    // negative.
    ImageBuffer<float> floats(1, 1, 1, 1, -2.0f, true);
    floats /= 0.0;
    EXPECT_EQ(floats.getFrame(0).GetVoxel(0, 0, 0), std::numeric_limits<float>::max());
}

namespace
{
// Instantiated once per type in the list below, with the type available as TypeParam.
template <typename T>
class ImageBufferOfEveryType : public testing::Test
{
};
using PixelTypes = testing::Types<unsigned char, unsigned short, unsigned int, int, float, double>;
TYPED_TEST_SUITE(ImageBufferOfEveryType, PixelTypes);
} // namespace

// Works through the base reference, so the type reported and the type copied must come from the
// object and not from the static type.
TYPED_TEST(ImageBufferOfEveryType, IdentifiesItselfAndCopies)
{
    ImageBuffer<TypeParam> buffer = numberedBuffer<TypeParam>(2, 3, 2, 2);
    buffer.GetGlobalAttributes().setValue("Global", 1);
    const ImageBufferVariant& base = buffer;
    EXPECT_EQ(base.getTypeIdentifier(), QString("ImageBufferVariant"));
    EXPECT_EQ(base.GetDataType(), BufferApi::GetDataType<TypeParam>());
    // Both copy functions are put through the same checks. The explicit unique_ptr gives the two
    // list entries one type, which the braced list needs, and the entries are bound by reference
    // because a unique_ptr can't be copied.
    for (const std::unique_ptr<Variant>& copy : {base.createCopy(), std::unique_ptr<Variant>(base.CreateCopy())})
    {
        // Yields null if the copy has a different pixel type than the original.
        const auto* typed = dynamic_cast<const ImageBuffer<TypeParam>*>(copy.get());
        ASSERT_NE(typed, nullptr);
        EXPECT_TRUE(isNumbered(*typed));
        EXPECT_NE(&typed->getFrame(0), &buffer.getFrame(0));
        EXPECT_TRUE(typed->GetGlobalAttributes().contains("Global"));
    }
}

namespace
{
// One access with an index out of range. It is stored as a callable, because it must run only
// inside the process that is expected to die.
struct FrameAccess
{
    const char* name;
    std::function<void()> access;
    // A regular expression that has to match some part of what the process writes to stderr.
    const char* expected;
};

// Prints the row's name when a case fails.
void PrintTo(const FrameAccess& c, std::ostream* os)
{
    *os << c.name;
}

// GoogleTest runs suites whose names end in DeathTest before the others, so the ending matters.
class ImageBufferDeathTest : public testing::TestWithParam<FrameAccess>
{
};

// A function-local static is built on first use, so a child process that starts afresh gets its
// own. It has two frames, which leaves 0 and 1 as the valid indices.
ImageBuffer<int>& probe()
{
    static ImageBuffer<int> buffer(2, 2, 1, 2, true);
    return buffer;
}
// Adds const to the same buffer so that overload resolution picks the const accessors.
const ImageBuffer<int>& constProbe()
{
    return probe();
}
} // namespace

TEST_P(ImageBufferDeathTest, EndsTheProcess)
{
    // In this style the child runs the test binary again from the start instead of going on from a
    // bare fork, which matters when other threads exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Passes only if the access ends the process with a failure and the message matches. An
    // exception or a normal return would not do.
    EXPECT_DEATH(GetParam().access(), GetParam().expected);
}

// Index 2 is the first one past the two frames, which is where a check with <= in place of < would
// let the access through; 5 and 7 lie further out. Parentheses and brackets are escaped because
// the texts are patterns. Each pattern starts with the accessor's name, so a row doesn't pass on
// the message of an accessor with another name.
INSTANTIATE_TEST_SUITE_P(
    FrameIndex, ImageBufferDeathTest,
    testing::Values(
        FrameAccess{"getFrame", [] { probe().getFrame(2); }, "getFrame: 'index < m_imageVolumes.size\\(\\)'"},
        FrameAccess{"getFrameConst", [] { constProbe().getFrame(7); }, "getFrame: 'index < m_imageVolumes.size\\(\\)'"},
        FrameAccess{"getFrameSPtr", [] { probe().getFrameSPtr(2); }, "getFrameSPtr: 'index < m_imageVolumes"},
        FrameAccess{"getFrameConstSPtr", [] { constProbe().getFrameConstSPtr(2); },
                    "getFrameConstSPtr: 'index < m_imageVolumes"},
        FrameAccess{"getFrameTSPtr", [] { probe().getFrameTSPtr(2); }, "getFrameTSPtr: 'index < m_imageVolumes"},
        FrameAccess{"getFrameTConstSPtr", [] { constProbe().getFrameTConstSPtr(2); },
                    "getFrameTConstSPtr: 'index < m_imageVolumes"},
        FrameAccess{"Subscript", [] { probe()[2]; }, "operator\\[\\]: 'index < m_imageVolumes"},
        FrameAccess{"ConstSubscript", [] { constProbe()[5]; }, "operator\\[\\]: 'index < m_imageVolumes"},
        FrameAccess{"ThroughTheBase", [] { static_cast<ImageBufferVariant&>(probe()).getFrame(2); },
                    "getFrame: 'index"}),
    [](const testing::TestParamInfo<FrameAccess>& info) { return std::string(info.param.name); });
