/*
 * Exercises vector buffers, lists of vector volumes with global attributes, purely in memory.
 * Small volumes are built, filled with a position-dependent pattern and flattened to floats, so a
 * whole buffer can be compared before and after an operation. Two kinds of target run through the
 * tests: buffers that own their volumes, whose shape an assignment may change, and views of the
 * test's own memory, which can only be written through. Views also carry a destruction callback,
 * and the tests follow which object holds it after a copy, a move or an assignment. Refused
 * operations are checked twice, by their message and by unchanged contents.
 */
#include "Core/DataObjects/VectorBuffer.h"

#include "Core/Common/Exception.h"
#include "Core/Common/ThrownMessage.h"
#include "Core/DataObjects/AttributesContainer.h"
#include "Core/DataObjects/ImageBuffer.h"
#include "Core/DataObjects/ScalarFields.h"
#include "Utils/LinearScale.h"

#include "VectorTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

using namespace DataObjects;
using TestSupport::thrownMessage;
using VectorTestSupport::Fill;
using VectorTestSupport::Pattern;
using VectorTestSupport::Snapshot;
using VectorTestSupport::Vec;
using VectorTestSupport::ViewedVolume;

namespace
{
using Size3 = Math::Size3T<unsigned int>;

// The defaults give two volumes that agree in everything, so a case can alter one argument and
// know which check answers: Volume(2, 8, 8, 5) differs from Volume() only in grid z. The height is
// fixed at 2, and width stands last because few cases vary it.
std::shared_ptr<VectorVolume> Volume(unsigned int depth = 2, unsigned int gridX = 8, unsigned int gridY = 8,
                                     unsigned int gridZ = 4, bool hasVz = true, unsigned int choices = 1,
                                     unsigned int width = 3)
{
    return std::make_shared<VectorVolume>(width, 2, depth, gridX, gridY, gridZ, hasVz, choices);
}

// Joins the values of the frames in frame order. No frame boundaries are recorded, so where the
// number of frames matters it has to be checked separately.
std::vector<float> Snapshot(const VectorBuffer& buffer)
{
    std::vector<float> values;
    for (unsigned int i = 0; i < buffer.getFrameCount(); ++i)
    {
        // The qualification is needed: inside this namespace the overload being defined hides the
        // one brought in by the using declaration above. The tests stand outside the namespace and
        // see both.
        const std::vector<float> frame = VectorTestSupport::Snapshot(buffer.getFrame(i));
        values.insert(values.end(), frame.begin(), frame.end());
    }
    return values;
}

//! Frames of the test's own memory, with a callback that counts its runs and keeps what
//! it was given.
struct ViewedBuffer
{
    // The callback captures this object's address, so a ViewedBuffer has to stay where it was
    // built; moving it would leave the callback writing to the old place.
    explicit ViewedBuffer(unsigned int frames, unsigned int choices = 1)
    {
        VectorBuffer::Volumes volumes;
        for (unsigned int i = 0; i < frames; ++i)
        {
            memory.push_back(std::make_unique<ViewedVolume>(3, 2, 2, choices));
            // Only the volume object moves into the buffer. The ViewedVolume stays in memory, so a
            // test can read through it what was written by way of the buffer.
            volumes.push_back(std::make_shared<VectorVolume>(std::move(*memory.back()->volume)));
        }
        buffer = std::make_unique<VectorBuffer>(volumes);
        // The frames are read from the buffer passed in, not from the member, because after a move
        // the callback runs for another buffer and the member may already be null.
        buffer->SetDestructionCallback([this](VectorBuffer& destroyed) {
            ++callbackRuns;
            for (unsigned int i = 0; i < destroyed.getFrameCount(); ++i)
                seenFrames.push_back(&destroyed.getFrame(i));
        });
    }
    // The buffer comes last: its callback, run when it is destroyed, writes into the others.
    std::vector<std::unique_ptr<ViewedVolume>> memory;
    int callbackRuns = 0;
    // Addresses for comparison only: the volumes may be gone by the time a test looks at them, so
    // they must not be dereferenced.
    std::vector<const VectorVolume*> seenFrames;
    std::unique_ptr<VectorBuffer> buffer;
};
} // namespace

// Construction and consistency.

