#include "Core/DataObjects/FrameTransformer.h"

#include "Core/Common/Exception.h"

#include <gtest/gtest.h>

#include <QStringList>

using namespace DataObjects;

namespace
{
// A step with a settable id and label; its parameter tells clones from the original.
class NamedStep : public FrameTransformer
{
public:
    // The defaults make the class constructible without arguments, and the derived steps below
    // choose their own id and label through the same constructor.
    NamedStep(QString id = QStringLiteral("named-step"), QString label = QStringLiteral("Named step"))
        : m_id(std::move(id)), m_label(std::move(label))
    {
        ++alive;
    }
    // Written out because copies must be counted too. A clone comes from this constructor while
    // its destructor counts down, so without the increment each clone would pull the counter below
    // the true number.
    NamedStep(const NamedStep& other)
        : FrameTransformer(other), m_id(other.m_id), m_label(other.m_label), parameter(other.parameter)
    {
        ++alive;
    }
    // Runs for clones as well as prototypes, so the log holds the id of each destroyed object in
    // order of destruction.
    ~NamedStep() override
    {
        --alive;
        destroyed.append(m_id);
    }

    QSize transformed(const QSize& size) const override { return size; }
    FrameData transformed(FrameData&& frame) const override { return std::move(frame); }
    void update(Attributes&) const override {}
    QString id() const override { return m_id; }
    QVersionNumber minimalZentuVersion() const override { return QVersionNumber(10, 2, 0); }
    QString label() const override { return m_label; }
    Category category() const override { return Offset; }
    void store(const QString&) const override {}
    void load(const QString&) override {}
    std::unique_ptr<FrameTransformer> clone() const override { return std::make_unique<NamedStep>(*this); }

    // Both statics are shared by the whole test program and are not reset between tests. A test
    // must therefore compare with a value read beforehand or clear the list first.
    static inline int alive = 0;
    static inline QStringList destroyed;

    QString m_id;
    QString m_label;
    // Not part of the constructor arguments, so it is 0 in a new step and differs only after a
    // test sets it.
    int parameter = 0;
};

// Takes no arguments, so that it can be registered by its type alone; the empty id is what the
// registry must refuse.
struct EmptyIdStep : NamedStep
{
    EmptyIdStep() : NamedStep(QString(), QStringLiteral("Nameless")) {}
};

// Has the id and label of the library's offset step. It is accepted by a new registry, where the
// id is still free, and refused by the shared one.
struct DuplicateOffsetStep : NamedStep
{
    DuplicateOffsetStep() : NamedStep(QStringLiteral("add-offset"), QStringLiteral("Add fixed pixel offset")) {}
};

// Catches this one exception class only; an exception of another class leaves the function and
// fails the test. The text for a normal return differs from the messages the tests expect.
template <typename Function>
QString messageOf(Function function)
{
    try
    {
        function();
    }
    catch (const RTE::InvalidArgumentError& error)
    {
        return error.message();
    }
    return QStringLiteral("<no InvalidArgumentError>");
}
} // namespace

TEST(FrameTransformers, RefusedRegistrationsLeaveTheRegistryUnchanged)
{
    FrameTransformers registry;
    // The first registration succeeds and returns 0; it takes the id that the later cases collide
    // with.
    EXPECT_EQ(registry.registerTransformer<DuplicateOffsetStep>(), 0);
    EXPECT_EQ(registry.size(), 1u);
    // Read after the first registration, so the count includes the prototype that the registry
    // keeps.
    const int aliveBefore = NamedStep::alive;

    const struct
    {
        // The registration is stored as a function, so the refused step is built only when the
        // loop calls it, after the live count was taken.
        std::function<void()> registration;
        QString message;
    } cases[] = {
        {[&] { registry.registerTransformer<EmptyIdStep>(); }, QStringLiteral("Transformer has invalid ID")},
        {[&] { registry.registerTransformer<DuplicateOffsetStep>(); },
         QStringLiteral("Frame transformer 'Add fixed pixel offset' is already registered (id: add-offset")},
        {[&] { registry.registerPrototype(std::make_unique<NamedStep>("add-offset", "Other label")); },
         QStringLiteral("Frame transformer 'Other label' is already registered (id: add-offset")},
    };
    // The third case has another label but the same id, so the id alone decides. The message
    // quotes the label of the refused step, not that of the registered one.
    for (const auto& c : cases)
    {
        EXPECT_EQ(messageOf(c.registration), c.message);
        EXPECT_EQ(registry.size(), 1u);
        EXPECT_EQ(NamedStep::alive, aliveBefore) << "the refused prototype is destroyed";
    }
}

