/*
 * Tests the process-wide store that keeps one parameter tree per definition name and instance
 * number, together with the registry of factories that builds a tree on its first request. A test
 * registers a factory, server.Get runs it through the registry, and later calls return the stored
 * tree. Both objects outlive a test, so the fixture notes each name it defines and clears it in
 * TearDown. The thread tests park a factory between two gates, one telling that it was entered and
 * one letting it go on, to see which calls wait meanwhile.
 */
#include "Core/Common/Parameter/DefinitionRegistry.h"
#include "Core/Common/Parameter/ParameterServer.h"

#include "Core/Common/ThrownMessage.h"
#include "Core/Common/Parameter/BoundedThread.h"

#include <gtest/gtest.h>

#include <atomic>

using namespace RTE::Parameter;
using namespace ParameterTest;
using TestSupport::thrownMessage;

namespace
{
// Each call builds a new tree, so instances made by this factory are equal at first but share no
// nodes.
std::shared_ptr<C_Tree> gainTree()
{
    auto tree = CreateTree();
    tree->AddChild(CreateDouble(QStringLiteral("Gain"), 1.0));
    return tree;
}

//! Cleans the process-wide server and registry of everything a test put there.
class ParameterServer : public ::testing::Test
{
protected:
    C_ParameterServer& server = C_ParameterServer::GetInstance();
    DefinitionRegistry& registry = DefinitionRegistry::Instance();
    std::vector<QString> names;

    // A name may be noted twice when a test redefines it. TearDown then finds no trees in the
    // second pass, and deregistering an absent name does nothing.
    void define(const QString& name, TreeFactory factory)
    {
        names.push_back(name);
        registry.Register(name, std::move(factory));
    }

