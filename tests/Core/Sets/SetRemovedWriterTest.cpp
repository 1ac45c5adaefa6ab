// A set object made by a create writes only while its set is at its name. Another process
// deletes the set's parameter file, puts a folder in its place, puts the set into the trash
// can while a user's file keeps its folder, or creates another set over it: every write call
// of the object then refuses with StaleSetError (ESTALE) and the folder tree stays byte for
// byte as the other process left it (no buffer file, no parameter file, no folder made).
// A write waits for the set's lock, so that a change of the set by another call cannot come
// between the write's check and the write. A write of the parameter file that a kill stops
// leaves its temporary file where the next open of the set removes it.

#include "Core/Sets/FolderTree.h"
#include "Core/Sets/KillTableSupport.h"
#include "Core/Sets/Object3DSetTestSupport.h"
#include "Core/Sets/PlotSetTestSupport.h"

#include "Buffer2File.IM7/SampleBuffers.h"
#include "support/TestSupport.h"

#include "Core/Buffer/Buffer.h"
#include "Core/Common/ActivityControl.h"
#include "Core/Common/ActivityFeedback.h"
#include "Core/Common/Euclidean.h"
#include "Core/Common/IndexRange.h"
#include "Core/Common/ProcessingRange.h"
#include "Core/Common/SafeFileWriter.h"
#include "Core/DataObjects/AttributesContainer.h"
#include "Core/DataObjects/ParticleField.h"
#include "Core/Sets/C_ParticleFieldSet.h"
#include "Core/Sets/C_Set.h"
#include "Core/Sets/C_SetFactory.h"
#include "Core/Sets/LoadSource.h"
#include "Core/Sets/MultiSet.h"
#include "Core/Sets/Object3DSet.h"
#include "Core/Sets/ScatterPlotSet.h"
#include "Core/Sets/SetDoor.h"
#include "Core/Sets/SetTie.h"
#include "Core/Sets/SetTrashCan.h"
#include "Core/Sets/ViewCallbackSetAdapter.h"
#include "Core/Sets/XYPlotSet.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <functional>
#include <future>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <unistd.h>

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

using Calls = std::vector<std::pair<std::string, std::function<void()>>>;

//! An object made by a create, with every write call of its kind.
struct Made
{
    std::shared_ptr<void> keep;
    Calls writes;
    //! The write calls that may have nothing to write (a close with nothing pending): they
    //! refuse or pass, and write nothing either way.
    std::vector<std::string> mayPass;
};

struct Kind
{
    const char* name;
    //! The set the object made (its tie), below the test's folder.
    const char* own;
    //! The set a create makes and removes, below the test's folder (a multi set for its sub set).
    const char* set;
    //! Makes the object in the folder (and what its writes read: a source set beside it).
    std::function<Made(const QString& folder)> make;
    //! What another process's create makes at the set's path.
    std::function<void(const QString& path)> makeOther;
};

//! The set that the copies and the data object stores read, one for the process.
const QString& sourceSet()
{
    static const QString source = [] {
        const QString path = TestSupport::makeTempFolder() + QStringLiteral("/source");
        nativeSet(path, 11);
        return path;
    }();
    return source;
}