TEST(FrameTransformers, LookUpIsExactAndCreateClones)
{
    FrameTransformers registry;
    registry.registerPrototype(std::make_unique<NamedStep>("first", "First"));
    registry.registerPrototype(std::make_unique<NamedStep>("second", "Second"));

    const struct
    {
        // The misses differ from "first" in case, by a missing last letter or by a trailing space,
        // and the empty id finds nothing either.
        QString id;
        bool found;
    } cases[] = {
        {"first", true}, {"second", true}, {"First", false}, {"firs", false}, {"first ", false}, {"", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.id.toStdString());
        EXPECT_EQ(registry.exists(c.id), c.found);
        const auto created = registry.create(c.id);
        // An unknown id gives an empty optional and no exception, and exists and create must agree
        // on each id.
        ASSERT_EQ(created.has_value(), c.found);
        if (c.found)
        {
            ASSERT_TRUE(*created);
            EXPECT_EQ((*created)->id(), c.id);
        }
    }

    // Each create is a new object; changing one leaves the prototype as it was.
    auto one = registry.create("first");
    auto two = registry.create("first");
    ASSERT_TRUE(one && two);
    EXPECT_NE(one->get(), two->get());
    // The first dereference opens the optional, the second the pointer.
    static_cast<NamedStep&>(**one).parameter = 7;
    // Copying carries the parameter along, so a changed prototype would show up here as 7.
    EXPECT_EQ(static_cast<NamedStep&>(**registry.create("first")).parameter, 0);
}

TEST(FrameTransformers, PrototypesAreDestroyedLastFirst)
{
    // Other tests have already logged destroyed steps, so the list is emptied first.
    NamedStep::destroyed.clear();
    {
        FrameTransformers registry;
        registry.registerPrototype(std::make_unique<NamedStep>("a", "A"));
        registry.registerPrototype(std::make_unique<NamedStep>("b", "B"));
        registry.registerPrototype(std::make_unique<NamedStep>("c", "C"));
    }
    // The inner block ends the life of the registry before this check. The order is part of its
    // contract: prototypes go in the reverse order of their registration.
    EXPECT_EQ(NamedStep::destroyed, QStringList({"c", "b", "a"}));
}

namespace
{
// Must stay above the table, which uses it in its labels: objects at namespace scope are
// initialised in the order of their definition within a file.
const QString degreeSign = QString(QChar(0x00B0));

struct Registered
{
    QString id;
    QString label;
    FrameTransformer::Category category;
};

// The steps of this library with their constants, as the registry holds them.
const Registered registeredSteps[] = {
    {"binning", "Bin image", FrameTransformer::Binning},
    {"add-offset", "Add fixed pixel offset", FrameTransformer::Offset},
    {"horinzontal-mirror", "Horizontal mirroring", FrameTransformer::Geometry},
    {"vertical-mirror", "Vertical mirroring", FrameTransformer::Geometry},
    {"rotate-180", "Rotation by 180" + degreeSign, FrameTransformer::Geometry},
    {"rotate-ccw-90", "Counterclockwise rotation by 90" + degreeSign, FrameTransformer::Geometry},
    {"rotate-ccw-90-vertical-mirror", "Counterclockwise rotation by 90" + degreeSign + " plus vertical mirror",
     FrameTransformer::Geometry},
    {"rotate-cw-90", "Clockwise rotation by 90" + degreeSign, FrameTransformer::Geometry},
    {"rotate-cw-90-vertical-mirror", "Clockwise rotation by 90" + degreeSign + " plus vertical mirror",
     FrameTransformer::Geometry},
};
} // namespace

TEST(FrameTransformers, EveryStepIsRegisteredWithItsConstants)
{
    // Nothing is registered here, so the steps must already be in the shared registry when the
    // test starts.
    const FrameTransformers& registry = frameTransformers();
    for (const Registered& step : registeredSteps)
    {
        SCOPED_TRACE(step.id.toStdString());
        ASSERT_TRUE(registry.exists(step.id));
        const auto created = registry.create(step.id);
        ASSERT_TRUE(created && *created);
        const FrameTransformer& transformer = **created;
        EXPECT_EQ(transformer.id(), step.id);
        EXPECT_EQ(transformer.label(), step.label);
        EXPECT_EQ(transformer.category(), step.category);
        EXPECT_EQ(transformer.minimalZentuVersion(), QVersionNumber(10, 2, 0));
    }
    // Near misses of registered ids: another spelling, other case or a missing direction. Look-up
    // must not correct them.
    for (const QString id : {"horizontal-mirror", "Binning", "Add-Offset", "rotate-90", ""})
    {
        EXPECT_FALSE(registry.exists(id)) << id.toStdString();
        EXPECT_FALSE(registry.create(id).has_value());
    }

    // A second class under a registered id is refused and the registry keeps its size.
    const std::size_t before = registry.size();
    // Both refusals go to the registry that other tests use too, so the size check after them also
    // guards those tests.
    EXPECT_EQ(messageOf([] { frameTransformers().registerTransformer<DuplicateOffsetStep>(); }),
              "Frame transformer 'Add fixed pixel offset' is already registered (id: add-offset");
    EXPECT_EQ(messageOf([] { frameTransformers().registerTransformer<EmptyIdStep>(); }), "Transformer has invalid ID");
    EXPECT_EQ(registry.size(), before);
}