TEST(VectorBufferConstruction, VolumesMustAgreeInOrder)
{
    struct Case
    {
        const char* name;
        // A function rather than a finished list, so each case builds its own volumes when its
        // turn comes.
        std::function<VectorBuffer::Volumes()> volumes;
        QString message; // empty: accepted
    };
    // The first list of names goes to plane 0 and the second to plane 1, which is the last plane
    // at the default depth of 2.
    const auto withNames = [](std::initializer_list<const char*> lower, std::initializer_list<const char*> last) {
        auto volume = Volume();
        for (const char* name : lower)
            volume->getPlane(0).GetScalarFields().Add(QString::fromLatin1(name));
        for (const char* name : last)
            volume->getPlane(1).GetScalarFields().Add(QString::fromLatin1(name));
        return volume;
    };
    const std::vector<Case> cases = {
        {"empty", [] { return VectorBuffer::Volumes{}; }, "Size of VectorBuffer must be > 0"},
        {"depth",
         [] {
             return VectorBuffer::Volumes{Volume(), Volume(3)};
         },
         "volumes have different sizes."},
        {"width before grid",
         [] {
             // Differs in width (4 against 3) and in grid x (16 against 8). The expected message
             // is the one about sizes, which pins the order of the checks.
             return VectorBuffer::Volumes{Volume(), Volume(2, 16, 8, 4, true, 1, 4)};
         },
         "volumes have different sizes."},
        {"grid x",
         [] {
             return VectorBuffer::Volumes{Volume(2, 8), Volume(2, 16)};
         },
         "planes have different grids in x."},
        {"grid y",
         [] {
             return VectorBuffer::Volumes{Volume(2, 8, 8), Volume(2, 8, 16)};
         },
         "planes have different grids in y."},
        {"grid z",
         [] {
             // The first two volumes agree and only the third differs, so comparing just the first
             // pair would not be enough.
             return VectorBuffer::Volumes{Volume(), Volume(), Volume(2, 8, 8, 5)};
         },
         "planes have different grids in z."},
        {"choices",
         [] {
             return VectorBuffer::Volumes{Volume(), Volume(2, 8, 8, 4, true, 4)};
         },
         "planes have different choices counts."},
        {"components",
         [] {
             return VectorBuffer::Volumes{Volume(), Volume(2, 8, 8, 4, false)};
         },
         "planes must have same HasVz-state."},
        {"names differing in case",
         [&] {
             // Names are compared with case: "u" and "U" count as different fields.
             return VectorBuffer::Volumes{withNames({}, {"u"}), withNames({}, {"U"})};
         },
         "scalar field names are different."},
        {"names in another order",
         [&] {
             // The same set of names is enough; the order in which they were added does not
             // matter.
             return VectorBuffer::Volumes{withNames({}, {"a", "b"}), withNames({}, {"b", "a"})};
         },
         ""},
        {"lower planes differ",
         [&] {
             // Plane 0 of the first volume has an extra field "x", yet the list is accepted,
             // because the names agree on the last plane.
             return VectorBuffer::Volumes{withNames({"x"}, {"a"}), withNames({}, {"a"})};
         },
         ""},
    };
    for (const Case& c : cases)
    {
        const VectorBuffer::Volumes volumes = c.volumes();
        // The result is empty when nothing was thrown, which is what the accepted cases expect.
        const auto message = thrownMessage<RTE::VerificationFailed>([&] { VectorBuffer buffer(volumes); });
        if (c.message.isEmpty())
            EXPECT_FALSE(message) << c.name << ": " << message->toStdString();
        else
            EXPECT_EQ(message, c.message) << c.name;
        // Without the check only an empty list is refused.
        const auto unchecked = thrownMessage<RTE::VerificationFailed>(
            [&] { VectorBuffer::CreateWithDifferentVolumeSizes(volumes, nullptr); });
        EXPECT_EQ(unchecked.has_value(), volumes.empty()) << c.name;
    }
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([] { VectorBuffer(Size3(3, 2, 1), 0, 8, 8, 1, true, 1); }),
              QStringLiteral("Size of VectorBuffer must be > 0"));
    // Width, height and depth are given singly here: 3, 2 and 0, followed by 2 frames. The frame
    // count is valid, so the refusal comes from the volume and carries its message.
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([] { VectorBuffer(3, 2, 0, 2, 8, 8, 1, true, 1); }),
              QStringLiteral("VectorVolume must have at least one z-plane"));
}

