// The factory's cache finds a cached set under every spelling of its path that the factory
// prepares or that names the same place (relative, with "." or "..", a ".set" ending, a
// trailing dot or blank, doubled slashes, backslashes), and under no other path: not a
// neighbour's, not one inside it, not one whose last part is the set's title. One path is
// one entry, whichever spelling cached the set.

#include "SetTestSupport.h"

#include "Core/Sets/C_SetFactory.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QString>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
using SetApi::C_SetFactory;
using SetApi::I_Set;
using SetTests::BareSet;

//! An open set whose title is not the last part of its path.
class TitledSet : public BareSet
{
public:
    TitledSet(const QString& path, QString title) : BareSet(path), m_title(std::move(title)) {}
    QString GetTitle() const override { return m_title; }

private:
    QString m_title;
};

class SetFactoryCacheLookup : public testing::Test
{
protected:
    void SetUp() override
    {
        factory.EnableCache(true);
        for (const auto& set : {run1, relative, titled, beside})
            factory.PushToCache(set);
    }
    void TearDown() override { factory.EnableCache(false); }

    C_SetFactory& factory = C_SetFactory::Instance();
    const std::shared_ptr<I_Set> run1 = std::make_shared<BareSet>("/data/run1");
    //! Cached under its absolute path below the working folder.
    const std::shared_ptr<I_Set> relative = std::make_shared<BareSet>(QDir::currentPath() + "/rel/run2");
    //! At /data/A, titled "B".
    const std::shared_ptr<I_Set> titled = std::make_shared<TitledSet>("/data/A", "B");
    //! Cached under a spelling with "..".
    const std::shared_ptr<I_Set> beside = std::make_shared<BareSet>("/data/x/../run3");
};

struct Lookup
{
    const char* path;
    //! The name of the cached set the look-up must give; none: a closed null set.
    const char* expected;
};

TEST_F(SetFactoryCacheLookup, FindsACachedSetUnderEverySpellingOfItsPathAndUnderNoOtherPath)
{
    const std::vector<Lookup> lookups = {
        {"/data/run1", "run1"},
        {"/data/run1.set", "run1"},
        {"/data/run1.SET", "run1"},
        {"/data/run1.", "run1"},
        {"/data/run1  ", "run1"},
        {"/data//run1", "run1"},
        {"\\data\\run1", "run1"},
        {"/data/./run1", "run1"},
        {"/data/other/../run1", "run1"},
        {"rel/run2", "relative"},
        {"./rel/run2.set", "relative"},
        {"rel/../rel/run2", "relative"},
        {"/data/A", "titled"},
        {"/data/run3", "beside"},
        {"/data/x/../run3", "beside"},
        {"/data/run2", nullptr},
        {"/data/run1x", nullptr},
        {"/data/run", nullptr},
        {"/data/run1/inner", nullptr},
        {"/other/run1", nullptr},
        {"run1", nullptr},
        // The title of the set at /data/A names another path: another set may be there.
        {"/data/B", nullptr},
        {"", nullptr},
    };
    for (const Lookup& lookup : lookups)
    {
        SCOPED_TRACE(lookup.path);
        const std::shared_ptr<I_Set> found = factory.findInCache(QString::fromUtf8(lookup.path));
        if (lookup.expected)
        {
            const std::map<std::string, std::shared_ptr<I_Set>> cached = {
                {"run1", run1}, {"relative", relative}, {"titled", titled}, {"beside", beside}};
            EXPECT_EQ(found, cached.at(lookup.expected));
        }
        else
        {
            for (const auto& set : {run1, relative, titled, beside})
                EXPECT_NE(found, set);
            EXPECT_FALSE(found->IsOpen());
        }
    }
}

TEST_F(SetFactoryCacheLookup, ASetThatLeftTheCacheIsFoundUnderNoSpelling)
{
    const std::vector<const char*> spellings = {"/data/run1", "/data/./run1", "/data/run1.set", "/data//run1"};
    for (const char* removedAs : {"/data/run1", "/data/x/../run1"})
    {
        SCOPED_TRACE(removedAs);
        factory.PushToCache(run1);
        factory.RemoveFromCache(QString::fromUtf8(removedAs));
        for (const char* spelling : spellings)
            EXPECT_NE(factory.findInCache(QString::fromUtf8(spelling)), run1) << spelling;
        // The others stay.
        EXPECT_EQ(factory.findInCache("/data/A"), titled);
    }
    factory.ClearCache();
    EXPECT_NE(factory.findInCache("/data/./A"), titled);
    EXPECT_NE(factory.findInCache("/data/run3"), beside);
    // A set cached again after the clear is found again under another spelling.
    factory.PushToCache(beside);
    EXPECT_EQ(factory.findInCache("/data/./run3"), beside);
}

TEST_F(SetFactoryCacheLookup, OnePathIsOneEntryTheSetCachedLastUnderAnySpellingAnswers)
{
    // `beside` is cached under "/data/x/../run3": a set cached under "/data/run3" takes the
    // one entry of that path, whichever spelling is looked up.
    const auto plain = std::make_shared<BareSet>("/data/run3");
    factory.PushToCache(plain);
    for (const char* spelling : {"/data/run3", "/data/./run3", "/data/x/../run3", "/data/run3.set"})
        EXPECT_EQ(factory.findInCache(QString::fromUtf8(spelling)), plain) << spelling;
    factory.RemoveFromCache(*plain);
    for (const char* spelling : {"/data/./run3", "/data/x/../run3"})
    {
        EXPECT_NE(factory.findInCache(QString::fromUtf8(spelling)), plain) << spelling;
        EXPECT_NE(factory.findInCache(QString::fromUtf8(spelling)), beside) << spelling;
    }
}
} // namespace
