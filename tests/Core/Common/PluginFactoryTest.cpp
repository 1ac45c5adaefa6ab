/*
 * Checks the plug-in factory singleton: registering, looking up, creating and removing entries
 * keyed by a name and a type, plus the guarded path by which plug-ins register themselves at load.
 * The factory outlives each test, so the fixture clears what was put under one group name and
 * resets the observer and the error list. Instances of a small plug-in template serve as
 * distinguishable creators, and their static members show which creator ran and with which
 * context.
 */
#include "Core/Common/PluginFactory.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace
{
const std::string Group = "Test.PluginFactory";

template <int N>
class TestPlugin : public RTE::I_Plugin
{
public:
    // Each N has its own copy of these statics. They live on from test to test, so a test that
    // checks the count sets it to zero first.
    static inline int created = 0;
    static inline RTE::I_CreationContext* lastContext = nullptr;

    std::string GetPluginName() override { return Group; }
    // Built from N, not from the type used at registration: TestPlugin<1> registered as "A" still
    // answers "T1", which reveals the creator behind an object.
    std::string GetPluginType() override { return "T" + std::to_string(N); }
    std::string GetPluginDescription() override { return "test plug-in"; }

    static std::unique_ptr<RTE::I_Plugin> CreateObject(RTE::I_CreationContext* context)
    {
        ++created;
        lastContext = context;
        return std::make_unique<TestPlugin>();
    }
};

class Context : public RTE::I_CreationContext
{
public:
    Context(std::string name, std::string type) : m_name(std::move(name)), m_type(std::move(type)) {}
    std::string GetPluginName() override { return m_name; }
    std::string GetPluginType() override { return m_type; }

private:
    std::string m_name, m_type;
};

class PluginFactory : public ::testing::Test
{
protected:
    RTE::C_PluginFactory* factory = RTE::C_PluginFactory::GetInstance();

    void TearDown() override
    {
        // Only this group is removed; entries that were registered at load under other names have
        // to stay.
        for (const auto& type : factory->GetListOfPluginTypes(Group))
            factory->DeregisterPlugin(Group, type);
        // An observer may capture locals of a test by reference, as the first test does, so it
        // must not stay set for registrations made after that test.
        factory->SetRegistrationObserver({});
        factory->ClearRegistrationErrors();
    }
};

TEST_F(PluginFactory, FirstRegistrationWinsAndIsReportedOnce)
{
    std::vector<std::string> observed;
    factory->SetRegistrationObserver(
        [&](const std::string& n, const std::string& t) { observed.push_back(n + "/" + t); });
    // Other plug-ins may already be registered at load, so the total is compared with this
    // starting value.
    const size_t before = factory->GetNumberOfPlugins();

    EXPECT_TRUE(factory->RegisterPlugin(Group, "A", "first", &TestPlugin<1>::CreateObject));
    // The key is taken, so the call returns false, the description "first" stays and the observer
    // is not told: two entries are observed for three calls.
    EXPECT_FALSE(factory->RegisterPlugin(Group, "A", "second", &TestPlugin<2>::CreateObject));
    EXPECT_TRUE(factory->RegisterPlugin(Group, "B", "bee", &TestPlugin<2>::CreateObject));

    EXPECT_EQ(factory->GetNumberOfPlugins(), before + 2);
    EXPECT_EQ(factory->GetListOfPluginTypes(Group), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(factory->GetListOfPluginDescriptions(Group), (std::vector<std::string>{"first", "bee"}));
    EXPECT_EQ(observed, (std::vector<std::string>{Group + "/A", Group + "/B"}));

    TestPlugin<1>::created = 0;
    auto plugin = factory->CreatePluginObjectPtr(Group, "A");
    ASSERT_TRUE(plugin);
    EXPECT_EQ(plugin->GetPluginType(), "T1");
    EXPECT_EQ(TestPlugin<1>::created, 1);
    // Creating without a context hands the creator a null pointer.
    EXPECT_EQ(TestPlugin<1>::lastContext, nullptr);
}

TEST_F(PluginFactory, LookupIsExactAndCaseSensitive)
{
    factory->RegisterPlugin(Group, "Zlib", "z", &TestPlugin<1>::CreateObject);
    // Apart from the first row, each is a near miss: other case, trailing space, prefix, or a
    // group name with other case or an extra letter.
    const struct
    {
        std::string name, type;
        bool found;
    } cases[] = {
        {Group, "Zlib", true},
        {Group, "zlib", false},
        {Group, "Zlib ", false},
        {Group, "Zli", false},
        {"test.pluginfactory", "Zlib", false},
        {Group + "x", "Zlib", false},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(factory->Find(c.name, c.type) != nullptr, c.found) << c.name << "/" << c.type;
        EXPECT_EQ(factory->CreatePluginObjectPtr(c.name, c.type) != nullptr, c.found);
        EXPECT_EQ(factory->CreatePluginObject(c.name, c.type) != nullptr, c.found);
    }
    EXPECT_TRUE(factory->GetListOfPluginTypes("Nothing.Uses.This").empty());
}

TEST_F(PluginFactory, DeregisterAndRegisterAgainMovesToTheEnd)
{
    factory->RegisterPlugin(Group, "A", "a", &TestPlugin<1>::CreateObject);
    factory->RegisterPlugin(Group, "B", "b", &TestPlugin<2>::CreateObject);
    factory->RegisterPlugin(Group, "C", "c", &TestPlugin<3>::CreateObject);
    factory->DeregisterPlugin(Group, "A");
    // Removing an unknown type has no effect on the others.
    factory->DeregisterPlugin(Group, "not registered");
    factory->RegisterPlugin(Group, "A", "a", &TestPlugin<1>::CreateObject);
    // The list follows the order of registration: A, B, C becomes B, C and then B, C, A.
    EXPECT_EQ(factory->GetListOfPluginTypes(Group), (std::vector<std::string>{"B", "C", "A"}));
    const auto names = factory->GetListOfPlugins();
    // A name is listed once per registered type, not once overall.
    EXPECT_EQ(std::count(names.begin(), names.end(), Group), 3);
}

TEST_F(PluginFactory, CreationWithContextChecksNameAndType)
{
    factory->RegisterPlugin(Group, "A", "a", &TestPlugin<1>::CreateObject);
    TestPlugin<1>::created = 0;
    Context wrongType(Group, "B"), wrongName("Other", "A"), right(Group, "A");
    // A context that disagrees in type or name gives an empty result before the creator runs, so
    // the count stays 0.
    EXPECT_FALSE(factory->CreatePluginObject(Group, "A", wrongType));
    EXPECT_FALSE(factory->CreatePluginObject(Group, "A", wrongName));
    EXPECT_EQ(TestPlugin<1>::created, 0);
    EXPECT_TRUE(factory->CreatePluginObject(Group, "A", right));
    EXPECT_EQ(TestPlugin<1>::lastContext, &right);
}

TEST_F(PluginFactory, RegistrationErrorsAreRecordedNotThrown)
{
    RTE::C_PluginRegistry::GuardRegistration([] { throw std::runtime_error("boom"); });
    RTE::C_PluginRegistry::GuardRegistration([] { throw 42; });
    // The text of a std::exception is appended; anything else, such as the thrown int, gets a
    // fixed sentence. Errors are kept in the order they occurred.
    EXPECT_EQ(factory->GetRegistrationErrors(),
              (std::vector<std::string>{"Exception during plugin auto registration: boom",
                                        "Unknown exception during plugin auto registration."}));
    factory->ClearRegistrationErrors();
    EXPECT_TRUE(factory->GetRegistrationErrors().empty());
}

// N = 9 is used nowhere else here, so its statics are not disturbed. The inherited CreateObject
// makes a TestPlugin<9>, not a SelfRegistering.
struct SelfRegistering : TestPlugin<9>
{
    static inline int registrations = 0;
    static void pluginRegister()
    {
        ++registrations;
        // The name differs from Group, so the fixture's TearDown does not remove this entry before
        // the last test looks for it.
        RTE::C_PluginRegistry::RegisterGuarded("Test.Self", "Self", "self", &SelfRegistering::CreateObject);
    }
    static void pluginUnregister() { RTE::C_PluginRegistry::GetInstance()->DeregisterPlugin("Test.Self", "Self"); }
};
} // namespace

RTE_PLUGIN_AUTO_REGISTER(SelfRegistering)

namespace
{
TEST(PluginAutoRegistration, RegistersOnceAtLoad)
{
    EXPECT_EQ(SelfRegistering::registrations, 1);
    EXPECT_NE(RTE::C_PluginFactory::GetInstance()->Find("Test.Self", "Self"), nullptr);
}
} // namespace