TEST(VectorBufferConstruction, SharesTheCallersVolumesAndFields)
{
    const auto first = Volume();
    const auto second = Volume();
    AttributesContainer globals;
    globals.setValue("Global", 1);
    VectorBuffer buffer({first, second}, globals);
    EXPECT_EQ(buffer.getFrameCount(), 2u);
    // The very same volume object, not a copy, so the write through the buffer in the next step
    // shows up in the caller's volume.
    EXPECT_EQ(buffer.getFrameSPtr(1), second);
    buffer.GetVectorField(1, 1).SetVector(2, 1, Vec(4, 5, 6));
    EXPECT_EQ(second->GetVector(2, 1, 1), Vec(4, 5, 6));
    EXPECT_EQ(buffer.GetGlobalAttributes().attributeValue("Global").value<int>(), 1);
    // Unlike the volumes, attributes passed by reference are copied into a store of the buffer's
    // own. The cast makes both addresses the same pointer type.
    EXPECT_NE(&buffer.GetGlobalAttributes(), static_cast<Attributes*>(&globals));

    const auto field = std::make_shared<VectorField>(3, 2, 8, 8, false, 2);
    // Each field becomes a frame of its own with a single plane, so two fields give two frames of
    // depth 1.
    const VectorBuffer ofFields(VectorBuffer::Fields{field, std::make_shared<VectorField>(3, 2, 8, 8, false, 2)});
    EXPECT_EQ(ofFields.getFrameCount(), 2u);
    EXPECT_EQ(ofFields.GetVectorFieldSPtr(0, 0), field);
    EXPECT_EQ(ofFields.getFrame(1).GetDepth(), 1u);

    auto store = std::make_unique<AttributesContainer>();
    // Kept before the pointer is moved away; the buffer is expected to adopt this store itself
    // instead of copying its contents.
    Attributes* const handed = store.get();
    const VectorBuffer taking(VectorBuffer::Volumes{Volume()}, std::move(store));
    EXPECT_EQ(&taking.GetGlobalAttributes(), handed);

    const VectorBuffer sized(Size3(3, 2, 2), 3, 8, 8, 4, true, 4);
    EXPECT_EQ(sized.getFrameCount(), 3u);
    // Every frame needs a volume of its own; one volume shared by the frames would make a write to
    // one appear in the others.
    EXPECT_NE(sized.getFrameSPtr(0), sized.getFrameSPtr(1));
    EXPECT_EQ(sized.getFrame(2).GetChoicesCount(), 4u);
}

// Copies, assignment and the destruction callback.

TEST(VectorBufferCopy, IsDeepOwningAndWithoutCallback)
{
    ViewedBuffer viewed(2, 4);
    Fill(viewed.buffer->getFrame(1), 1.0f);
    viewed.buffer->GetGlobalAttributes().setValue("Global", 2);
    {
        VectorBuffer copy(*viewed.buffer);
        EXPECT_TRUE(copy.HasOwnerShip());
        EXPECT_FALSE(viewed.buffer->HasOwnerShip());
        EXPECT_EQ(Snapshot(copy), Snapshot(*viewed.buffer));
        EXPECT_TRUE(copy.GetGlobalAttributes().contains("Global"));
        // Written to the copy only. The viewed memory must not take on the -1, which shows that
        // the copy of a view has values of its own.
        copy.getFrame(1).SetVectorAtChoice(0, 0, 0, 0, Vec(-1, -1, -1));
        EXPECT_NE(viewed.memory[1]->Vx(0, 0, 0, 0), -1.0f);

        const auto viaVariant = viewed.buffer->createCopy();
        // An assertion that ends the test, because the static_cast below is valid only if the copy
        // really is a VectorBuffer.
        ASSERT_EQ(viaVariant->getTypeIdentifier(), QStringLiteral("VectorBuffer"));
        EXPECT_EQ(Snapshot(static_cast<VectorBuffer&>(*viaVariant)), Snapshot(*viewed.buffer));
    }
    // Both copies have been destroyed by now. A callback copied along with the frames would have
    // run for them, although the view is still alive.
    EXPECT_EQ(viewed.callbackRuns, 0);
    viewed.buffer.reset();
    EXPECT_EQ(viewed.callbackRuns, 1);
    // Both frames are still reachable when the callback runs, so it has to run before the buffer
    // releases its volumes.
    EXPECT_EQ(viewed.seenFrames.size(), 2u);
}

