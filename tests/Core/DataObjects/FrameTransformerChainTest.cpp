/*
 * Tests how frame steps are kept sorted by category, with one step for each category, and applied
 * in turn to sizes, frames and attributes. Adding or removing a step yields a new chain, so the
 * cases build chains from nested calls and look into them through the visitor, which hands out the
 * steps in chain order. The attribute cases turn on a guard attribute: update works while it is
 * "0", sets it to "1" when done, and puts the record back when a step throws, so that a repeated
 * update starts from the same values.
 */
#include "Core/DataObjects/FrameTransformerChain.h"

#include "Core/Common/Exception.h"
#include "Core/DataObjects/AddOffset.h"
#include "Core/DataObjects/AttributesContainer.h"
#include "Core/DataObjects/Binner.h"
#include "Core/DataObjects/FrameProcessingAttributes.h"
#include "Core/DataObjects/GeometryTransformers.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <functional>

using namespace DataObjects;

namespace
{
// The ids come in the order the visitor meets the steps, so comparing the list checks the order as
// well as the content.
QStringList idsOf(const FrameTransformerChain& chain)
{
    QStringList ids;
    chain.forEachTransformer([&](const FrameTransformer& step) { ids.append(step.id()); });
    return ids;
}

// The pointers are borrowed from the chain and stay valid only while it lives. They let a test
// tell a step that was moved in from one that was cloned.
std::vector<const FrameTransformer*> stepsOf(const FrameTransformerChain& chain)
{
    std::vector<const FrameTransformer*> steps;
    chain.forEachTransformer([&](const FrameTransformer& step) { steps.push_back(&step); });
    return steps;
}

// Entries are set in list order, and a name given twice would be set twice.
AttributesContainer attributesOf(std::initializer_list<std::pair<std::string, AttributeValue>> entries)
{
    AttributesContainer attributes;
    for (const auto& [name, value] : entries)
        attributes.setAV(name, value);
    return attributes;
}

// A missing attribute gets a text of its own, so it cannot be mistaken for one with an empty
// value.
QString textOf(const Attributes& attributes, const std::string& name)
{
    return attributes.contains(name) ? attributes.attributeValue(name).toString() : QStringLiteral("<missing>");
}

// A step of a chosen category whose update records its call and may fail.
class RecordingStep : public FrameTransformer
{
public:
    RecordingStep(Category category, bool fails) : m_category(category), m_fails(fails) {}
    QSize transformed(const QSize& size) const override { return size; }
    FrameData transformed(FrameData&& frame) const override { return std::move(frame); }
    void update(Attributes& attributes) const override
    {
        // The write comes before the throw, so a failing step leaves a changed "RGBFrame" behind
        // that the chain has to undo.
        attributes.setValue("RGBFrame", QStringLiteral("513"));
        if (m_fails)
            RTE_THROW(RTE::LogicError, QStringLiteral("step failed"));
    }
    // The category number goes into the id, for example "recording-0" for category 0.
    QString id() const override { return QStringLiteral("recording-%1").arg(int(m_category)); }
    QVersionNumber minimalZentuVersion() const override { return QVersionNumber(10, 2, 0); }
    QString label() const override { return id(); }
    Category category() const override { return m_category; }
    void store(const QString&) const override {}
    void load(const QString&) override {}
    std::unique_ptr<FrameTransformer> clone() const override { return std::make_unique<RecordingStep>(*this); }

private:
    Category m_category;
    bool m_fails;
};
} // namespace