//! Every write call of a native set object.
Calls nativeWrites(const std::shared_ptr<C_Set>& set)
{
    auto from = std::make_shared<C_Set>(sourceSet());
    std::shared_ptr<DataObjects::Variant> object(from->load(0u).release());
    auto image = std::shared_ptr<BufferApi::I_Buffer>(buffer(7).release());
    const SetApi::CopyParameterValueSpec none(SetApi::CopyParameterValueSpec::NoParameter, QString());
    return {
        {"AppendBuffer", [set, image] { set->AppendBuffer(image.get()); }},
        {"StoreBuffer", [set, image] { set->StoreBuffer(image.get(), 4u); }},
        {"StoreBufferWithParametersThrows",
         [set, image] { set->StoreBufferWithParametersThrows(image.get(), 5u, QStringLiteral("t"), QString()); }},
        {"store", [set, object] { set->store(*object, 2u); }},
        {"store wide", [set, object] { set->store(*object, 3ul); }},
        {"store titled", [set, object] { set->store(*object, 6u, QStringLiteral("t")); }},
        {"append", [set, object] { set->append(*object); }},
        {"append titled", [set, object] { set->append(*object, QStringLiteral("t")); }},
        {"removeItem", [set] { set->removeItem(0u); }},
        {"removeItemRange", [set] { set->removeItemRange(0u, 0u); }},
        {"ReorganizeBufferFileNames", [set] { set->ReorganizeBufferFileNames(); }},
        {"CopyBufferFromSet", [set, from, none] { set->CopyBufferFromSet(*from, 0u, 8u, none); }},
        {"SetParameter text", [set] { set->SetParameter("SetComments", QStringLiteral("mine")); }},
        {"SetParameter number", [set] { set->SetParameter("SetStart", 3); }},
        {"AddStringParameter", [set] { set->AddStringParameter("MyText"); }},
        {"AddIntParameter", [set] { set->AddIntParameter("MyNumber"); }},
        {"AddParameter", [set] { set->AddParameter("MyOther", QStringLiteral("v")); }},
        {"SetTitle", [set] { set->SetTitle(QStringLiteral("mine")); }},
        {"SetType", [set] { set->SetType(I_Set::SET_TYPE_VECTOR); }},
        {"SetTime", [set] { set->SetTime("2020-01-02T03:04:05"); }},
        {"SetGroups", [set] { set->SetGroups("g"); }},
        {"SetComment", [set] { set->SetComment("c"); }},
        {"SetSourceMapping", [set] { set->SetSourceMapping(1, 2, 3); }},
        {"SetSourceName", [set] { set->SetSourceName(QStringLiteral("/elsewhere")); }},
        {"Close", [set] { set->Close(); }},
    };
}

//! A native set object with one buffer; `all` for every write call, else a few of them (the
//! other creates of native sets make the same object).
Made nativeMade(const std::shared_ptr<C_Set>& set, bool all)
{
    set->AppendBuffer(buffer(1).get());
    Calls writes = nativeWrites(set);
    if (!all)
    {
        Calls few;
        for (auto& write : writes)
            if (write.first == "AppendBuffer" || write.first == "SetTitle" || write.first == "Close")
                few.push_back(std::move(write));
        writes = std::move(few);
    }
    return {set, writes, {"Close"}};
}