TEST(VectorBufferCopy, MoveConstructionHandsTheCallbackOn)
{
    ViewedBuffer viewed(2);
    const VectorVolume* const frame0 = &viewed.buffer->getFrame(0);
    {
        VectorBuffer taken(std::move(*viewed.buffer));
        // Destroying the moved-from buffer must not run the callback, since the viewed volumes
        // live on in the new buffer until the inner block ends.
        viewed.buffer.reset();
        EXPECT_EQ(viewed.callbackRuns, 0);
        EXPECT_EQ(taken.getFrameCount(), 2u);
    }
    EXPECT_EQ(viewed.callbackRuns, 1);
    ASSERT_EQ(viewed.seenFrames.size(), 2u);
    // The callback sees the volume object that was frame 0 before the move, so the move passed the
    // volumes on instead of copying them.
    EXPECT_EQ(viewed.seenFrames[0], frame0);
}

TEST(VectorBufferAssignment, OwningTargetsTakeCopiesOfAnyFrameCount)
{
    // Target and source differ in frame count, size, grids, components and choices; an owning
    // target has to take over all of it, going from 5 frames to 3.
    VectorBuffer target(Size3(3, 2, 2), 5, 8, 8, 4, true, 1);
    VectorBuffer source(Size3(4, 2, 1), 3, 16, 16, 1, false, 2);
    Fill(source.getFrame(2), 3.0f);
    source.GetGlobalAttributes().setValue("Global", 1);
    target.GetGlobalAttributes().setValue("Old", 1);
    // Assignment replaces the contents of the attribute store but keeps the store object, so a
    // reference obtained earlier stays valid.
    Attributes* const store = &target.GetGlobalAttributes();

    target = source;
    EXPECT_EQ(target.getFrameCount(), 3u);
    EXPECT_EQ(Snapshot(target), Snapshot(source));
    EXPECT_NE(target.getFrameSPtr(0), source.getFrameSPtr(0));
    EXPECT_EQ(&target.GetGlobalAttributes(), store);
    EXPECT_TRUE(store->contains("Global"));
    EXPECT_FALSE(store->contains("Old"));
}

