// The hypersampling set: its registration, opening a recording folder by path, the
// operations of the set interface, switching between the raw and the nearest view, the
// parameter files, and views shared by threads and multi sets.

#include "Core/Sets/HypersamplingSet.h"

#include "Core/Sets/C_SetFactory.h"
#include "Core/Sets/I_MultiSet.h"
#include "Core/Sets/MultiSet.h"
#include "Core/Sets/RangeUnits.h"
#include "Core/Sets/StreamSet.h"
#include "Core/Sets/StreamSetIndex.h"

#include "Buffer2File.IM7/BufferImportExport.h"
#include "Buffer2File.IM7/SampleBuffers.h"
#include "Core/Common/Exception.h"
#include "Core/Common/Parameter/DefinitionRegistry.h"
#include "Core/Common/Parameter/ParameterStorage.h"
#include "Core/Common/Parameter/Tree.h"
#include "Core/Common/SettingsDocument.h"
#include "Core/Common/ThrownMessage.h"
#include "Core/DataObjects/AttributeValue.h"
#include "Core/DataObjects/BufferAttributes.h"
#include "Core/DataObjects/Image.h"
#include "Core/DataObjects/Variant.h"

#include "HypersamplingFixtures.h"
#include "StreamSetFixture.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace HypersamplingFixtures;
using SetApi::I_Set;
using SetApi::Private::HypersamplingSet;
using TestSupport::thrownMessage;