TEST(FrameTransformerChain, StepsStayInCategoryOrder)
{
    // The chain is const and checked again further down, which shows that with leaves its source
    // untouched.
    const FrameTransformerChain empty;
    EXPECT_TRUE(empty.empty());
    // The steps are added as binning, mirror, offset but come out as binning, offset, mirror: the
    // category decides the place, not the order of the calls.
    const FrameTransformerChain first = empty.with(std::make_unique<Binner>(2, 2))
                                            .with(std::make_unique<HorizontalMirror>())
                                            .with(std::make_unique<AddOffset>(5));
    EXPECT_EQ(idsOf(first), QStringList({"binning", "add-offset", "horinzontal-mirror"}));
    EXPECT_EQ(first.size(), 3u);
    EXPECT_TRUE(empty.empty()) << "with returns a new chain";

    // Both mirrors are Geometry steps, so the vertical one takes the place of the horizontal one
    // and the size stays at three. The chain it was derived from keeps its own mirror.
    const FrameTransformerChain second = first.with(std::make_unique<VerticalMirror>());
    EXPECT_EQ(idsOf(second), QStringList({"binning", "add-offset", "vertical-mirror"}));
    EXPECT_EQ(idsOf(first), QStringList({"binning", "add-offset", "horinzontal-mirror"}));

    // Each removal starts again from the same three steps. The chain has no DarkImage step, so
    // removing that category must give back all three ids.
    const struct
    {
        FrameTransformer::Category category;
        QStringList ids;
    } removals[] = {
        {FrameTransformer::Offset, {"binning", "vertical-mirror"}},
        {FrameTransformer::Binning, {"add-offset", "vertical-mirror"}},
        {FrameTransformer::Geometry, {"binning", "add-offset"}},
        {FrameTransformer::DarkImage, {"binning", "add-offset", "vertical-mirror"}},
    };
    for (const auto& removal : removals)
        EXPECT_EQ(idsOf(second.without(removal.category)), removal.ids) << int(removal.category);

    // Every category, added in reverse order, comes out ascending.
    FrameTransformerChain all;
    // The loop runs down from Geometry to IntensityCorrection1 and adds a step for each value
    // between them. The expected list 0 to 7 fixes the numbers too: a category added to or taken
    // from that range changes the result.
    for (int category = FrameTransformer::Geometry; category >= FrameTransformer::IntensityCorrection1; --category)
        all = all.with(std::make_unique<RecordingStep>(FrameTransformer::Category(category), false));
    std::vector<int> categories;
    all.forEachTransformer([&](const FrameTransformer& step) { categories.push_back(step.category()); });
    EXPECT_EQ(categories, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
}

TEST(FrameTransformerChain, WithMovesTheStepInAndRefusesNull)
{
    auto offset = std::make_unique<AddOffset>(5);
    const FrameTransformer* const pointer = offset.get();
    const FrameTransformerChain chain = FrameTransformerChain().with(std::move(offset));
    // A moved-from unique_ptr is null, so the caller no longer owns the step.
    EXPECT_EQ(offset, nullptr);
    // The address taken before the move must be the one found in the chain; a clone would have
    // another.
    EXPECT_EQ(stepsOf(chain).front(), pointer) << "the new step is moved in, not cloned";

    try
    {
        (void)chain.with(nullptr);
        ADD_FAILURE() << "null accepted";
    }
    catch (const RTE::InvalidArgumentError& error)
    {
        // A null step is refused by an exception with this exact text, and the chain it was
        // offered to still has its one step afterwards.
        EXPECT_EQ(error.message(), "Cannot add null pointer to transformer chain");
    }
    EXPECT_EQ(chain.size(), 1u);
}

TEST(FrameTransformerChain, CopiesCloneEveryStep)
{
    const FrameTransformerChain source =
        FrameTransformerChain().with(std::make_unique<Binner>(2, 3)).with(std::make_unique<AddOffset>(-7));
    // Compares a copy with the source step by step. An ASSERT in here leaves only the lambda, not
    // the test, but it does keep the loop from running past the shorter list.
    const auto check = [&](const FrameTransformerChain& copy) {
        const auto original = stepsOf(source);
        const auto copied = stepsOf(copy);
        ASSERT_EQ(copied.size(), original.size());
        for (std::size_t i = 0; i < copied.size(); ++i)
        {
            // Different addresses with equal ids mean that the copy owns steps of its own, so
            // neither chain depends on the lifetime of the other.
            EXPECT_NE(copied[i], original[i]);
            EXPECT_EQ(copied[i]->id(), original[i]->id());
        }
        // The casts rely on the category order: the binner is at index 0 and the offset at index
        // 1. The parameters 2, 3 and -7 show that cloning carries them over and does not fall back
        // to defaults.
        EXPECT_EQ(static_cast<const Binner*>(copied[0])->xBinning(), 2);
        EXPECT_EQ(static_cast<const Binner*>(copied[0])->yBinning(), 3);
        EXPECT_EQ(static_cast<const AddOffset*>(copied[1])->offset(), -7);
    };
    const FrameTransformerChain constructed(source);
    check(constructed);
    // The target starts with a mirror, so the assignment has to drop an old step and not merely
    // fill an empty chain.
    FrameTransformerChain assigned = FrameTransformerChain().with(std::make_unique<VerticalMirror>());
    assigned = source;
    check(assigned);
    FrameTransformerChain& alias = assigned;
    // Assigning a chain to itself must not lose its steps, which would happen if the old ones were
    // cleared before the clones were made.
    assigned = alias;
    check(assigned);

    FrameTransformerChain moved(std::move(assigned));
    // The chain promises more than the language asks for: after the move the source is empty, not
    // just in some valid state.
    EXPECT_TRUE(assigned.empty()); // NOLINT(bugprone-use-after-move)
    check(moved);
}

TEST(FrameTransformerChain, SizesAndFramesPassEveryStep)
{
    const FrameTransformerChain chain =
        FrameTransformerChain().with(std::make_unique<RotateCw90>()).with(std::make_unique<Binner>(2, 2));
    // Binning gives 50 x 25 and the turn makes it 25 x 50. Turning first would end at the same
    // size, so the order of the steps is proved by the pixels below and not here.
    EXPECT_EQ(chain.transformed(QSize(100, 50)), QSize(25, 50));
    EXPECT_EQ(FrameTransformerChain().transformed(QSize(100, 50)), QSize(100, 50));

    // Binning first (4 x 2 -> 2 x 1: 14 22), then the offset, then the turn (1 x 2).
    const FrameTransformerChain frames = chain.with(std::make_unique<AddOffset>(1000));
    FrameData frame(QSize(4, 2));
    const std::uint16_t pixels[] = {1, 2, 3, 4, 5, 6, 7, 8};
    std::copy(std::begin(pixels), std::end(pixels), frame.begin());
    // The bins sum to 1 + 2 + 5 + 6 = 14 and 3 + 4 + 7 + 8 = 22. With the offset ahead of the
    // binning, each sum would hold 1000 four times and the first pixel would be 4014.
    const FrameData result = frames.transformed(std::move(frame));
    ASSERT_EQ(result.frameSize(), QSize(1, 2));
    EXPECT_EQ(result.data()[0], 1014);
    EXPECT_EQ(result.data()[1], 1022);
    // The size computed without a frame must agree with the size of the frame that was really
    // produced.
    EXPECT_EQ(frames.transformed(QSize(4, 2)), result.frameSize());
}

TEST(FrameTransformerChain, ForEachWithoutFunction)
{
    // An empty chain has no step to pass on, so the empty function is not called. With one step
    // the call happens, and std::function throws.
    EXPECT_NO_THROW(FrameTransformerChain().forEachTransformer({}));
    const FrameTransformerChain chain = FrameTransformerChain().with(std::make_unique<AddOffset>(1));
    EXPECT_THROW(chain.forEachTransformer({}), std::bad_function_call);
}

TEST(FrameTransformerChain, UpdateRunsOnceUnderTheGuard)
{
    const FrameTransformerChain chain =
        FrameTransformerChain().with(std::make_unique<AddOffset>(3)).with(std::make_unique<HorizontalMirror>());

    // The empty string stands for a missing guard, "1" for a record that is already updated. In
    // both cases update must leave the record alone.
    for (const char* guard : {"", "1"})
    {
        AttributesContainer attributes = attributesOf({{"RGBFrame", "0"}});
        if (*guard)
            attributes.setValue("Acq.AttributesTransformed", QString(guard));
        const AttributesContainer before(attributes);
        chain.update(attributes);
        EXPECT_EQ(attributes.toStdVector().size(), before.toStdVector().size());
        EXPECT_FALSE(attributes.contains("FrameProcessing"));
    }

    // Only the guard value "0" lets the steps run. The record has no "FrameProcessing", without
    // which a geometry step alone would throw, so the update must supply it before the mirror
    // runs.
    AttributesContainer attributes = attributesOf({{"Acq.AttributesTransformed", "0"}, {"RGBFrame", "0"}});
    chain.update(attributes);
    // The value 130 is 128 + 2: a geometry step turns "0" into "2", which leaves 128 for the
    // offset step.
    EXPECT_EQ(textOf(attributes, "FrameProcessing"), "130");
    EXPECT_EQ(textOf(attributes, "FrameRotation"), "1");
    EXPECT_EQ(textOf(attributes, "Acq.AttributesTransformed"), "1");
    // The guard is now "1", so the second call changes nothing. Were the steps run again, the
    // mirror would find "FrameRotation" already written and refuse.
    chain.update(attributes);
    EXPECT_EQ(textOf(attributes, "FrameProcessing"), "130");
}

TEST(FrameTransformerChain, FailingStepPutsTheRecordBack)
{
    // A binner and a quarter turn succeed, then a later step fails: without the restore
    // the next update would halve "RealFrameSize" again and swap it back.
    const FrameTransformerChain chain = FrameTransformerChain()
                                            .with(std::make_unique<Binner>(2, 2))
                                            .with(std::make_unique<RotateCw90>())
                                            .with(std::make_unique<RecordingStep>(FrameTransformer::Background, true));
    // In the first record "FrameProcessing", "FrameRotation" and "AOIused" are missing, so
    // whatever the update adds must be removed again. In the second they are present, so their old
    // values must come back.
    const struct
    {
        std::vector<std::pair<std::string, AttributeValue>> present;
    } cases[] = {
        {{{"RealFrameSize", std::vector<int>{640, 480}}, {"RGBFrame", "1"}}},
        {{{"RealFrameSize", std::vector<int>{640, 480}},
          {"RGBFrame", "257"},
          {"FrameProcessing", "8"},
          {"FrameRotation", "0"},
          {"AOIused", std::vector<int>{2, 4, 1, 3}}}},
    };
    for (const auto& c : cases)
    {
        AttributesContainer attributes = attributesOf({{"Acq.AttributesTransformed", "0"}, {"Other", "kept"}});
        for (const auto& [name, value] : c.present)
            attributes.setAV(name, value);
        const AttributesContainer before(attributes);
        EXPECT_THROW(chain.update(attributes), RTE::LogicError);
        const auto now = attributes.toStdVector();
        const auto was = before.toStdVector();
        // Equal sizes catch attributes left over from the failed update. The loop compares by
        // index, so the order of the attributes must survive too.
        ASSERT_EQ(now.size(), was.size());
        for (std::size_t i = 0; i < now.size(); ++i)
        {
            EXPECT_EQ(now[i].name, was[i].name);
            EXPECT_EQ(now[i].value, was[i].value) << now[i].name;
        }
    }

    // A step's own update called alone keeps what it wrote before failing.
    AttributesContainer alone = attributesOf({{"FrameProcessing", "0"}});
    // The record has no "RealFrameSize", which a quarter turn needs, so the step throws after it
    // has written the rotation and the processing flag. Undoing such a partial write is the work
    // of the chain, not of the step.
    EXPECT_THROW(RotateCw90().update(alone), RTE::LogicError);
    EXPECT_EQ(textOf(alone, "FrameRotation"), "6");
    EXPECT_EQ(textOf(alone, "FrameProcessing"), "2");
}