TEST(VectorBufferAssignment, IntoAViewWritesThroughOrChangesNothing)
{
    // Copy and move into a view of two frames write every frame into its memory; the
    // source of the move stays as it was.
    for (const bool move : {false, true})
    {
        ViewedBuffer viewed(2, 4);
        VectorBuffer source(Size3(3, 2, 2), 2, 8, 8, 4, true, 4);
        Fill(source.getFrame(0), 1.0f);
        Fill(source.getFrame(1), 2.0f);
        // Taken before the assignment, so that the source can be compared with its former contents
        // after a move as well.
        const std::vector<float> expected = Snapshot(source);
        if (move)
            *viewed.buffer = std::move(source);
        else
            *viewed.buffer = source;
        EXPECT_EQ(Snapshot(*viewed.buffer), expected) << move;
        // Reads the memory behind the view directly. Comparing snapshots alone would also succeed
        // if the view had been given new volumes instead of being written through.
        EXPECT_EQ(viewed.memory[1]->Vx(2, 1, 1, 3), Pattern(2, 1, 1, 3, 2.0f).x) << move;
        EXPECT_EQ(Snapshot(source), expected) << move;
    }

    struct Case
    {
        const char* name;
        // Called once for the copy and once for the move, so each run starts with a fresh source.
        std::function<VectorBuffer()> source;
        QString message;
    };
    const std::vector<Case> cases = {
        {"frame count", [] { return VectorBuffer(Size3(3, 2, 2), 3, 8, 8, 4, true, 4); },
         "Buffers have different number of frames"},
        // The last frame does not fit: the first must not have been written.
        {"last frame's size",
         [] {
             // The ordinary constructor refuses frames of unequal depth, so the source is built
             // without that check. Its first frame fits the view and only the second, with 3
             // planes instead of 2, does not.
             return VectorBuffer::CreateWithDifferentVolumeSizes(
                 {Volume(2, 8, 8, 4, true, 4), Volume(3, 8, 8, 4, true, 4)}, nullptr);
         },
         "Assignment of non owning vector volume with different size not possible"},
        {"last frame's choices",
         [] {
             // Sizes agree here; the second frame has 1 choice where the view has 4.
             return VectorBuffer::CreateWithDifferentVolumeSizes(
                 {Volume(2, 8, 8, 4, true, 4), Volume(2, 8, 8, 4, true, 1)}, nullptr);
         },
         "Different number of choices."},
    };
    for (const Case& c : cases)
        for (const bool move : {false, true})
        {
            ViewedBuffer viewed(2, 4);
            Fill(viewed.buffer->getFrame(0), 5.0f);
            viewed.buffer->GetGlobalAttributes().setValue("Kept", 1);
            const std::vector<float> before = Snapshot(*viewed.buffer);
            VectorBuffer source = c.source();
            // A different fill value from the view's 5, so that a first frame written before the
            // refusal would show in the snapshot. The attributes "Kept" and "New" do the same for
            // the global store.
            Fill(source.getFrame(0), 6.0f);
            source.GetGlobalAttributes().setValue("New", 1);
            const auto message = thrownMessage<RTE::VerificationFailed>([&] {
                if (move)
                    *viewed.buffer = std::move(source);
                else
                    *viewed.buffer = source;
            });
            EXPECT_EQ(message, c.message) << c.name << move;
            EXPECT_EQ(Snapshot(*viewed.buffer), before) << c.name << move;
            EXPECT_TRUE(viewed.buffer->GetGlobalAttributes().contains("Kept")) << c.name << move;
            EXPECT_FALSE(viewed.buffer->GetGlobalAttributes().contains("New")) << c.name << move;
        }
}

TEST(VectorBufferAssignment, MoveIntoAnOwningBufferTakesTheCallbackWithTheVolumes)
{
    // A view's callback writes the grids of the view's volumes back into its buffer: it
    // must run when those volumes go, and never with the volumes of another buffer.
    ViewedBuffer viewed(2);
    const VectorVolume* const viewFrame = &viewed.buffer->getFrame(0);
    int ownCallbackRuns = 0;
    std::vector<const VectorVolume*> ownSeen;
    // Unlike the view in frame count, size and components, so the volumes can only be taken over
    // whole, not copied value by value into the existing ones.
    auto target = std::make_unique<VectorBuffer>(Size3(4, 4, 1), 3, 8, 8, 1, false, 1);
    const VectorVolume* const targetFrame = &target->getFrame(0);
    target->SetDestructionCallback([&](VectorBuffer& destroyed) {
        ++ownCallbackRuns;
        ownSeen.push_back(&destroyed.getFrame(0));
    });

    *target = std::move(*viewed.buffer);
    EXPECT_EQ(target->getFrameCount(), 2u);
    EXPECT_EQ(&target->getFrame(0), viewFrame);
    // The target owned its volumes before. After the move it holds the view's, and with them the
    // state of not owning its memory.
    EXPECT_FALSE(target->HasOwnerShip());

    viewed.buffer.reset(); // the source now holds the target's former volumes
    // What ran is the target's former callback, with the target's former frame. The reset has to
    // happen inside the test body, since that callback refers to local variables that are
    // destroyed before viewed is.
    EXPECT_EQ(viewed.callbackRuns, 0);
    ASSERT_EQ(ownCallbackRuns, 1);
    EXPECT_EQ(ownSeen[0], targetFrame);

    // Only now do the viewed volumes go, so only now does their callback run; the target's own
    // callback must not run a second time.
    target.reset();
    ASSERT_EQ(viewed.callbackRuns, 1);
    EXPECT_EQ(viewed.seenFrames[0], viewFrame);
    EXPECT_EQ(ownCallbackRuns, 1);
}

