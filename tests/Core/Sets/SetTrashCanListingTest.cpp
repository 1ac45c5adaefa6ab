// The trash can lists the sets it holds as the factory's Exists takes them: a ".set" file in
// the trash folder that holds no set parameter (a user's notes) or whose name no reading call
// takes for a set's is no trashed set.

#include "StoredMultiSetSupport.h"

#include "support/TestSupport.h"

#include "Core/Sets/C_SetFactory.h"
#include "Core/Sets/SetTrashCan.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <algorithm>

namespace
{
struct Entry
{
    const char* name; //!< the ".set" file in the trash folder
    const char* content;
    bool listed;
};

const Entry entries[] = {
    {"notes.set", "Notes of mine, nothing of a set.\n", false},
    {"empty.set", "", false},
    {"typed.set", "// set file typed by hand created by Zentu\n\n#GROUP Sets\n", false},
    {"comment.set", "# SetTitle = \"not a parameter\";\n", false},
    {"shot..set", "SetTitle = \"a name that ends in a dot\";\n", false},
    {"Parameters.set", "SetTitle = \"a parameter file alone\";\n", true},
};

TEST(SetTrashCanListing, ListsOnlyWhatTheFactoryTakesForASet)
{
    const QString root = TestSupport::makeTempFolder();
    const QString trash = root + QStringLiteral("/Trash");
    MultiSetTests::writeNativeSet(trash + QStringLiteral("/Trashed"), 1);
    QStringList expected{trash + QStringLiteral("/Trashed")};
    for (const Entry& entry : entries)
    {
        MultiSetTests::writeFile(trash + QLatin1Char('/') + QString::fromLatin1(entry.name), entry.content);
        if (entry.listed)
            expected << trash + QLatin1Char('/') + QString::fromLatin1(entry.name).chopped(4);
    }
    SetApi::C_SetFactory::Instance().ClearCache();
    SetApi::SetTrashCan can(trash, root, false, false);
    ASSERT_TRUE(can.isValid());
    QStringList listed = can.getSetsInTrashCan();
    listed.sort();
    expected.sort();
    EXPECT_EQ(listed, expected);
    // The listing and the factory's Exists agree on every entry.
    for (const Entry& entry : entries)
    {
        const QString path = trash + QLatin1Char('/') + QString::fromLatin1(entry.name).chopped(4);
        EXPECT_EQ(SetApi::C_SetFactory::Instance().Exists(path), entry.listed) << entry.name;
        EXPECT_EQ(listed.contains(path), entry.listed) << entry.name;
    }
    // Nothing of the user's is touched by the listing.
    for (const Entry& entry : entries)
        EXPECT_EQ(MultiSetTests::readFile(trash + QLatin1Char('/') + QString::fromLatin1(entry.name)),
                  QByteArray(entry.content))
            << entry.name;
}
} // namespace