const std::vector<Kind>& kinds()
{
    static const std::vector<Kind> all = {
        {"Native", "x", "x",
         [](const QString& folder) {
             return nativeMade(
                 std::shared_ptr<C_Set>(C_Set::Create(folder + QStringLiteral("/x"), QString(), I_Set::SET_TYPE_IMAGE)),
                 true);
         },
         [](const QString& path) { nativeSet(path, 3); }},
        {"FactoryCreate", "x", "x",
         [](const QString& folder) {
             const auto set = std::dynamic_pointer_cast<C_Set>(
                 C_SetFactory::Instance().Create(folder + QStringLiteral("/x"), SetApi::SET_TYPE_ID_IMAGE, false));
             return nativeMade(set, false);
         },
         [](const QString& path) { nativeSet(path, 3); }},
        {"CallbackSet", "x", "x",
         [](const QString& folder) {
             const auto set = std::dynamic_pointer_cast<C_Set>(
                 SetApi::CreateViewCallbackSet(folder + QStringLiteral("/x"), QString(), QStringLiteral("HostView"),
                                               QStringLiteral("V"), QStringLiteral("L")));
             return nativeMade(set, false);
         },
         [](const QString& path) { nativeSet(path, 3); }},
        {"SubSetOfMultiSet", "m/Sub1", "m",
         [](const QString& folder) {
             std::shared_ptr<SetApi::MultiSet> multi =
                 SetApi::MultiSet::Create(folder + QStringLiteral("/m"), QString(), I_Set::SET_TYPE_IMAGE);
             std::shared_ptr<C_Set> sub(multi->CreateSubSet<C_Set>(QStringLiteral("Sub1"), I_Set::SET_TYPE_IMAGE));
             Made made = nativeMade(sub, false);
             made.keep = std::make_shared<std::pair<std::shared_ptr<void>, std::shared_ptr<void>>>(multi, sub);
             return made;
         },
         [](const QString& path) {
             std::unique_ptr<SetApi::MultiSet> multi = SetApi::MultiSet::Create(path, QString(), I_Set::SET_TYPE_IMAGE);
             std::unique_ptr<C_Set> sub = multi->CreateSubSet<C_Set>(QStringLiteral("Sub1"), I_Set::SET_TYPE_IMAGE);
             sub->AppendBuffer(buffer(3).get());
             sub->Close();
             multi->Close();
         }},
        {"MultiSet", "m", "m",
         [](const QString& folder) {
             std::shared_ptr<SetApi::MultiSet> multi =
                 SetApi::MultiSet::Create(folder + QStringLiteral("/m"), QString(), I_Set::SET_TYPE_IMAGE);
             multi->CreateSubSet<C_Set>(QStringLiteral("Sub1"), I_Set::SET_TYPE_IMAGE)->Close();
             Calls writes = {
                 {"CreateSubSet",
                  [multi] { multi->CreateSubSet<C_Set>(QStringLiteral("Sub2"), I_Set::SET_TYPE_IMAGE)->Close(); }},
                 {"SetSourceName", [multi] { multi->SetSourceName(QStringLiteral("/elsewhere")); }},
                 {"SetProcessingRange",
                  [multi] {
                      multi->SetProcessingRange(RTE::IndexRange(0, 1, 1), RTE::IndexRange(0, 1, 1),
                                                Processing::Vertical);
                  }},
                 {"Close", [multi] { multi->Close(); }},
             };
             return Made{multi, writes, {"Close"}};
         },
         [](const QString& path) {
             std::unique_ptr<SetApi::MultiSet> multi = SetApi::MultiSet::Create(path, QString(), I_Set::SET_TYPE_IMAGE);
             multi->CreateSubSet<C_Set>(QStringLiteral("Sub1"), I_Set::SET_TYPE_IMAGE)->Close();
             multi->Close();
         }},
        {"XYPlot", "p", "p",
         [](const QString& folder) {
             std::shared_ptr<SetApi::XYPlotSet> plot =
                 SetApi::XYPlotSet::Create(folder + QStringLiteral("/p"), QString());
             plot->AppendXYPlotList(PlotSetTests::makeList({2}, 1.0));
             Calls writes = {
                 {"AppendXYPlotList",
                  [plot] {
                      plot->AppendXYPlotList(PlotSetTests::makeList({3, 2}, 5.0));
                  }},
                 {"AppendXYPlot",
                  [plot] {
                      plot->AppendXYPlot(PlotSetTests::makePlot(QStringLiteral("a"), 3, 2.0, QStringLiteral("t")));
                  }},
                 {"Close", [plot] { plot->Close(); }},
             };
             return Made{plot, writes, {}};
         },
         [](const QString& path) {
             std::unique_ptr<SetApi::XYPlotSet> plot = SetApi::XYPlotSet::Create(path, QString());
             plot->AppendXYPlotList(PlotSetTests::makeList({4}, 1.0));
             plot->Close();
         }},
        {"ScatterPlot", "p", "p",
         [](const QString& folder) {
             std::shared_ptr<SetApi::ScatterPlotSet> plot =
                 SetApi::ScatterPlotSet::Create(folder + QStringLiteral("/p"), QString(), false);
             plot->AppendScatterPlot(DataObjects::ScatterPlot(2u));
             Calls writes = {
                 {"AppendScatterPlot", [plot] { plot->AppendScatterPlot(DataObjects::ScatterPlot(3u)); }},
                 {"AppendScatterPlotPoint",
                  [plot] {
                      plot->AppendScatterPlotPoint(DataObjects::ScatterPlotPoint{DataObjects::ScatterPlotValues(3)});
                  }},
                 {"Close", [plot] { plot->Close(); }},
             };
             return Made{plot, writes, {}};
         },
         [](const QString& path) {
             std::unique_ptr<SetApi::ScatterPlotSet> plot = SetApi::ScatterPlotSet::Create(path, QString(), false);
             plot->AppendScatterPlot(DataObjects::ScatterPlot(3u));
             plot->Close();
         }},
        {"Object3D", "o", "o",
         [](const QString& folder) {
             std::shared_ptr<SetApi::Object3DSet> set =
                 SetApi::Object3DSet::create(folder + QStringLiteral("/o"), QString());
             set->appendWithRelativeTransformation(*Object3DTests::makeSampleObject(1.0f));
             Calls writes = {
                 {"appendWithRelativeTransformation",
                  [set] { set->appendWithRelativeTransformation(*Object3DTests::makeSampleObject(2.0f)); }},
                 {"appendWithAbsoluteTransformation",
                  [set] { set->appendWithAbsoluteTransformation(*Object3DTests::makeSampleObject(3.0f)); }},
                 {"appendWithRelativeTransformation reusing",
                  [set] {
                      set->appendWithRelativeTransformation(0ul, Math::Euclidean(), 1.0,
                                                            DataObjects::AttributesContainer());
                  }},
                 {"Close", [set] { set->Close(); }},
             };
             return Made{set, writes, {}};
         },
         [](const QString& path) {
             std::unique_ptr<SetApi::Object3DSet> set = SetApi::Object3DSet::create(path, QString());
             set->appendWithRelativeTransformation(*Object3DTests::makeSampleObject(2.0f));
             set->Close();
         }},
        {"ParticleField", "f", "f",
         [](const QString& folder) {
             std::shared_ptr<SetApi::C_ParticleFieldSet> set =
                 SetApi::C_ParticleFieldSet::Create(folder + QStringLiteral("/f"), QString());
             Calls writes = {
                 {"store", [set] { set->store(DataObjects::ParticleField(0, 1, 0), 0u); }},
                 {"store wide", [set] { set->store(DataObjects::ParticleField(0, 1, 0), 0ul); }},
                 {"SetSourceMapping", [set] { set->SetSourceMapping(1, 1, 2); }},
                 {"Close", [set] { set->Close(); }},
             };
             return Made{set, writes, {}};
         },
         [](const QString& path) {
             std::unique_ptr<SetApi::C_ParticleFieldSet> set = SetApi::C_ParticleFieldSet::Create(path, QString());
             set->Close();
         }},
    };
    return all;
}