TEST(VectorBufferAssignment, SetVectorFieldChecksTheGrid)
{
    VectorBuffer buffer(Size3(3, 2, 2), 2, 8, 8, 4, true, 2);
    VectorField field(3, 2, 8, 8, true, 2);
    field.SetVectorAtChoice(1, 1, 1, Vec(1, 2, 3));
    buffer.SetVectorField(1, 1, field);
    EXPECT_EQ(buffer.getFrame(1).GetVector(1, 1, 1), Vec(1, 2, 3));
    // The active choice comes over with the values: the field's vector was set at choice 1, and
    // frame 1, plane 1 now has choice 1 active there.
    EXPECT_EQ(buffer.getFrame(1).GetActiveChoice(1, 1, 1), 1u);

    // One axis differs at a time, 16 by 8 and then 8 by 16, so a check of only one axis would let
    // the other through.
    for (const auto& grid : {std::pair(16u, 8u), std::pair(8u, 16u)})
    {
        VectorField other(3, 2, grid.first, grid.second, true, 2);
        EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { buffer.SetVectorField(0, 0, other); }),
                  QStringLiteral("Grid sizes differ."));
    }
    EXPECT_EQ(
        thrownMessage<RTE::VerificationFailed>([&] { buffer.SetVectorField(0, 0, VectorField(3, 2, 8, 8, true, 1)); }),
        QStringLiteral("Different number of choices."));
}

// Attributes and scalar fields.

TEST(VectorBufferAttributes, ExportAndWriteBackPerFrame)
{
    VectorBuffer buffer(Size3(3, 2, 1), 4, 8, 8, 1, false, 1);
    buffer.GetGlobalAttributes().setValue("Global", 1);
    for (unsigned int i = 0; i < 4; ++i)
    {
        buffer.getFrame(i).GetAttributes().setValue("Frame", int(i));
        // The factor is the frame index plus one, so that each frame can be told apart: frame 2
        // must report 3.0 below.
        buffer.getFrame(i).SetScaleY(Hn::LinearScale(double(i + 1), 0, "mm", "y"));
    }
    const GlobalAndFrameAttributes all = buffer.getAllAttributes();
    EXPECT_TRUE(all.globalAttributes.contains("Global"));
    ASSERT_EQ(all.frameAttributes.size(), 4u);
    for (const auto* list : {&all.frameScalesX, &all.frameScalesY, &all.frameScalesZ, &all.frameScalesI})
        EXPECT_EQ(list->size(), 4u);
    EXPECT_EQ(all.frameAttributes[3].attributeValue("Frame").value<int>(), 3);
    EXPECT_EQ(all.frameScalesY[2].getFactor(), 3.0);

    // The shorter form has the attributes of every frame but leaves the scale lists empty.
    const GlobalAndFrameAttributes plain = buffer.getAttributes();
    EXPECT_EQ(plain.frameAttributes.size(), 4u);
    EXPECT_TRUE(plain.frameScalesX.empty() && plain.frameScalesI.empty());

    GlobalAndFrameAttributes two;
    two.globalAttributes.setValue("NewGlobal", 1);
    two.frameAttributes.resize(2);
    two.frameAttributes[1].setValue("Written", 1);
    // Fewer entries than frames on purpose: two attribute lists and one y scale for four frames.
    // Frames 0 and 1 have their attributes replaced, frame 0 by an empty list, while frame 2 keeps
    // its own. Frame 1 has no entry in the scale list and keeps its factor of 2.0.
    two.frameScalesY = {Hn::LinearScale(9, 9, "m", "y")};
    buffer.setAllAttributes(two);
    EXPECT_FALSE(buffer.GetGlobalAttributes().contains("Global"));
    EXPECT_TRUE(buffer.GetGlobalAttributes().contains("NewGlobal"));
    EXPECT_TRUE(buffer.getFrame(0).GetAttributes().isEmpty());
    EXPECT_TRUE(buffer.getFrame(1).GetAttributes().contains("Written"));
    EXPECT_TRUE(buffer.getFrame(2).GetAttributes().contains("Frame"));
    EXPECT_EQ(buffer.getFrame(1).GetScaleY().getFactor(), 2.0);

    // Source and target are the same store here, so clearing it before reading would lose
    // everything.
    buffer.SetGlobalAttributes(buffer.GetGlobalAttributes());
    EXPECT_TRUE(buffer.GetGlobalAttributes().contains("NewGlobal"));
}

