// A set object made by a create writes only into the set it made. Another process removes
// that set (or creates over it) and makes a new set at the name while the object is still
// open: the object's next write and its close refuse with StaleSetError (ESTALE) and leave
// the new set byte for byte as the other process left it. The same object, with nobody
// else at its name, writes and closes as usual.

#include "Core/Sets/FolderTree.h"
#include "Core/Sets/KillTableSupport.h"
#include "Core/Sets/Object3DSetTestSupport.h"
#include "Core/Sets/PlotSetTestSupport.h"

#include "Buffer2File.IM7/SampleBuffers.h"
#include "support/TestSupport.h"

#include "Core/Buffer/Buffer.h"
#include "Core/DataObjects/ParticleField.h"
#include "Core/Sets/C_Set.h"
#include "Core/Sets/C_ParticleFieldSet.h"
#include "Core/Sets/C_SetFactory.h"
#include "Core/Sets/MultiSet.h"
#include "Core/Sets/Object3DSet.h"
#include "Core/Sets/ScatterPlotSet.h"
#include "Core/Sets/SetTie.h"
#include "Core/Sets/ViewCallbackSetAdapter.h"
#include "Core/Sets/XYPlotSet.h"

#include <gtest/gtest.h>

#include <QFileInfo>

#include <cerrno>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace
{
using SetApi::C_Set;
using SetApi::C_SetFactory;
using SetApi::I_Set;

std::unique_ptr<BufferApi::I_Buffer> buffer(std::uint32_t seed)
{
    return SampleBuffers::makeImages(BufferApi::DT_WORD, 6, 4, 1, 1, seed);
}

void nativeSet(const QString& path, std::uint32_t seed)
{
    std::unique_ptr<C_Set> set = C_Set::Create(path, QString(), I_Set::SET_TYPE_IMAGE);
    set->AppendBuffer(buffer(seed).get());
    set->Close();
}

//! An object made by a create, as the first process keeps it: a write of its kind and its close.
struct Writer
{
    std::function<void()> write;
    std::function<void()> close;
    std::shared_ptr<void> keep;
};

struct Row
{
    const char* name;
    //! The set the row's objects are made at, below the test's folder.
    const char* set;
    //! Makes the object at the set's path.
    std::function<Writer(const QString& path)> make;
    //! What the other process makes at the set's path once the first set is gone.
    std::function<void(const QString& path)> makeOther;
};

Writer nativeWriter(std::shared_ptr<I_Set> set)
{
    return {[set] { set->AppendBuffer(buffer(7).get()); }, [set] { set->Close(); }, set};
}

const std::vector<Row>& rows()
{
    static const std::vector<Row> all = {
        {"FactoryCreate", "x",
         [](const QString& path) {
             return nativeWriter(C_SetFactory::Instance().Create(path, SetApi::SET_TYPE_ID_IMAGE, false));
         },
         [](const QString& path) { nativeSet(path, 3); }},
        {"FactoryCreateWithType", "x",
         [](const QString& path) {
             return nativeWriter(C_SetFactory::Instance().CreateWithDepricatedSetType(
                 QString(), path, I_Set::SET_TYPE_VECTOR, false, false));
         },
         [](const QString& path) { nativeSet(path, 3); }},
        {"NativeCreate", "x",
         [](const QString& path) {
             return nativeWriter(std::shared_ptr<I_Set>(C_Set::Create(path, QString(), I_Set::SET_TYPE_IMAGE)));
         },
         [](const QString& path) { nativeSet(path, 3); }},
        {"CallbackSet", "x",
         [](const QString& path) {
             return nativeWriter(SetApi::CreateViewCallbackSet(path, QString(), QStringLiteral("HostView"),
                                                               QStringLiteral("V"), QStringLiteral("L")));
         },
         [](const QString& path) { nativeSet(path, 3); }},
        {"ParticleField", "f",
         [](const QString& path) {
             std::shared_ptr<SetApi::C_ParticleFieldSet> set = SetApi::C_ParticleFieldSet::Create(path, QString());
             return Writer{[set] { set->store(DataObjects::ParticleField(0, 1, 0), 0u); }, [set] { set->Close(); },
                           set};
         },
         [](const QString& path) {
             std::unique_ptr<SetApi::C_ParticleFieldSet> set = SetApi::C_ParticleFieldSet::Create(path, QString());
             set->Close();
         }},
        {"SubSetOfMultiSet", "m",
         [](const QString& path) {
             std::shared_ptr<SetApi::MultiSet> multi = SetApi::MultiSet::Create(path, QString(), I_Set::SET_TYPE_IMAGE);
             std::shared_ptr<C_Set> sub(multi->CreateSubSet<C_Set>(QStringLiteral("Sub1"), I_Set::SET_TYPE_IMAGE));
             Writer writer = nativeWriter(sub);
             writer.keep = std::make_shared<std::pair<std::shared_ptr<void>, std::shared_ptr<void>>>(multi, sub);
             return writer;
         },
         [](const QString& path) {
             std::unique_ptr<SetApi::MultiSet> multi = SetApi::MultiSet::Create(path, QString(), I_Set::SET_TYPE_IMAGE);
             std::unique_ptr<C_Set> sub = multi->CreateSubSet<C_Set>(QStringLiteral("Sub1"), I_Set::SET_TYPE_IMAGE);
             sub->AppendBuffer(buffer(3).get());
             sub->Close();
             multi->Close();
         }},
        {"MultiSet", "m",
         [](const QString& path) {
             std::shared_ptr<SetApi::MultiSet> multi = SetApi::MultiSet::Create(path, QString(), I_Set::SET_TYPE_IMAGE);
             return Writer{[multi] {
                               std::unique_ptr<C_Set> sub =
                                   multi->CreateSubSet<C_Set>(QStringLiteral("Sub2"), I_Set::SET_TYPE_IMAGE);
                               sub->Close();
                           },
                           [multi] { multi->Close(); }, multi};
         },
         [](const QString& path) {
             std::unique_ptr<SetApi::MultiSet> multi = SetApi::MultiSet::Create(path, QString(), I_Set::SET_TYPE_IMAGE);
             multi->CreateSubSet<C_Set>(QStringLiteral("Sub1"), I_Set::SET_TYPE_IMAGE)->Close();
             multi->Close();
         }},
        {"XYPlot", "p",
         [](const QString& path) {
             std::shared_ptr<SetApi::XYPlotSet> plot = SetApi::XYPlotSet::Create(path, QString());
             return Writer{[plot] {
                               plot->AppendXYPlotList(PlotSetTests::makeList({3, 2}, 5.0));
                           },
                           [plot] { plot->Close(); }, plot};
         },
         [](const QString& path) {
             std::unique_ptr<SetApi::XYPlotSet> plot = SetApi::XYPlotSet::Create(path, QString());
             plot->AppendXYPlotList(PlotSetTests::makeList({4}, 1.0));
             plot->Close();
         }},
        {"ScatterPlot", "p",
         [](const QString& path) {
             std::shared_ptr<SetApi::ScatterPlotSet> plot = SetApi::ScatterPlotSet::Create(path, QString(), false);
             return Writer{[plot] { plot->AppendScatterPlot(DataObjects::ScatterPlot(2u)); }, [plot] { plot->Close(); },
                           plot};
         },
         [](const QString& path) {
             std::unique_ptr<SetApi::ScatterPlotSet> plot = SetApi::ScatterPlotSet::Create(path, QString(), false);
             plot->AppendScatterPlot(DataObjects::ScatterPlot(3u));
             plot->Close();
         }},
        {"Object3D", "o",
         [](const QString& path) {
             std::shared_ptr<SetApi::Object3DSet> set = SetApi::Object3DSet::create(path, QString());
             return Writer{[set] { set->appendWithRelativeTransformation(*Object3DTests::makeSampleObject(1.0f)); },
                           [set] { set->Close(); }, set};
         },
         [](const QString& path) {
             std::unique_ptr<SetApi::Object3DSet> set = SetApi::Object3DSet::create(path, QString());
             set->appendWithRelativeTransformation(*Object3DTests::makeSampleObject(2.0f));
             set->Close();
         }},
    };
    return all;
}

void PrintTo(const Row& row, std::ostream* out)
{
    *out << row.name;
}

//! The error number of a StaleSetError the call throws; -1 when it throws none, -2 for
//! another exception.
int staleErrorOf(const std::function<void()>& call)
{
    try
    {
        call();
    }
    catch (const SetApi::StaleSetError& error)
    {
        return error.systemError();
    }
    catch (...)
    {
        return -2;
    }
    return -1;
}

class SetStaleWriter : public ::testing::TestWithParam<Row>
{
};

//! Makes the row's object, lets another process remove its set and make its own at the
//! name, then writes and closes through the object: the write refuses with StaleSetError,
//! the close refuses or has nothing left to write, and the other process's set stays byte
//! for byte as it left it.
void expectRefusedAfterAnotherProcessMadeTheSet(const Row& row)
{
    const QString folder = TestSupport::makeTempFolder();
    const QString path = folder + QLatin1Char('/') + QLatin1String(row.set);
    Writer writer = row.make(path);

    const KillTable::ChildOutcome other = KillTable::runInChild([&] {
        if (!C_SetFactory::Instance().Remove(path))
            return std::string("the set was not removed");
        row.makeOther(path);
        return std::string("made");
    });
    ASSERT_EQ(other.code, 0) << other.output;
    ASSERT_NE(other.output.find("made"), std::string::npos) << other.output;
    const SetTest::Tree made = SetTest::folderTree(folder);

    EXPECT_EQ(staleErrorOf(writer.write), ESTALE);
    // A close refuses where it has something to write; after a refused write it may have
    // nothing left.
    const int closed = staleErrorOf(writer.close);
    EXPECT_TRUE(closed == ESTALE || closed == -1) << closed;
    writer = Writer{};
    EXPECT_EQ(SetTest::difference(made, SetTest::folderTree(folder)), "");
}

TEST_P(SetStaleWriter, RefusesToWriteIntoTheSetAnotherProcessMadeAtItsName)
{
    expectRefusedAfterAnotherProcessMadeTheSet(GetParam());
}

// A native set replaced by a create over it (its folder stays, with the user's notes in it).
TEST(SetStaleWriterOver, RefusesToWriteIntoTheSetACreateOverItMade)
{
    const QString folder = TestSupport::makeTempFolder();
    const QString path = folder + QStringLiteral("/x");
    std::unique_ptr<C_Set> set = C_Set::Create(path, QString(), I_Set::SET_TYPE_IMAGE);
    set->AppendBuffer(buffer(1).get());
    const KillTable::ChildOutcome other = KillTable::runInChild([&] {
        nativeSet(path, 3);
        return std::string("made");
    });
    ASSERT_EQ(other.code, 0) << other.output;
    const SetTest::Tree made = SetTest::folderTree(folder);
    EXPECT_EQ(staleErrorOf([&] { set->AppendBuffer(buffer(7).get()); }), ESTALE);
    EXPECT_EQ(staleErrorOf([&] { set->SetParameter("SetTitle", QStringLiteral("mine")); }), ESTALE);
    const int closed = staleErrorOf([&] { set->Close(); });
    EXPECT_TRUE(closed == ESTALE || closed == -1) << closed;
    set.reset();
    EXPECT_EQ(SetTest::difference(made, SetTest::folderTree(folder)), "");
}

// Nobody else at the name: the same objects write and close, and the set reads back.
TEST_P(SetStaleWriter, WritesAndClosesWhileItIsTheSetAtItsName)
{
    const Row& row = GetParam();
    const QString folder = TestSupport::makeTempFolder();
    const QString path = folder + QLatin1Char('/') + QLatin1String(row.set);
    Writer writer = row.make(path);
    const SetTest::Tree before = SetTest::folderTree(folder);
    EXPECT_EQ(staleErrorOf(writer.write), -1);
    EXPECT_EQ(staleErrorOf(writer.close), -1);
    writer = Writer{};
    EXPECT_NE(SetTest::difference(before, SetTest::folderTree(folder)), "");
    EXPECT_TRUE(QFileInfo(path + QStringLiteral(".set")).isFile());
}

INSTANTIATE_TEST_SUITE_P(Creates, SetStaleWriter, ::testing::ValuesIn(rows()),
                         [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });
} // namespace