void PrintTo(const Kind& kind, std::ostream* out)
{
    *out << kind.name;
}

//! What another call does to the object's set (the object holds no lock between its writes,
//! so the call runs as another process's would).
struct Removal
{
    const char* name;
    //! Returns "done" when it did it.
    std::function<std::string(const Kind& kind, const QString& folder)> run;
};

std::string removedParameterFile(const QString& own)
{
    return QFile::remove(own + QStringLiteral(".set")) ? "done" : "the parameter file was not removed";
}

const std::vector<Removal>& removals()
{
    static const std::vector<Removal> all = {
        {"ParameterFileDeleted",
         [](const Kind& kind, const QString& folder) {
             return removedParameterFile(folder + QLatin1Char('/') + QLatin1String(kind.own));
         }},
        {"ParameterFileReplacedByAFolder",
         [](const Kind& kind, const QString& folder) {
             const QString own = folder + QLatin1Char('/') + QLatin1String(kind.own);
             const std::string removed = removedParameterFile(own);
             if (removed != "done")
                 return removed;
             return QDir().mkdir(own + QStringLiteral(".set")) ? std::string("done")
                                                               : std::string("no folder was made");
         }},
        {"TrashedWithTheFolderLeft",
         [](const Kind& kind, const QString& folder) {
             // A user's file in the set's folder keeps the folder where it is; the set's own
             // entries go into the trash can.
             const QString own = folder + QLatin1Char('/') + QLatin1String(kind.own);
             PlotSetTests::writeFile(own + QStringLiteral("/notes.txt"), "the user's notes");
             const auto trash =
                 std::make_shared<SetApi::SetTrashCan>(folder + QStringLiteral("/trash"), folder, false, false);
             // A sub set listed by a multi set goes into the trash can through its multi set (a put
             // by path refuses it: the list would go on naming it).
             const QFileInfo ownInfo(own);
             if (QFileInfo(ownInfo.path() + QStringLiteral(".set")).isFile())
             {
                 RTE::DummyActivityControl control;
                 RTE::ActivityFeedback feedback;
                 const std::unique_ptr<SetApi::MultiSet> multi = SetApi::MultiSet::Open(ownInfo.path());
                 const bool removed = multi->RemoveSubSet(ownInfo.fileName(), control, feedback, trash);
                 multi->Close();
                 if (!removed)
                     return std::string("the multi set did not put its sub set into the trash can");
             }
             else if (!trash->put(own))
             {
                 return std::string("the set was not put into the trash can");
             }
             if (!QFileInfo(own).isDir() || QFileInfo::exists(own + QStringLiteral(".set")))
                 return std::string("the folder did not stay alone");
             return std::string("done");
         }},
        {"AnotherCreateOverIt",
         [](const Kind& kind, const QString& folder) {
             kind.makeOther(folder + QLatin1Char('/') + QLatin1String(kind.set));
             return std::string("done");
         }},
    };
    return all;
}