TEST(VectorBufferScalarFields, AddedToEveryPlaneOrToNone)
{
    VectorBuffer buffer(Size3(3, 2, 3), 2, 8, 8, 4, true, 1);
    buffer.AddScalarField(QStringLiteral("peak"), BufferApi::DT_WORD);
    buffer.AddScalarField(QStringLiteral("ratio"), BufferApi::DT_FLOAT, Hn::LinearScale(2, 1, "px", "r"));
    for (unsigned int i = 0; i < 2; ++i)
        for (unsigned int z = 0; z < 3; ++z)
        {
            const ScalarFields& fields = buffer.GetVectorField(i, z).GetScalarFields();
            ASSERT_TRUE(fields.Contains(QStringLiteral("peak")));
            EXPECT_EQ(fields.Get(QStringLiteral("peak"))->GetDataType(), BufferApi::DT_WORD);
            // The field was added without a scale, so it gets factor 1, offset 0 and empty texts.
            EXPECT_EQ(fields.Get(QStringLiteral("peak"))->GetScaleI(), Hn::LinearScale(1, 0, "", ""));
            EXPECT_EQ(fields.Get(QStringLiteral("ratio"))->GetScaleI(), Hn::LinearScale(2, 1, "px", "r"));
        }

    for (const BufferApi::E_DataType bad : {BufferApi::DT_RGB, BufferApi::DT_UNKNOWN, BufferApi::E_DataType(99)})
    {
        EXPECT_EQ(thrownMessage<RTE::Exception>([&] { buffer.AddScalarField(QStringLiteral("bad"), bad); }),
                  QStringLiteral("Unsupported scalar data type"));
        // Looks at each plane of both frames, because a refusal halfway through would leave the
        // field on some planes and not on others.
        for (unsigned int i = 0; i < 2; ++i)
            for (unsigned int z = 0; z < 3; ++z)
                EXPECT_FALSE(buffer.GetVectorField(i, z).GetScalarFields().Contains(QStringLiteral("bad")));
    }
}

TEST(VectorBufferShape, TypeAndFrameSizes)
{
    const VectorBuffer one(Size3(3, 2, 1), 1, 8, 8, 1, true, 1);
    EXPECT_EQ(one.getTypeIdentifier(), QStringLiteral("VectorBuffer"));
    EXPECT_TRUE(one.AllFramesHaveSameSize());
    EXPECT_TRUE(VectorBuffer(Size3(3, 2, 2), 3, 8, 8, 1, true, 1).AllFramesHaveSameSize());
    EXPECT_FALSE(VectorBuffer::CreateWithDifferentVolumeSizes({Volume(1), Volume(2)}, nullptr).AllFramesHaveSameSize());
    // The odd frame is the third and differs only in width, so comparing depths, or just the first
    // two frames, is not enough.
    EXPECT_FALSE(
        VectorBuffer::CreateWithDifferentVolumeSizes({Volume(), Volume(), Volume(2, 8, 8, 4, true, 1, 4)}, nullptr)
            .AllFramesHaveSameSize());
}

// Arithmetic.