    void TearDown() override
    {
        for (const auto& name : names)
        {
            for (const auto& tree : server.GetList(name.toStdString()))
                server.Remove(name.toStdString(), server.GetKey(tree));
            registry.Deregister(name);
        }
    }
};

TEST_F(ParameterServer, OneTreePerPair)
{
    int built = 0;
    // The factory refers to a local of the test and stays registered until TearDown, so it must
    // not run once the test body has ended. The counter reaches 3: instances 0 and 1, then
    // instance 0 again after its removal.
    define(QStringLiteral("Test.Gain"), [&] {
        ++built;
        return gainTree();
    });
    const auto first = server.Get("Test.Gain", 0);
    EXPECT_EQ(server.Get("Test.Gain", 0), first);
    const auto other = server.Get("Test.Gain", 1);
    EXPECT_NE(other, first);
    EXPECT_TRUE(*other == *first);
    other->GetDouble(QStringLiteral("Gain"))->SetValue(2.0);
    EXPECT_TRUE(*other != *first);
    EXPECT_EQ(built, 2);

    EXPECT_TRUE(server.Contains("Test.Gain", 1));
    EXPECT_FALSE(server.Contains("Test.Gain", 2));
    EXPECT_FALSE(server.Contains("test.gain", 0));
    EXPECT_TRUE(server.Contains(first));
    // The lookup goes by identity: this tree has the same content as the stored one and is still
    // not found.
    EXPECT_FALSE(server.Contains(gainTree()));
    EXPECT_EQ(server.GetDefinitionName(other), "Test.Gain");
    EXPECT_EQ(server.GetKey(other), 1);

    server.Remove("Test.Gain", 7); // absent: nothing happens
    server.Remove("Test.Gain", 0);
    EXPECT_FALSE(server.Contains(first));
    EXPECT_EQ(thrownMessage<RTE::Exception>([&] { server.GetKey(first); }), QStringLiteral("Given tree not found"));
    EXPECT_THROW(server.GetDefinitionName(first), RTE::Exception);
    // The test still holds the removed tree, so the new one cannot get the same address and
    // comparing the pointers is meaningful.
    EXPECT_NE(server.Get("Test.Gain", 0), first); // a removed pair is built anew
    EXPECT_EQ(built, 3);
    EXPECT_EQ(first->GetDouble(QStringLiteral("Gain"))->GetValue(), 1.0); // the old tree lives on
}

TEST_F(ParameterServer, ListsInstancesInAscendingOrder)
{
    // The names differ only by a suffix or by case, so GetList has to match the whole name
    // exactly. The instances are requested as 2, -1, 0, which differs from the expected order.
    define(QStringLiteral("Test.Order"), gainTree);
    define(QStringLiteral("Test.Order.Longer"), gainTree);
    define(QStringLiteral("test.order"), gainTree);
    const auto two = server.Get("Test.Order", 2);
    const auto minusOne = server.Get("Test.Order", -1);
    const auto zero = server.Get("Test.Order", 0);
    server.Get("Test.Order.Longer", -5);
    const auto lower = server.Get("test.order", 0);
    EXPECT_EQ(server.GetList("Test.Order"), (std::vector<std::shared_ptr<C_Tree>>{minusOne, zero, two}));
    EXPECT_NE(lower, zero);
    EXPECT_EQ(server.GetList("test.order"), (std::vector<std::shared_ptr<C_Tree>>{lower}));
    EXPECT_TRUE(server.GetList("Test.Nothing").empty());

    using Key = Detail::C_ParameterServerImpl::S_InstanceKey;
    // The name is compared before the number, so the shorter name wins although 5 is greater than
    // -5.
    EXPECT_TRUE((Key{"Test.Order", 5} < Key{"Test.Order.Longer", -5})); // a prefix first
    // As an unsigned byte \xe4 is 228 and sorts after Z, which is 90. As a signed one it would be
    // -28 and sort before it.
    EXPECT_TRUE((Key{"Z", 0} < Key{"\xe4", 0}));                        // bytes compare unsigned
    EXPECT_TRUE((Key{"A", -1} < Key{"A", 0}));
    // A key must not be less than itself, otherwise ordered containers could not recognise equal
    // keys.
    EXPECT_FALSE((Key{"A", 0} < Key{"A", 0}));
}

TEST_F(ParameterServer, FailedCreationStoresNothing)
{
    EXPECT_EQ(thrownMessage<RTE::Exception>([&] { server.Get("Test.Unknown", 0); }),
              QStringLiteral("No definition for Test.Unknown found in parameter definition registry."));
    EXPECT_FALSE(server.Contains("Test.Unknown", 0));

    define(QStringLiteral("Test.Throwing"), []() -> std::shared_ptr<C_Tree> { throw std::runtime_error("factory"); });
    // The exception of the factory reaches the caller unchanged, and the pair is not left behind
    // half made.
    EXPECT_THROW(server.Get("Test.Throwing", 0), std::runtime_error);
    EXPECT_FALSE(server.Contains("Test.Throwing", 0));

    // An empty function can be registered. It fails only when a tree is requested and the function
    // is called.
    define(QStringLiteral("Test.Empty"), TreeFactory());
    EXPECT_THROW(server.Get("Test.Empty", 0), std::bad_function_call);
    EXPECT_FALSE(server.Contains("Test.Empty", 0));
}

TEST_F(ParameterServer, RegistryReplacesAndRemovesDefinitions)
{
    define(QStringLiteral("Test.Replace"), gainTree);
    define(QStringLiteral("Test.Replace"), [] {
        auto tree = CreateTree();
        tree->AddChild(CreateBool(QStringLiteral("Flag"), true));
        return tree;
    });
    EXPECT_TRUE(registry.Create(QStringLiteral("Test.Replace"))->Contains(QStringLiteral("Flag")));
    EXPECT_FALSE(registry.Contains(QStringLiteral("test.replace")));
    registry.Deregister(QStringLiteral("Test.Replace"));
    registry.Deregister(QStringLiteral("Test.Replace"));
    EXPECT_FALSE(registry.Contains(QStringLiteral("Test.Replace")));
    EXPECT_THROW(registry.Create(QStringLiteral("Test.Replace")), RTE::Exception);

    {
        // The object registers the name when it is constructed and removes it when the block ends,
        // so this name needs no entry in the fixture's list.
        DefinitionAutoRegistration automatic(QStringLiteral("Test.Automatic"), gainTree);
        EXPECT_TRUE(registry.Contains(QStringLiteral("Test.Automatic")));
    }
    EXPECT_FALSE(registry.Contains(QStringLiteral("Test.Automatic")));

    // A factory that re-registers its own name keeps running on its own copy.
    define(QStringLiteral("Test.Self"), [this] {
        registry.Register(QStringLiteral("Test.Self"), gainTree);
        auto tree = CreateTree();
        tree->AddChild(CreateText(QStringLiteral("Marker"), {}, {}, ReadWrite, QStringLiteral("first"), {}));
        return tree;
    });
    // The first call returns the tree with Marker although gainTree has already taken over the
    // name by then. Only the second call runs the replacement.
    EXPECT_TRUE(registry.Create(QStringLiteral("Test.Self"))->Contains(QStringLiteral("Marker")));
    EXPECT_TRUE(registry.Create(QStringLiteral("Test.Self"))->Contains(QStringLiteral("Gain")));
}

TEST_F(ParameterServer, ConcurrentFirstRequestsBuildOneTree)
{
    std::atomic<int> built{0};
    Gate inside, release;
    define(QStringLiteral("Test.Slow"), [&] {
        ++built;
        inside.open();
        release.waitOpen();
        return gainTree();
    });
    std::shared_ptr<C_Tree> first, second;
    BoundedThread a([&] { first = server.Get("Test.Slow", 3); });
    ASSERT_TRUE(inside.waitOpen());
    BoundedThread b([&] { second = server.Get("Test.Slow", 3); });
    // The second request has to wait for the first one. If it ran the factory itself, the count
    // below would be 2.
    EXPECT_FALSE(b.finishedWithin(StaysBlockedFor));
    release.open();
    ASSERT_TRUE(a.join());
    ASSERT_TRUE(b.join());
    EXPECT_EQ(built.load(), 1);
    EXPECT_EQ(first, second);
}

TEST_F(ParameterServer, FactoriesMayUseTheRegistryAndTheServer)
{
    define(QStringLiteral("Test.Inner"), gainTree);
    // The factory runs inside server.Get and calls Get again on the same thread, so a thread that
    // holds the server's lock must be able to take it once more.
    define(QStringLiteral("Test.Outer"), [this] {
        EXPECT_TRUE(registry.Contains(QStringLiteral("Test.Inner")));
        // Create makes a tree of its own, so the child added here does not appear in the server's
        // instance of Test.Inner.
        auto tree = registry.Create(QStringLiteral("Test.Inner"));
        tree->AddChild(CreateInteger(QStringLiteral("Shared"), server.Get("Test.Inner", 0) ? 1 : 0));
        return tree;
    });
    std::shared_ptr<C_Tree> outer;
    // The call runs on a bounded thread so that a deadlock ends as a failed assertion instead of a
    // hanging test.
    BoundedThread caller([&] { outer = server.Get("Test.Outer", 0); });
    ASSERT_TRUE(caller.join()) << "deadlock";
    EXPECT_EQ(outer->GetInteger(QStringLiteral("Shared"))->GetValue(), 1);
    EXPECT_TRUE(server.Contains("Test.Inner", 0));
}

//! A thread inside the registry whose factory asks the server, against a thread inside the
//! server that asks the registry: neither may wait for the other.
TEST_F(ParameterServer, NoDeadlockBetweenRegistryAndServerThreads)
{
    Gate inside, release;
    define(QStringLiteral("Test.Plain"), gainTree);
    define(QStringLiteral("Test.AsksServer"), [&] {
        // If the registry kept a lock while running this factory, the server thread would wait for
        // it while holding the server's lock, and the Get below would wait for the server: a
        // cycle.
        inside.open();
        release.waitOpen();
        return server.Get("Test.Plain", 1);
    });
    std::shared_ptr<C_Tree> viaRegistry, viaServer;
    BoundedThread registryThread([&] { viaRegistry = registry.Create(QStringLiteral("Test.AsksServer")); });
    ASSERT_TRUE(inside.waitOpen());
    BoundedThread serverThread([&] { viaServer = server.Get("Test.Plain", 2); });
    std::this_thread::sleep_for(StaysBlockedFor); // let the server thread reach the registry
    release.open();
    ASSERT_TRUE(registryThread.join()) << "deadlock";
    ASSERT_TRUE(serverThread.join()) << "deadlock";
    // The registry hands on what the factory returned, here the server's own tree of instance 1,
    // so the pointers are equal.
    EXPECT_EQ(viaRegistry, server.Get("Test.Plain", 1));
    EXPECT_NE(viaServer, nullptr);
}

//! Lookups by tree and the instance list wait for a Get that is building a tree.
TEST_F(ParameterServer, LookupsWaitForTheServersLock)
{
    define(QStringLiteral("Test.Held"), gainTree);
    const auto held = server.Get("Test.Held", 0);
    const std::vector<std::pair<const char*, std::function<void()>>> lookups{
        {"GetList", [&] { server.GetList("Test.Held"); }},
        {"Contains(tree)", [&] { server.Contains(held); }},
        {"GetKey", [&] { server.GetKey(held); }},
        {"GetDefinitionName", [&] { server.GetDefinitionName(held); }},
        {"Contains(pair)", [&] { server.Contains("Test.Held", 0); }}};
    for (const auto& [name, lookup] : lookups)
    {
        Gate inside, release;
        // The gates belong to one round and the factory refers to them, so it is registered anew
        // in each round.
        define(QStringLiteral("Test.Blocking"), [&] {
            inside.open();
            release.waitOpen();
            return gainTree();
        });
        BoundedThread builder([&] { server.Get("Test.Blocking", 0); });
        ASSERT_TRUE(inside.waitOpen());
        BoundedThread reader(lookup);
        // The reader asks for another definition than the one being built, so the lock covers the
        // whole server and not a single name.
        EXPECT_FALSE(reader.finishedWithin(StaysBlockedFor)) << name;
        release.open();
        ASSERT_TRUE(builder.join());
        ASSERT_TRUE(reader.join());
        // Without this the next Get would find the stored tree, skip the factory and never open
        // the gate that the test waits for.
        server.Remove("Test.Blocking", 0);
    }
}
} // namespace