//! The error number of a StaleSetError the call throws; -1 when it throws none, -2 for
//! another exception (with its text in `other`).
int staleErrorOf(const std::function<void()>& call, std::string* other = nullptr)
{
    try
    {
        call();
    }
    catch (const SetApi::StaleSetError& error)
    {
        return error.systemError();
    }
    catch (const std::exception& error)
    {
        if (other)
            *other = error.what();
        return -2;
    }
    catch (...)
    {
        return -2;
    }
    return -1;
}

std::size_t writeCount(const Kind& kind)
{
    const QString folder = TestSupport::makeTempFolder();
    return kind.make(folder).writes.size();
}

struct Case
{
    const Kind* kind;
    const Removal* removal;
};

std::vector<Case> cases()
{
    std::vector<Case> all;
    for (const Kind& kind : kinds())
        for (const Removal& removal : removals())
            all.push_back({&kind, &removal});
    return all;
}

void PrintTo(const Case& c, std::ostream* out)
{
    *out << c.kind->name << "/" << c.removal->name;
}

class SetRemovedWriterTable : public ::testing::TestWithParam<Case>
{
};

// Every write call of the kind, after the removal or replacement of the object's set:
// StaleSetError, and nothing written, also by the object's destruction afterwards.
TEST_P(SetRemovedWriterTable, EveryWriteRefusesOnceItsSetWasRemovedOrReplaced)
{
    const Kind& kind = *GetParam().kind;
    const Removal& removal = *GetParam().removal;
    const std::size_t count = writeCount(kind);
    ASSERT_GT(count, 0u);
    for (std::size_t i = 0; i < count; ++i)
    {
        const QString folder = TestSupport::makeTempFolder();
        Made made = kind.make(folder);
        const auto& [name, write] = made.writes[i];
        SCOPED_TRACE(name);
        ASSERT_EQ(removal.run(kind, folder), "done");
        const SetTest::Tree left = SetTest::folderTree(folder);

        std::string text;
        const int refused = staleErrorOf(write, &text);
        const bool mayPass = std::find(made.mayPass.begin(), made.mayPass.end(), name) != made.mayPass.end();
        if (mayPass)
            EXPECT_TRUE(refused == ESTALE || refused == -1) << refused << " " << text;
        else
            EXPECT_EQ(refused, ESTALE) << text;
        EXPECT_EQ(SetTest::difference(left, SetTest::folderTree(folder)), "");
        made = Made{};
        EXPECT_EQ(SetTest::difference(left, SetTest::folderTree(folder)), "");
    }
}

std::string caseName(const ::testing::TestParamInfo<Case>& info)
{
    return std::string(info.param.kind->name) + "_" + info.param.removal->name;
}

INSTANTIATE_TEST_SUITE_P(Creates, SetRemovedWriterTable, ::testing::ValuesIn(cases()), caseName);

class SetRemovedWriter : public ::testing::TestWithParam<const Kind*>
{
};

class SetWriterAtItsName : public ::testing::TestWithParam<const Kind*>
{
};

std::vector<const Kind*> allKinds()
{
    std::vector<const Kind*> all;
    for (const Kind& kind : kinds())
        all.push_back(&kind);
    return all;
}