namespace
{
// The method is 0 for the raw images and 3 for the nearest ones. The tests steer a set by writing
// this node and the resolution in its tree.
const QString methodPath = QStringLiteral("Hypersampling.ComputationMethod");
const QString resolutionPath = QStringLiteral("Hypersampling.ViewingResolution");

//! The recording of these tests: five images at 0, 10, 20, 30 and 40 degrees.
Cycle recordedCycle()
{
    Cycle cycle;
    // The angles span 40 degrees and there are no PPR steps, so the nearest view has 40 /
    // resolution + 1 buffers, 21 at 2.0, while the raw view has five at any resolution.
    cycle.exposures = {0.0, 10.0, 20.0, 30.0, 40.0};
    return cycle;
}

// Gives false when the file cannot be opened or not all bytes were taken; && keeps write from
// running on a file that is not open.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A missing or unreadable file gives the same empty array as an empty one.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Starts from the default tree, so the nodes have their labels and ranges, and then sets the two
// values. The resolution's range begins at 0.01; a test that needs 0 widens it first.
std::shared_ptr<RTE::Parameter::C_Tree> treeWith(long long method, double resolution)
{
    auto tree = HypersamplingSet::defaultParameters();
    tree->GetEnumeration(methodPath)->SetCurrentEntry(method);
    tree->GetDouble(resolutionPath)->SetValue(resolution);
    return tree;
}

// The current entry is not stored as a value but as a reference to an object id: it points to _2,
// which carries the method, while _1 always carries 0. A reader that took the first entry would
// see method 0 in every file. There is no offset node, so the offset has to come from the
// defaults.
QByteArray archive(int method, const char* resolution)
{
    return "<?xml version=\"1.0\"?><boost_serialization><a><n>ViewingResolution</n><m_Value>" + QByteArray(resolution) +
           "</m_Value></a><b><n>ComputationMethod</n><m_Entries><px object_id=\"_1\"><m_nValue>0</m_nValue></px>"
           "<px object_id=\"_2\"><m_nValue>" +
           QByteArray::number(method) +
           "</m_nValue></px></m_Entries><m_CurrentEntry><px object_id_reference=\"_2\"/></m_CurrentEntry></b>"
           "</boost_serialization>";
}

// Selects what writeRecording puts into the folder. The tests fill it by position as images,
// timestamps, parameters, archiveFile, so a member added in between would shift those lists.
struct Files
{
    bool images = true;
    bool timestamps = true;
    std::shared_ptr<RTE::Parameter::C_Tree> parameters; // "Parameters2.xml"
    QByteArray archiveFile;                             // "Parameters.xml"
};

//! A recording folder at the set path with its ".set" file.
QString writeRecording(const QString& path, const Files& files)
{
    EXPECT_TRUE(QDir().mkpath(path));
    // The set file lies next to the folder, not inside it: R1.set beside R1. Its identifier tells
    // the factory which set class belongs to the path.
    EXPECT_TRUE(writeFile(path + QStringLiteral(".set"), "#GROUP Sets\nSetIdentifier = \"HyperSamplingSet\";\n"));
    for (unsigned int i = 0; files.images && i < 5; ++i)
    {
        std::unique_ptr<BufferApi::I_Buffer> buffer = SampleBuffers::makeImages(BufferApi::DT_WORD, 4, 2, 1, 1, i);
        // The image number is stored so that a test can tell which raw image a view handed out.
        BufferApi::C_BufferAttributes(buffer.get()).SetString("Id", QString::number(i));
        // File numbers start at 1 and are padded to five digits: image 0 becomes B00001.im7, image
        // 4 becomes B00005.im7.
        BufferApi::ExportBuffer(buffer.get(), path + QStringLiteral("/B%1.im7").arg(i + 1, 5, 10, QLatin1Char('0')),
                                {});
    }
    if (files.timestamps)
        recordedCycle().build().store(path);
    // A null tree leaves Parameters2.xml out, and empty bytes leave Parameters.xml out below; both
    // together give a recording without any parameters.
    if (files.parameters)
    {
        Storage::SettingsDocument document;
        Storage::SerializeTo(document, files.parameters);
        EXPECT_TRUE(document.SaveAs(path + QStringLiteral("/Parameters2.xml")));
    }
    if (!files.archiveFile.isEmpty())
    {
        EXPECT_TRUE(writeFile(path + QStringLiteral("/Parameters.xml"), files.archiveFile));
    }
    return path;
}

// Builds a set from objects instead of a folder. The default tree is asked for anew at each call,
// as default arguments are; a null tree has to be passed explicitly and makes the constructor
// throw.
std::unique_ptr<HypersamplingSet> objectSet(std::shared_ptr<I_Set> raw,
                                            std::shared_ptr<RTE::Parameter::C_Tree> tree = treeWith(0, 1.0))
{
    return std::make_unique<HypersamplingSet>(std::move(raw), recordedCycle().build(), std::move(tree), nullptr);
}

//! Counts the factory's change notifications for one path.
struct Notifications
{
    explicit Notifications(const QString& path)
    {
        // The lambda holds this, so the object must stay where it was made, and the destructor has
        // to cut the connection or a later signal would write to a dead object. The factory is one
        // instance for all sets, hence the comparison with the path.
        connection = QObject::connect(&SetApi::C_SetFactory::Instance(), &SetApi::C_SetFactory::SetDataOrSizeChanged,
                                      [this, path](const QString& changed) { count += changed == path ? 1 : 0; });
    }
    ~Notifications() { QObject::disconnect(connection); }
    int count = 0;
    QMetaObject::Connection connection;
};

TEST(HypersamplingSet, TheParameterDefinition)
{
    using namespace RTE::Parameter;
    // The tree is created by name through the registry, so this also shows that the definition has
    // been registered.
    const std::shared_ptr<C_Tree> tree =
        DefinitionRegistry::Instance().Create(QStringLiteral("Hypersampling.Parameter"));
    ASSERT_TRUE(tree);
    ASSERT_EQ(tree->GetChildList().size(), 1u);
    const std::shared_ptr<C_Category> category = tree->GetCategory(QStringLiteral("Hypersampling"));
    ASSERT_TRUE(category);
    EXPECT_EQ(category->GetLabel(), QStringLiteral("Hypersampling"));
    EXPECT_EQ(category->GetDescription(), QStringLiteral("Settings for the Hypersampling Movie"));
    EXPECT_EQ(category->GetAccessMode(), ReadWrite);
    QStringList names;
    for (const auto& node : category->GetChildList())
        names << node->GetName();
    // The names are compared as a sequence, so the order of the nodes counts as well.
    EXPECT_EQ(names, (QStringList{QStringLiteral("ComputationMethod"), QStringLiteral("ViewingResolution"),
                                  QStringLiteral("CrankAngleOffset")}));

    const std::shared_ptr<C_Enumeration> method = tree->GetEnumeration(methodPath);
    EXPECT_EQ(method->GetLabel(), QStringLiteral("Method"));
    EXPECT_EQ(method->GetDescription(), QStringLiteral("image reconstruction method"));
    EXPECT_EQ(method->GetAccessMode(), ReadWrite);
    EXPECT_EQ(method->GetPreferredEditor(), C_Enumeration::EditorComboBox);
    EXPECT_EQ(method->GetCurrentValue(), 0);
    struct EntryRow
    {
        const char* name;
        const char* description;
        long long value;
    };
    // The archive files hold these numbers, not the names, so Nearest has to stay 3 for a stored
    // recording to open with the same method. There is no entry for 1 and 2.
    const std::vector<EntryRow> rows = {{"Raw", "acquired raw images", 0},
                                        {"Nearest", "image closest to the requested crank angle", 3}};
    // The loop advances through the entries by the length of the table; with a shorter list it
    // would run past the end, so the test must stop here.
    ASSERT_EQ(method->GetEntries().size(), rows.size());
    auto entry = method->GetEntries().begin();
    for (const EntryRow& row : rows)
    {
        EXPECT_EQ((*entry)->GetName(), QLatin1String(row.name));
        EXPECT_EQ((*entry)->GetLabel(), QLatin1String(row.name));
        EXPECT_EQ((*entry)->GetDescription(), QLatin1String(row.description));
        EXPECT_EQ((*entry)->GetValue(), row.value);
        ++entry;
    }

    struct DoubleRow
    {
        QString path, label, description;
        double value, min, max;
        E_VisibilityLevel visibility;
    };
    // The lower limit 0.01 is a resolution the sampler can still make a grid of. The offset may be
    // negative and has the developer visibility level.
    const std::vector<DoubleRow> doubles = {
        {resolutionPath, QStringLiteral("Resolution (\u00B0CA)"),
         QStringLiteral("Resolution of reconstructed images in degree crank angle"), 1.0, 0.01, 720.0,
         Visible4Customer},
        {QStringLiteral("Hypersampling.CrankAngleOffset"), QStringLiteral("Offset (\u00B0CA)"),
         QStringLiteral("Fixed offset added to the crank angle in degree crank angle"), 0.0, -180.0, 180.0,
         Visible4Developer},
    };
    for (const DoubleRow& row : doubles)
    {
        const std::shared_ptr<C_Double> node = tree->GetDouble(row.path);
        ASSERT_TRUE(node) << row.path.toStdString();
        EXPECT_EQ(node->GetLabel(), row.label);
        EXPECT_EQ(node->GetDescription(), row.description);
        EXPECT_EQ(node->GetAccessMode(), ReadWrite);
        EXPECT_EQ(node->GetValue(), row.value);
        EXPECT_EQ(node->GetRange().min, row.min);
        EXPECT_EQ(node->GetRange().max, row.max);
        // Two decimals are just enough to show the smallest resolution, 0.01.
        EXPECT_EQ(node->GetPrecision(), 2u);
        EXPECT_EQ(node->GetPreferredEditor(), C_Double::EditorSpinBox);
        EXPECT_EQ(node->GetVisibilityLevel(), row.visibility);
    }
}

TEST(HypersamplingSet, OpeningByPathTakesTheParametersOfTheFolder)
{
    const QString folder = TestSupport::makeTempFolder();
    struct OpenCase
    {
        const char* name;
        Files files;
        long long method;
        double resolution;
    };
    // In the first case the two files disagree, 3 and 2.0 against 0 and 5, so the result tells
    // which one was read. Methods 1 and 2 of an archive have no entry in the definition and come
    // out as raw, method 0, with the resolution still taken over.
    const std::vector<OpenCase> cases = {
        {"both files: Parameters2.xml wins", {true, true, treeWith(3, 2.0), archive(0, "5")}, 3, 2.0},
        {"archive, method 3", {true, true, nullptr, archive(3, "0.5")}, 3, 0.5},
        {"archive, method 0", {true, true, nullptr, archive(0, "2")}, 0, 2.0},
        {"archive, method 1", {true, true, nullptr, archive(1, "2")}, 0, 2.0},
        {"archive, method 2", {true, true, nullptr, archive(2, "2")}, 0, 2.0},
    };
    // A number of its own keeps the cases' folders apart and gives the titles R1 to R5.
    int n = 0;
    for (const OpenCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const QString path = writeRecording(folder + QStringLiteral("/R%1").arg(++n), c.files);
        const std::shared_ptr<I_Set> set = SetApi::C_SetFactory::Instance().Open(path, false);
        auto* hypersampling = dynamic_cast<HypersamplingSet*>(set.get());
        ASSERT_TRUE(hypersampling);
        EXPECT_EQ(hypersampling->computationMode(), c.method);
        EXPECT_EQ(hypersampling->resolution(), c.resolution);
        // The archives have no offset node, so in their cases 0.0 can only be the default.
        EXPECT_EQ(set->GetParameterTree()->GetDouble(QStringLiteral("Hypersampling.CrankAngleOffset"))->GetValue(),
                  0.0);
        EXPECT_EQ(set->GetPath(), path);
        EXPECT_EQ(set->GetTitle(), QStringLiteral("R%1").arg(n));
        // In the nearest view 2.0 gives 40 / 2 + 1 = 21 buffers and 0.5 gives 81. The raw view has
        // its five images whatever the resolution.
        EXPECT_EQ(set->getSize(), c.method == 3 ? static_cast<unsigned int>(40 / c.resolution + 1) : 5u);
        EXPECT_FALSE(hypersampling->isStreamSet());
        // The last buffer is the image at 40 degrees in both views, so one id and one phase fit
        // all cases.
        std::unique_ptr<BufferApi::I_Buffer> buffer = set->LoadBuffer(set->getSize() - 1);
        EXPECT_EQ(bufferText(*buffer, "Id"), QStringLiteral("4"));
        EXPECT_EQ(frameText(*buffer, 0, "AcqPhase"), QStringLiteral("40.00 \u00B0CA"));
    }
}

TEST(HypersamplingSet, OpeningFailuresComeInTheirOrder)
{
    const QString folder = TestSupport::makeTempFolder();
    const QString noParameters = writeRecording(folder + QStringLiteral("/A"), {true, true, nullptr, {}});
    // The constructor is called directly because the factory answers a failure with a closed set
    // and so hides the exception's type and text. The text is compared letter by letter.
    EXPECT_EQ(thrownMessage<RTE::FileError>([&] { HypersamplingSet set(noParameters); }),
              QStringLiteral("Hypersampling parameters file does not exit"));
    // This folder lacks the timestamps as well as the parameters; getting the timestamp error
    // shows that the timestamps are looked at first.
    const QString nothing = writeRecording(folder + QStringLiteral("/B"), {true, false, nullptr, {}});
    EXPECT_EQ(thrownMessage<RTE::InvalidRequest>([&] { HypersamplingSet set(nothing); }),
              QStringLiteral("Hypersampling timestamp data is missing"));
    // "<a>" is never closed, so it is not well-formed XML: the file exists but cannot be read.
    // Only the type of the exception is checked here, not its text.
    const QString badArchive = writeRecording(folder + QStringLiteral("/C"), {true, true, nullptr, "<a>"});
    EXPECT_TRUE(thrownMessage<RTE::InvalidRequest>([&] { HypersamplingSet set(badArchive); }));
    // The archive itself is readable, but the nearest view cannot be built at resolution 0. Any
    // exception derived from RTE::Exception will do.
    const QString badResolution = writeRecording(folder + QStringLiteral("/D"), {true, true, nullptr, archive(3, "0")});
    EXPECT_THROW(HypersamplingSet set(badResolution), RTE::Exception);
    // The factory gives a closed null set for each.
    EXPECT_FALSE(SetApi::C_SetFactory::Instance().Open(noParameters, false)->IsOpen());

    // Creating is refused, through the factory as well.
    EXPECT_EQ(thrownMessage<RTE::NotImplemented>(
                  [&] { HypersamplingSet::create(folder + QStringLiteral("/E"), QString(), I_Set::SET_TYPE_IMAGE); }),
              QStringLiteral("Operation not supported"));
    EXPECT_FALSE(SetApi::C_SetFactory::Instance()
                     .CreateWithDepricatedSetType(HypersamplingSet::identifier(), folder + QStringLiteral("/E"),
                                                  I_Set::SET_TYPE_IMAGE, false, false)
                     ->IsOpen());
}

TEST(HypersamplingSet, EverySetOpenedFromAnArchiveHasItsOwnTree)
{
    const QString folder = TestSupport::makeTempFolder();
    const QString a = writeRecording(folder + QStringLiteral("/A"), {true, true, nullptr, archive(3, "2")});
    const QString b = writeRecording(folder + QStringLiteral("/B"), {true, true, nullptr, archive(0, "5")});
    HypersamplingSet first(a);
    // Taken before the second set is opened: 40 / 2 + 1 = 21. If the sets shared one tree, opening
    // b with method 0 would turn the first set into a raw view of five images.
    const unsigned int size = first.getSize();
    HypersamplingSet second(b);
    EXPECT_EQ(first.computationMode(), 3);
    EXPECT_EQ(first.resolution(), 2.0);
    EXPECT_EQ(first.getSize(), size);
    EXPECT_NE(first.GetParameterTree(), second.GetParameterTree());
    // Separate trees also have to keep a later change apart, not just the values read on opening.
    second.GetParameterTree()->GetDouble(resolutionPath)->SetValue(10.0);
    EXPECT_EQ(first.resolution(), 2.0);
}

TEST(HypersamplingSet, TheOperationsOfTheSetInterface)
{
    auto raw = std::make_shared<FakeRawSet>(5);
    auto set = objectSet(raw);
    // Checks type and text together. A call that returns normally gives no message and therefore
    // counts as false.
    const auto notSupported = [](const std::function<void()>& f) {
        return thrownMessage<RTE::NotImplemented>(f) == QStringLiteral("Operation not supported");
    };
    EXPECT_TRUE(notSupported([&] { set->StoreBuffer(nullptr, 0); }));
    EXPECT_TRUE(notSupported([&] { set->AppendBuffer(nullptr); }));
    EXPECT_TRUE(notSupported([&] { set->SetSourceMapping(0, 1, 2); }));
    EXPECT_TRUE(notSupported([&] { set->SetSourceName(QStringLiteral("x")); }));
    EXPECT_TRUE(notSupported([&] { set->GetSourceIndex(0u); }));
    EXPECT_TRUE(notSupported([&] { set->updateSize(); }));
    EXPECT_TRUE(notSupported([&] { set->WriteSetFile(); }));
    EXPECT_TRUE(notSupported([&] { set->removeItem(0); }));
    EXPECT_TRUE(notSupported([&] { set->removeItemRange(0, 1); }));
    // These requests are answered with false instead of an exception, so a caller can ask without
    // a try block.
    EXPECT_FALSE(set->SetPackTypeWord({}));
    EXPECT_FALSE(set->SetPackTypeFloat({}));
    EXPECT_FALSE(set->EnablePlaneWiseIM7StorageForWord());
    EXPECT_FALSE(set->EnablePlaneWiseIM7StorageForFloat());
    EXPECT_FALSE(set->supportsRemoveItem());
    EXPECT_TRUE(set->IsVirtualDataSet());
    // The number itself is compared, so renumbering the set types would show here.
    EXPECT_EQ(static_cast<unsigned int>(set->GetSetType()), 0x800000u);
    EXPECT_EQ(set->GetTypeIdentifier(), QStringLiteral("SET_TYPE_ID_RECORDING"));
    EXPECT_EQ(set->GetSourceSet(), QString());
    // Filled beforehand, so that the comparisons below show that a failed read leaves the caller's
    // variables untouched.
    QString text = QStringLiteral("kept");
    int number = 7;
    EXPECT_FALSE(set->GetParameter("SetTitle", text));
    EXPECT_FALSE(set->GetParameter("SetStart", number));
    EXPECT_FALSE(set->SetParameter("SetTitle", QStringLiteral("x")));
    EXPECT_FALSE(set->SetParameter("SetStart", 3));
    EXPECT_EQ(text, QStringLiteral("kept"));
    EXPECT_EQ(number, 7);

    // 9 is none of the expected values, so all three have to be written by the call.
    unsigned int count = 9, first = 9, last = 9;
    set->GetInfo(count, first, last);
    EXPECT_EQ(std::vector<unsigned int>({count, first, last}), std::vector<unsigned int>({5, 0, 4}));
    // Without buffers the last index is 0, as an unsigned 0 - 1 would wrap. First and last
    // therefore look the same for an empty set and a set of one image; only the count tells them
    // apart.
    auto empty = objectSet(std::make_shared<FakeRawSet>(0));
    empty->GetInfo(count, first, last);
    EXPECT_EQ(std::vector<unsigned int>({count, first, last}), std::vector<unsigned int>({0, 0, 0}));
    EXPECT_TRUE(empty->isEmpty());

    EXPECT_TRUE(set->IsOpen());
    // Close() does not end the use of the set: it still reports itself open, and the loads further
    // down work as before.
    set->Close();
    EXPECT_TRUE(set->IsOpen());
    EXPECT_EQ(thrownMessage<RTE::OutOfRangeError>([&] { set->LoadBuffer(set->getSize()); }),
              QStringLiteral("Invalid buffer index"));

    // A set built from objects makes up its path from a fixed prefix and an identifier in braces.
    // Another set over the same raw set gets a different path, so that change notifications, which
    // name only the path, can be told apart.
    const QString path = set->GetPath();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\|HypersamplingSet_\\{[0-9a-f-]{36}\\}$")).match(path).hasMatch())
        << path.toStdString();
    EXPECT_EQ(set->GetTitle(), path);
    EXPECT_NE(objectSet(raw)->GetPath(), path);

    // Derived loads go through the view.
    EXPECT_TRUE(set->load(2u));
    EXPECT_TRUE(set->GetAttributes(2u).getGlobalAttribute(QStringLiteral("Id")).has_value());
    EXPECT_EQ(set->GetBufferStructureInformation(2u).frameCount, 1u);
    EXPECT_TRUE(set->loadPlane(2u, 0u, 0u));

    // Construction failures.
    const auto closed = std::make_shared<FakeRawSet>(1);
    closed->open = false;
    // The null check has to come before the question whether the raw set is open, which needs an
    // object to ask.
    EXPECT_EQ(thrownMessage<RTE::InvalidArgumentError>([&] { objectSet(nullptr); }), QStringLiteral("Raw SET is null"));
    EXPECT_EQ(thrownMessage<RTE::InvalidArgumentError>([&] { objectSet(closed); }),
              QStringLiteral("Raw SET is not open"));
    const std::optional<QString> noTree = thrownMessage<RTE::InvalidArgumentError>([&] { objectSet(raw, nullptr); });
    ASSERT_TRUE(noTree);
    // The text goes on with a source line number, which moves with edits, so only the beginning is
    // compared.
    EXPECT_TRUE(noTree->startsWith(QStringLiteral("Pointer may not be NULL (HypersamplingSet, line ")));
}

TEST(HypersamplingSet, SwitchingBetweenRawAndNearest)
{
    auto raw = std::make_shared<FakeRawSet>(5);
    const std::shared_ptr<RTE::Parameter::C_Tree> tree = treeWith(0, 10.0);
    // A host tree may hold a method value the set does not know.
    tree->GetEnumeration(methodPath)
        ->AddEntry(RTE::Parameter::Private::CreateEnumerationEntry(QStringLiteral("Other"), QStringLiteral("Other"),
                                                                   QString(), 5));
    // The set follows the tree it is given, so the test steers it by writing to that tree's nodes
    // from outside.
    auto set = objectSet(raw, tree);
    const auto resolutionNode = tree->Get(resolutionPath);
    // Made after the set, because it needs the set's path; it counts only the changes below, one
    // for each write to a node.
    Notifications notifications(set->GetPath());
    // The visibility level follows the method: 1000 in raw mode, where the resolution does not
    // alter the view, and 0 in nearest mode, where it does.
    EXPECT_EQ(static_cast<int>(resolutionNode->GetVisibilityLevel()), 1000);
    EXPECT_EQ(set->getSize(), 5u);

    tree->GetEnumeration(methodPath)->SetCurrentEntry(3);
    EXPECT_EQ(notifications.count, 1);
    EXPECT_EQ(static_cast<int>(resolutionNode->GetVisibilityLevel()), 0);
    // The nearest view at 10 degrees has as many buffers as the raw one, so the size alone would
    // not show the switch; the notification does.
    EXPECT_EQ(set->getSize(), 5u); // 0, 10, ..., 40
    tree->GetDouble(resolutionPath)->SetValue(5.0);
    EXPECT_EQ(notifications.count, 2);
    // 40 / 5 + 1 = 9 grid angles over the same five images.
    EXPECT_EQ(set->getSize(), 9u);
    // Grid index 1 is 5 degrees, equally far from the images at 0 and 10. The earlier one wins, so
    // the actual angle is 0.
    EXPECT_EQ(frameText(*set->LoadBuffer(1), 0, "AcqPhase.Actual"), QStringLiteral("0.00 \u00B0CA"));

    // A value the set does not know leaves the view and the visibility as they are, but listeners
    // are still notified.
    tree->GetEnumeration(methodPath)->SetCurrentEntry(5);
    EXPECT_EQ(notifications.count, 3);
    EXPECT_EQ(set->getSize(), 9u) << "the sampler stays";
    EXPECT_EQ(static_cast<int>(resolutionNode->GetVisibilityLevel()), 0);

    tree->GetEnumeration(methodPath)->SetCurrentEntry(0);
    EXPECT_EQ(notifications.count, 4);
    EXPECT_EQ(set->getSize(), 5u);
    EXPECT_EQ(static_cast<int>(resolutionNode->GetVisibilityLevel()), 1000);
    // A resolution change in raw mode makes a new raw view, and says so.
    tree->GetDouble(resolutionPath)->SetValue(2.0);
    EXPECT_EQ(notifications.count, 5);
    EXPECT_EQ(set->getSize(), 5u);
    // None of these changes counts as an error, not even the unknown method value.
    EXPECT_TRUE(set->lastError().isEmpty());
}

TEST(HypersamplingSet, ASamplerFailureKeepsTheOldSampler)
{
    auto raw = std::make_shared<FakeRawSet>(5);
    const std::shared_ptr<RTE::Parameter::C_Tree> tree = treeWith(3, 10.0);
    // A host tree whose resolution admits 0.
    tree->GetDouble(resolutionPath)->SetRange(0.0, 720.0);
    auto set = objectSet(raw, tree);
    ASSERT_EQ(set->getSize(), 5u);
    // Writing the node makes the set build a new sampler, which refuses 0 with an exception. The
    // exception must not come out of SetValue: the set goes on with the sampler it has and puts
    // the text into lastError().
    tree->GetDouble(resolutionPath)->SetValue(0.0);
    EXPECT_EQ(set->getSize(), 5u);
    EXPECT_EQ(set->lastError(), QStringLiteral("Invalid resolution"));
    // The node now says 0 while the view still has steps of 10 degrees, so index 4 is 40 degrees.
    EXPECT_EQ(frameText(*set->LoadBuffer(4), 0, "AcqPhase"), QStringLiteral("40.00 \u00B0CA"));
    // A queued call runs the same slot: nothing leaves it either.
    EXPECT_TRUE(QMetaObject::invokeMethod(set.get(), "updateResolution", Qt::DirectConnection));
    // The slot has run again with the resolution still at 0, and the view must survive that
    // failure too.
    EXPECT_EQ(set->getSize(), 5u);
}

TEST(HypersamplingSet, ClosingStoresTheTreeOnlyForASetBuiltFromObjects)
{
    const QString folder = TestSupport::makeTempFolder();
    const QString path = writeRecording(folder + QStringLiteral("/R"), {true, true, treeWith(0, 1.0), {}});
    const QString file = path + QStringLiteral("/Parameters2.xml");
    const QByteArray before = readFile(file);
    {
        // The set is changed, closed and destroyed inside this block, so neither closing nor
        // destruction may have touched the file when it is read again.
        HypersamplingSet opened(path);
        opened.GetParameterTree()->GetEnumeration(methodPath)->SetCurrentEntry(3);
        opened.Close();
    }
    EXPECT_EQ(readFile(file), before);

    auto raw = std::make_shared<FakeRawSet>(5);
    // The path of the raw set tells a set built from objects where to look for Parameters2.xml;
    // the file there still holds method 0 and resolution 1.0.
    raw->path = path;
    auto built = objectSet(raw, treeWith(3, 4.0));
    built->Close();
    EXPECT_NE(readFile(file), before);
    // Opening the folder again shows that the stored tree can be read back with its values, not
    // merely that some bytes changed.
    HypersamplingSet reopened(path);
    EXPECT_EQ(reopened.computationMode(), 3);
    EXPECT_EQ(reopened.resolution(), 4.0);

    // Nothing is created where there is no file.
    auto elsewhere = std::make_shared<FakeRawSet>(5);
    // This folder contains the recording R but has no Parameters2.xml of its own. Close() replaces
    // an existing file and does not make a new one.
    elsewhere->path = folder;
    objectSet(elsewhere)->Close();
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/Parameters2.xml")));
}

TEST(HypersamplingSet, TimeSnippetsBelongToTheImagesOwnExposure)
{
    // One CDM: snippets are cut by time around the exposure of the image shown.
    RTE::CycleTimestamps::Settings settings;
    settings.degreesPerCycle = RTE::DegreesPerCycle(720);
    settings.cdmsPerCycle = 1u;
    settings.startTime = RTE::TimeSpan(0);
    // The numbers are picoseconds, so the next cycle starts at 100 µs. With the CDM at 10 µs, 720
    // degrees take 90 µs, or 8 degrees per µs, and the exposure at 40 µs lies at -360 + 30 * 8 =
    // -120 degrees.
    settings.nextStartTime = RTE::TimeSpan(100000000);
    std::vector<RTE::TimeSpan> exposures;
    for (long long t : {20, 30, 40, 50, 60})
        exposures.emplace_back(t * 1000000);
    const RTE::CycleTimestamps timestamps(settings, {RTE::TimeSpan(10000000)}, exposures);

    auto raw = std::make_shared<FakeRawSet>(5);
    raw->deviceDataNames = {QStringLiteral("A/D Converter, Channel 1")};
    // Each sample's value is its time in µs, so the first and last values of a snippet name its
    // limits. The added 1e-7 ms keeps the samples off whole microseconds, where rounding could
    // decide on which side of a limit they fall.
    std::vector<std::pair<double, double>> points;
    for (int us = 0; us < 100; ++us)
        points.emplace_back(us / 1000.0 + 1e-7, us);
    raw->traces = {timeTrace(QStringLiteral("p"), QStringLiteral("ms"), points)};
    HypersamplingSet set(raw, timestamps, treeWith(3, 100.0), nullptr);
    // Angles -280, -200, -120, -40, 40; grid -200, -100, 0.
    ASSERT_EQ(set.getSize(), 3u);
    // Grid angle -100 is 20 degrees from the image at -120 and 60 from the one at -40, so image 2
    // is shown.
    std::unique_ptr<BufferApi::I_Buffer> buffer = set.LoadBuffer(1); // the image at -120, 40 µs
    EXPECT_EQ(bufferText(*buffer, "Id"), QStringLiteral("2"));
    const std::vector<double> values =
        DataObjects::BufferAttributes(*buffer).attributeValue("DevDataTrace0").value<std::vector<double>>();
    ASSERT_FALSE(values.empty());
    // The values 35 to 44 lie around 40 µs, the image's own time. The grid angle -100 belongs to
    // 42.5 µs, and a snippet cut around that would be shifted.
    EXPECT_EQ(values.front(), 35.0);
    EXPECT_EQ(values.back(), 44.0);
}

TEST(HypersamplingSet, AFolderHoldingAStreamSetReadsItsImagesFromIt)
{
    // A recording folder whose raw images are a stream set: the folder's B*.im7 files do
    // not count, and the set is no stream set itself.
    const QString folder = TestSupport::makeTempFolder();
    StreamSetFixture::Spec spec;
    // The stream set gets three images with the ids 10 to 12, the buffer files written later are
    // five with the ids 0 to 4, so both size and id tell which source was read.
    spec.imageCount = 3;
    spec.moreGlobalAttributes = [](unsigned int image) {
        return std::vector<std::pair<QString, QString>>{{QStringLiteral("Id"), QString::number(image + 10)}};
    };
    StreamSetFixture::write(spec, folder + QStringLiteral("/R"));
    ASSERT_TRUE(SetApi::isStreamSet(folder + QStringLiteral("/R")));
    // Adds the set file, buffer files, timestamps and parameters to the folder that already holds
    // the stream set.
    const QString path = writeRecording(folder + QStringLiteral("/R"), {true, true, treeWith(0, 1.0), {}});

    std::shared_ptr<I_Set> set = SetApi::C_SetFactory::Instance().Open(path, false);
    ASSERT_TRUE(set->IsOpen());
    EXPECT_NE(dynamic_cast<HypersamplingSet*>(set.get()), nullptr);
    // The outer set must not be taken for a stream set although its raw images come from one.
    EXPECT_FALSE(SetApi::IsStreamSet(set));
    ASSERT_EQ(set->getSize(), 3u);
    for (unsigned int i = 0; i < 3; ++i)
    {
        std::unique_ptr<BufferApi::I_Buffer> buffer = set->LoadBuffer(i);
        ASSERT_TRUE(buffer);
        EXPECT_EQ(bufferText(*buffer, "Id"), QString::number(i + 10));
    }

    // Without a stream-set index the same folder reads its buffer files.
    ASSERT_TRUE(QFile::remove(SetApi::getStreamSetConfigurationName(path)));
    // Five is the number of buffer files, so removing the index alone changes where the images
    // come from.
    EXPECT_EQ(HypersamplingSet(path).getSize(), 5u);
}

TEST(HypersamplingSet, AMethodSwitchInAMultiSetSwitchesEverySubSet)
{
    // The factory's cache owns the sub sets, so that the multi set and its callers share them.
    SetApi::C_SetFactory::Instance().EnableCache(true);
    // Runs on each way out, a failed ASSERT included, so that the factory, one instance for the
    // whole process, does not keep its cache on for later tests.
    const auto cacheOff = qScopeGuard([] { SetApi::C_SetFactory::Instance().EnableCache(false); });
    const QString path = TestSupport::makeTempFolder() + QStringLiteral("/Loop");
    const std::shared_ptr<SetApi::MultiSet> loop = SetApi::C_SetFactory::Instance().CreateMultiSet(
        path, static_cast<I_Set::E_SetType>(I_Set::SET_TYPE_MULTISET | I_Set::SET_TYPE_IMAGE));
    ASSERT_TRUE(loop);
    for (const QString& name : {QStringLiteral("C1"), QStringLiteral("C2")})
    {
        // The sub set's folder lies below the multi set's path and has to be complete before
        // AppendSubSet, which is given only its name.
        writeRecording(path + QLatin1Char('/') + name, {true, true, treeWith(0, 10.0), {}});
        loop->AppendSubSet(name, {});
    }
    ASSERT_EQ(loop->GetSubSetCount(), 2u);
    // Fetched before the change, so that this very object, not one opened afterwards, has to show
    // the new view.
    const std::shared_ptr<I_Set> second = loop->GetSubSetAt(1);
    ASSERT_EQ(second->getSize(), 5u);
    // Both values are written once, to the tree of the multi set, and each sub set has to follow:
    // 40 / 5 + 1 = 9 buffers instead of five.
    loop->GetParameterTree()->GetEnumeration(methodPath)->SetCurrentEntry(3);
    loop->GetParameterTree()->GetDouble(resolutionPath)->SetValue(5.0);
    EXPECT_EQ(loop->GetSubSetAt(0)->getSize(), 9u);
    EXPECT_EQ(second->getSize(), 9u);
    EXPECT_EQ(frameText(*second->LoadBuffer(8), 0, "AcqPhase"), QStringLiteral("40.00 \u00B0CA"));
    loop->Close();
}

TEST(HypersamplingSet, LoadsOnOtherThreadsSeeWholeSamplers)
{
    auto raw = std::make_shared<FakeRawSet>(5);
    // At a resolution of 10 the grid angles equal the exposures' angles, so a load gives the same
    // phase from either sampler and the threads can check it without knowing which one is in use.
    const std::shared_ptr<RTE::Parameter::C_Tree> tree = treeWith(0, 10.0);
    auto set = objectSet(raw, tree);
    std::atomic<bool> stop{false};
    std::atomic<int> loads{0};
    std::atomic<int> inconsistent{0};
    // The threads use the locals above by reference and get only t by value, as the loop changes
    // it while they start. All of them must be joined before those locals go out of scope.
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            while (!stop.load())
            {
                // Both views have five buffers at 0, 10, ..., 40 degrees.
                const unsigned int index = static_cast<unsigned int>((loads.load() + t) % 5);
                std::unique_ptr<BufferApi::I_Buffer> buffer = set->LoadBuffer(index);
                const QString phase = frameText(*buffer, 0, "AcqPhase");
                const QString actual = frameText(*buffer, 0, "AcqPhase.Actual");
                const QString expected = QStringLiteral("%1.00 \u00B0CA").arg(index * 10);
                // AcqPhase.Actual is empty in the raw view and equals the phase in the nearest
                // view; anything else means a buffer put together from two different states.
                if (phase != expected || !(actual.isEmpty() || actual == expected))
                    inconsistent.fetch_add(1);
                loads.fetch_add(1);
            }
        });
    // 200 switches, the first to 3 and the last to 0, each replacing the sampler while the other
    // threads are loading through the set.
    for (int flip = 0; flip < 200; ++flip)
        tree->GetEnumeration(methodPath)->SetCurrentEntry(flip % 2 == 0 ? 3 : 0);
    // The switches may be over before the threads have got going; waiting for 200 loads makes sure
    // there is something to judge.
    while (loads.load() < 200)
        std::this_thread::yield();
    stop = true;
    // Destroying a std::thread that is still joinable ends the program, so no ASSERT, which would
    // return early, may stand between starting the threads and this loop.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(inconsistent.load(), 0);
}
} // namespace
