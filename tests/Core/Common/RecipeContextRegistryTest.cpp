/*
 * Checks which context names the registry accepts and how it finds, refuses, removes and destroys
 * contexts. A parameterised test feeds labelled names to the static name check, while two plain
 * tests fill a local registry with recording contexts that share one journal. A context writes "~"
 * and its name to the journal when it is destroyed, so the journal shows when the registry gives
 * one up and in which order. The journal is declared before the registry because the contexts
 * refer to it until their end.
 */
#include "Core/Common/Exception.h"
#include "Core/Common/RecipeContextRegistry.h"
#include "Core/Common/RecipeTestContext.h"
#include "Core/Common/ThrownMessage.h"
#include "Utils/QtPrinters.h"

#include <gtest/gtest.h>

using RecipeTest::Journal;
using RecipeTest::registerContext;
using RTE::RecipeContextRegistry;
using TestSupport::thrownMessage;

namespace
{
struct NameCase
{
    // Becomes part of the test name, so it must be unique in the table and made of letters, digits
    // and underscores.
    const char* label;
    QString name;
    bool valid;
};

//! Test parameters print as their names, not as bytes.
void PrintTo(const NameCase& c, std::ostream* os)
{
    *os << c.label;
}

class ContextNames : public ::testing::TestWithParam<NameCase>
{
};

TEST_P(ContextNames, FollowTheFolderNameRule)
{
    EXPECT_EQ(RecipeContextRegistry::isValidContextName(GetParam().name), GetParam().valid);
}

// Dots are refused just where they make up the whole name "." or "..", so "v1.2" and "..." pass.
INSTANTIATE_TEST_SUITE_P(
    Registry, ContextNames,
    ::testing::Values(
        NameCase{"Plain", QStringLiteral("Camera"), true}, NameCase{"Space", QStringLiteral("Laser settings"), true},
        NameCase{"Dot", QStringLiteral("v1.2"), true}, NameCase{"ThreeDots", QStringLiteral("..."), true},
        NameCase{"NonLatin", QStringLiteral("Kamera\u00e4\u4e2d"), true}, NameCase{"Empty", QString(), false},
        NameCase{"CurrentFolder", QStringLiteral("."), false}, NameCase{"ParentFolder", QStringLiteral(".."), false},
        NameCase{"Slash", QStringLiteral("a/b"), false}, NameCase{"Backslash", QStringLiteral("a\\b"), false},
        NameCase{"Colon", QStringLiteral("a:b"), false}, NameCase{"Star", QStringLiteral("a*"), false},
        NameCase{"Question", QStringLiteral("a?"), false}, NameCase{"Quote", QStringLiteral("a\"b"), false},
        NameCase{"Less", QStringLiteral("a<b"), false}, NameCase{"Greater", QStringLiteral("a>b"), false},
        NameCase{"Bar", QStringLiteral("a|b"), false}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(RecipeContextRegistry, FindsNamesWithoutRegardToCase)
{
    Journal journal;
    RecipeContextRegistry registry;
    RecipeTest::RecordingContext* camera = registerContext(registry, QStringLiteral("Camera"), journal);
    registerContext(registry, QStringLiteral("Laser"), journal);

    // A position counts from 0 in order of registration, and -1 means not found. "Cam" is a prefix
    // of "Camera" and still no match.
    EXPECT_EQ(registry.find(QStringLiteral("cAMERA")), 0);
    EXPECT_EQ(registry.find(QStringLiteral("LASER")), 1);
    EXPECT_TRUE(registry.contains(QStringLiteral("camera")));
    EXPECT_EQ(registry.get(QStringLiteral("CAMERA")), camera);
    EXPECT_EQ(registry.find(QStringLiteral("Cam")), -1);
    EXPECT_EQ(registry.get(QStringLiteral("Cam")), nullptr);

    // The duplicate check ignores case like the lookup does, so "CAMERA" collides with "Camera".
    EXPECT_EQ(thrownMessage<RTE::Exception>([&] { registerContext(registry, QStringLiteral("CAMERA"), journal); }),
              QStringLiteral("Bad RecipeContextRegistry::add(): Context does already exist"));
    EXPECT_EQ(thrownMessage<RTE::Exception>([&] { registerContext(registry, QStringLiteral(".."), journal); }),
              QStringLiteral("Bad RecipeContextRegistry::add(): Invalid context name"));
    EXPECT_EQ(thrownMessage<RTE::Exception>([&] { registry.add(nullptr); }),
              QStringLiteral("Bad RecipeContextRegistry::add(): Null context"));
    // A refused context is destroyed with its owner; the registry is unchanged.
    EXPECT_EQ(journal.calls, (std::vector<std::string>{"~CAMERA", "~.."}));
    EXPECT_EQ(registry.entries(), (std::vector<QString>{QStringLiteral("Camera"), QStringLiteral("Laser")}));

    registry.remove(QStringLiteral("laser"));
    // Removing a name that is not registered does nothing and does not throw.
    registry.remove(QStringLiteral("unknown"));
    EXPECT_EQ(registry.entries(), std::vector<QString>{QStringLiteral("Camera")});
}

TEST(RecipeContextRegistry, RemovesAndClearsInOrder)
{
    // The journal stands outside the inner block, so it can be read after the registry's end has
    // destroyed E and F.
    Journal journal;
    {
        RecipeContextRegistry registry;
        EXPECT_TRUE(registry.entries().empty());
        for (const char* name : {"A", "B", "C", "D"})
            registerContext(registry, QString::fromLatin1(name), journal);
        registry.remove(QStringLiteral("b"));
        EXPECT_EQ(registry.entries(),
                  (std::vector<QString>{QStringLiteral("A"), QStringLiteral("C"), QStringLiteral("D")}));
        // With B gone, A, C and D are left and go as D, C, A. The registry can be filled again
        // afterwards.
        registry.clear();
        EXPECT_TRUE(registry.entries().empty());
        registerContext(registry, QStringLiteral("E"), journal);
        registerContext(registry, QStringLiteral("F"), journal);
    }
    // Clearing and the end of the registry destroy the last registered first.
    EXPECT_EQ(journal.calls, (std::vector<std::string>{"~B", "~D", "~C", "~A", "~F", "~E"}));
}
} // namespace