// Nobody else at the name: every write call passes (the object's set is its own).
TEST_P(SetWriterAtItsName, EveryWritePassesWhileItsSetIsAtItsName)
{
    const Kind& kind = *GetParam();
    const std::size_t count = writeCount(kind);
    for (std::size_t i = 0; i < count; ++i)
    {
        const QString folder = TestSupport::makeTempFolder();
        Made made = kind.make(folder);
        const auto& [name, write] = made.writes[i];
        SCOPED_TRACE(name);
        std::string text;
        EXPECT_EQ(staleErrorOf(write, &text), -1) << text;
        made = Made{};
        EXPECT_TRUE(QFileInfo(folder + QLatin1Char('/') + QLatin1String(kind.own) + QStringLiteral(".set")).isFile());
    }
}

// A write waits for the set's lock and checks the set under it: a removal of the parameter
// file by the call that holds the lock comes before the write's check, so the write refuses
// and writes nothing. (A check made before the lock would pass and the write would go into
// what is no set any more.)
TEST_P(SetRemovedWriter, AWriteWaitsForTheSetsLockAndChecksUnderIt)
{
    const Kind& kind = *GetParam();
    const QString folder = TestSupport::makeTempFolder();
    Made made = kind.make(folder);
    const auto& [name, write] = made.writes.front();
    SCOPED_TRACE(name);
    const QString own = folder + QLatin1Char('/') + QLatin1String(kind.own);

    std::promise<void> held;
    std::promise<void> remove;
    std::thread holder([&] {
        const SetApi::SetDoor door(SetApi::SetEntryPoint::FactoryRemove, {own}, SetApi::SetAccess::Change);
        held.set_value();
        remove.get_future().wait();
        QFile::remove(own + QStringLiteral(".set"));
    });
    held.get_future().wait();
    std::future<int> written = std::async(std::launch::async, [&write = write] { return staleErrorOf(write); });
    // The write waits while the other call holds the set's lock.
    EXPECT_EQ(written.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
    remove.set_value();
    holder.join();
    // The write's lock file may be there or not yet at this point: lock files are left out.
    const SetTest::Tree left = KillTable::treeOf(folder, false);
    EXPECT_EQ(written.get(), ESTALE);
    EXPECT_EQ(SetTest::difference(left, KillTable::treeOf(folder, false)), "");
}

std::string kindName(const ::testing::TestParamInfo<const Kind*>& info)
{
    return info.param->name;
}

INSTANTIATE_TEST_SUITE_P(Creates, SetRemovedWriter, ::testing::ValuesIn(allKinds()), kindName);
INSTANTIATE_TEST_SUITE_P(Creates, SetWriterAtItsName, ::testing::ValuesIn(allKinds()), kindName);

// ---- A kill in the write of the parameter file ----

std::atomic<bool> killAtParameterFile{false};

void killBeforeParameterFileRename(const QString& target)
{
    if (killAtParameterFile && target.endsWith(QStringLiteral(".set")))
        ::kill(::getpid(), SIGKILL);
}

//! The temporary files of safe writes (a name with six characters after the file's) and the
//! staging folders anywhere below the folder.
QStringList leftovers(const QString& folder)
{
    static const QRegularExpression temporary(QStringLiteral("\\.set\\.[A-Za-z0-9]{6}$"));
    static const QRegularExpression staging(QStringLiteral("^\\..*\\.writing(\\.[0-9]+)?$"));
    QStringList found;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
    {
        const QString path = it.next();
        const QString name = QFileInfo(path).fileName();
        if (temporary.match(name).hasMatch() || (QFileInfo(path).isDir() && staging.match(name).hasMatch()))
            found.append(path);
    }
    return found;
}

struct ParameterWrite
{
    const char* name;
    //! The set whose parameter file the write replaces, below the test's folder.
    const char* own;
    //! Makes the set's object in the folder and gives the write.
    std::function<std::function<void()>(const QString& folder, std::shared_ptr<void>& keep)> make;
};

void PrintTo(const ParameterWrite& write, std::ostream* out)
{
    *out << write.name;
}

const std::vector<ParameterWrite>& parameterWrites()
{
    static const std::vector<ParameterWrite> all = {
        {"NativeSetTitle", "x",
         [](const QString& folder, std::shared_ptr<void>& keep) -> std::function<void()> {
             std::shared_ptr<C_Set> set(C_Set::Create(folder + QStringLiteral("/x"), QString(), I_Set::SET_TYPE_IMAGE));
             set->AppendBuffer(buffer(1).get());
             keep = set;
             return [set] { set->SetTitle(QStringLiteral("mine")); };
         }},
        {"NativeCloseOfAnEmptiedSet", "x",
         [](const QString& folder, std::shared_ptr<void>& keep) -> std::function<void()> {
             std::shared_ptr<C_Set> set(C_Set::Create(folder + QStringLiteral("/x"), QString(), I_Set::SET_TYPE_IMAGE));
             set->AppendBuffer(buffer(1).get());
             set->removeItem(0u);
             keep = set;
             return [set] { set->Close(); };
         }},
        {"SubSetComment", "m/Sub1",
         [](const QString& folder, std::shared_ptr<void>& keep) -> std::function<void()> {
             std::shared_ptr<SetApi::MultiSet> multi =
                 SetApi::MultiSet::Create(folder + QStringLiteral("/m"), QString(), I_Set::SET_TYPE_IMAGE);
             std::shared_ptr<C_Set> sub(multi->CreateSubSet<C_Set>(QStringLiteral("Sub1"), I_Set::SET_TYPE_IMAGE));
             keep = std::make_shared<std::pair<std::shared_ptr<void>, std::shared_ptr<void>>>(multi, sub);
             return [sub] { sub->SetComment("c"); };
         }},
        {"MultiSetSourceName", "m",
         [](const QString& folder, std::shared_ptr<void>& keep) -> std::function<void()> {
             std::shared_ptr<SetApi::MultiSet> multi =
                 SetApi::MultiSet::Create(folder + QStringLiteral("/m"), QString(), I_Set::SET_TYPE_IMAGE);
             keep = multi;
             return [multi] { multi->SetSourceName(QStringLiteral("/elsewhere")); };
         }},
        {"ParticleFieldSourceMapping", "f",
         [](const QString& folder, std::shared_ptr<void>& keep) -> std::function<void()> {
             std::shared_ptr<SetApi::C_ParticleFieldSet> set =
                 SetApi::C_ParticleFieldSet::Create(folder + QStringLiteral("/f"), QString());
             keep = set;
             return [set] { set->SetSourceMapping(1, 1, 2); };
         }},
    };
    return all;
}

class SetParameterFileKill : public ::testing::TestWithParam<ParameterWrite>
{
};

// The process is killed when the new parameter file is whole, just before it takes the old
// one's place: the old file stays, and the next open of the set leaves no temporary file and
// no staging folder behind.
TEST_P(SetParameterFileKill, AKillBeforeTheRenameLeavesNoTemporaryFileAfterTheNextOpen)
{
    const ParameterWrite& row = GetParam();
    const QString folder = TestSupport::makeTempFolder();
    const QString own = folder + QLatin1Char('/') + QLatin1String(row.own);
    const KillTable::ChildOutcome child = KillTable::runInChild([&] {
        std::shared_ptr<void> keep;
        const std::function<void()> write = row.make(folder, keep);
        RTE::SetSafeWriteRenameHook(&killBeforeParameterFileRename);
        killAtParameterFile = true;
        write();
        return std::string("not killed");
    });
    ASSERT_TRUE(child.killed) << child.output;
    ASSERT_TRUE(QFileInfo(own + QStringLiteral(".set")).isFile());

    const std::shared_ptr<I_Set> opened = C_SetFactory::Instance().Open(own, false);
    ASSERT_TRUE(opened && opened->IsOpen());
    opened->Close();
    EXPECT_EQ(leftovers(folder), QStringList());
}

INSTANTIATE_TEST_SUITE_P(Writes, SetParameterFileKill, ::testing::ValuesIn(parameterWrites()),
                         [](const ::testing::TestParamInfo<ParameterWrite>& info) {
                             return std::string(info.param.name);
                         });
} // namespace