TEST(VectorBufferArithmetic, FrameByFrame)
{
    VectorBuffer a(Size3(3, 2, 2), 2, 8, 8, 4, true, 1);
    VectorBuffer b(Size3(3, 2, 2), 2, 8, 8, 4, true, 1);
    for (unsigned int i = 0; i < 2; ++i)
    {
        // Frame 0 and frame 1 get different patterns, so a result computed from the wrong frame of
        // a does not match.
        Fill(a.getFrame(i), float(i));
        Fill(b.getFrame(i), 10.0f);
    }
    const std::vector<float> before = Snapshot(a);
    const VectorBuffer sum = a + b;
    const VectorBuffer difference = a - b;
    const VectorBuffer doubled = a * 2.0f;
    const VectorBuffer halved = a / 2.0f;
    EXPECT_EQ(Snapshot(a), before);
    const Vec va = Pattern(2, 1, 1, 0, 1.0f);
    const Vec vb = Pattern(2, 1, 1, 0, 10.0f);
    EXPECT_EQ(sum.getFrame(1).GetVector(2, 1, 1), Vec(va.x + vb.x, va.y + vb.y, va.z + vb.z));
    EXPECT_EQ(difference.getFrame(1).GetVector(2, 1, 1), Vec(va.x - vb.x, va.y - vb.y, va.z - vb.z));
    EXPECT_EQ(doubled.getFrame(1).GetVector(2, 1, 1), Vec(2 * va.x, 2 * va.y, 2 * va.z));
    EXPECT_EQ(halved.getFrame(1).GetVector(2, 1, 1), Vec(va.x / 2, va.y / 2, va.z / 2));

    // An image buffer of fewer frames changes the common frames only.
    VectorBuffer three(Size3(3, 2, 2), 3, 8, 8, 4, true, 1);
    for (unsigned int i = 0; i < 3; ++i)
        Fill(three.getFrame(i), 1.0f);
    // Two frames of 3 by 2 by 2 with the value 3 throughout. Multiplying triples frames 0 and 1 of
    // the three-frame buffer and leaves frame 2 as it was; dividing by the same image then
    // restores the first two.
    const ImageBuffer<unsigned short> image(3, 2, 2, 2, 3, true);
    three *= image;
    EXPECT_EQ(three.getFrame(1).GetVector(2, 1, 1), Vec(3 * va.x, 3 * va.y, 3 * va.z));
    EXPECT_EQ(three.getFrame(2).GetVector(2, 1, 1), va);
    const VectorBuffer divided = three / image;
    EXPECT_EQ(divided.getFrame(0).GetVector(2, 1, 1), va);
    EXPECT_EQ(divided.getFrame(2).GetVector(2, 1, 1), va);
}

TEST(VectorBufferArithmetic, RefusedOperationsChangeNoFrame)
{
    struct Case
    {
        const char* name;
        std::function<void(VectorBuffer&)> apply;
        QString message;
    };
    const std::vector<Case> cases = {
        {"frame count", [](VectorBuffer& b) { b += VectorBuffer(Size3(3, 2, 2), 3, 8, 8, 4, true, 1); },
         "Arithmetic operations on VectorBuffer  don't allow different sizes."},
        {"frame count, free form",
         [](VectorBuffer& b) { (void)(b - VectorBuffer(Size3(3, 2, 2), 1, 8, 8, 4, true, 1)); },
         "Arithmetic operations on VectorBuffer  don't allow different sizes."},
        {"depth of the last frame",
         [](VectorBuffer& b) {
             // Frame 0 fits and only frame 1 has the wrong depth, so subtracting while checking
             // frame by frame would already have changed frame 0.
             b -= VectorBuffer::CreateWithDifferentVolumeSizes({Volume(), Volume(3)}, nullptr);
         },
         "Arithmetic operations on vector volumes don't allow different grid depths."},
        {"grid of the last frame's last plane",
         [](VectorBuffer& b) {
             auto last = Volume();
             // Only the last plane of the last frame gets grid y 16, so every plane before it
             // passes and the mismatch turns up at the very end.
             last->getPlane(1).SetGrid(8, 16);
             b += VectorBuffer::CreateWithDifferentVolumeSizes({Volume(), last}, nullptr);
         },
         "Arithmetic operations on vector fields don't allow vector fields with different grid sizes in y."},
        {"image frame with fewer planes",
         [](VectorBuffer& b) {
             std::vector<ImageVolume<float>> frames;
             frames.emplace_back(Size3(3, 2, 2), 2.0f, true);
             // The second image frame has a single plane, while the buffer's second frame has two,
             // so there is no image plane for z = 1.
             frames.emplace_back(Size3(3, 2, 1), 2.0f, true);
             b *= ImageBuffer<float>(std::move(frames), AttributesContainer());
         },
         "z-plane does not exist"},
        {"image of another size", [](VectorBuffer& b) { b /= ImageBuffer<double>(3, 3, 2, 2, 2.0, true); },
         "The size of the image and this vector field aren't equal."},
    };
    for (const Case& c : cases)
    {
        VectorBuffer buffer(Size3(3, 2, 2), 2, 8, 8, 4, true, 1);
        Fill(buffer.getFrame(0), 1.0f);
        Fill(buffer.getFrame(1), 2.0f);
        const std::vector<float> before = Snapshot(buffer);
        EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { c.apply(buffer); }), c.message) << c.name;
        // This holds for the free form too, which works on a copy and has to leave its left
        // operand alone when it throws.
        EXPECT_EQ(Snapshot(buffer), before) << c.name;
    }
}
