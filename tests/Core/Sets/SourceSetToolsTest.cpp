// Where data came from: the provenance attributes, their readers, and the walks up the
// chains of source sets (vector set <- image set <- recording, a multi set's sub sets,
// chains that come back to a set they passed).

#include "FakeMultiSet.h"
#include "SetFileTestSupport.h"

#include "Core/Sets/C_Set.h"
#include "Core/Sets/C_SetFactory.h"
#include "Core/Sets/Tools.h"

#include "Core/DataObjects/AttributesContainer.h"
#include "Core/DataObjects/ImageBuffer.h"
#include "Core/DataObjects/TraceList.h"

#include "Core/Buffer/Buffer.h"
#include "Core/Buffer/BufferAttributes.h"

#include "Core/Common/Attr.h"

#include "Utils/QtPrinters.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include <memory>
#include <optional>
#include <vector>

namespace
{
using SetApi::I_Set;
using SetApi::SetFileDesc;

// The types are bit masks. A recording has the image bit and one more, 0x1000, so it also answers
// a search for images; a vector set has no bit in common with either.
constexpr auto image = I_Set::SET_TYPE_IMAGE;
constexpr auto recording = I_Set::SET_TYPE_RECORDING;
constexpr auto vector = I_Set::SET_TYPE_VECTOR;

// Turns a result into text, so that a failure prints the path and the index, here counted from 0.
// "none" stands for no result and differs from an empty description, which has an empty path.
std::string describe(const std::optional<SetFileDesc>& desc)
{
    if (!desc)
        return "none";
    return desc->path.toStdString() + " #" + std::to_string(desc->index);
}

//! A native set of the type whose source is `source`, mapping its items with the start and
//! increment.
QString makeSet(const QString& path, I_Set::E_SetType type, const QString& source = QString(), unsigned int start = 1,
                unsigned int increment = 1)
{
    // The set takes the last part of its path as its name.
    std::unique_ptr<SetApi::C_Set> set = SetApi::C_Set::Create(path, QFileInfo(path).fileName(), type);
    // Without a source no name is recorded, which makes the set the end of its chain.
    if (!source.isEmpty())
        set->SetSourceName(source);
    set->SetSourceMapping(start, increment, 1000);
    // Closed before the path is handed back, because the tests open the set again by that path.
    set->Close();
    return path;
}

//! The item of its source set that item `index` of the set stands for, as the set maps it.
unsigned int mapped(const QString& setPath, unsigned int index)
{
    // Expected indexes come from the set's own mapping, so the tests check which sets are visited
    // and in what order, not the arithmetic. The path must name an existing set, as the result of
    // Open is used without a check.
    return static_cast<unsigned int>(SetApi::C_SetFactory::Instance().Open(setPath, false)->getSourceIndex(index));
}

// Three sets on disk, each the source of the next: recording, images, vectors. The mappings differ
// from link to link, so that an index passed on without being mapped should not match by chance.
struct Chain
{
    Chain()
    {
        makeSet(recordingPath, recording);
        makeSet(imagePath, image, recordingPath, 2, 1);
        makeSet(vectorPath, vector, imagePath, 3, 2);
    }
    // Has to be declared before the three paths: members are initialised in this order, and each
    // path is built from the folder. The constructor body, which creates the sets, runs after all
    // of them.
    QString folder = TestSupport::makeTempFolder();
    QString recordingPath = folder + "/Recording";
    QString imagePath = folder + "/Images";
    QString vectorPath = folder + "/Vectors";
};

// GetSourceFile starts at the source of the given set and climbs until a set shares at least one
// bit with the wanted type, mapping the index at each link.
TEST(SourceSetTools, WalksUpTheChainToTheWantedType)
{
    const Chain c;
    // Item 4 of the vectors expressed as an item of the images; the next link up has to map this
    // number, not the 4.
    const unsigned int inImages = mapped(c.vectorPath, 4);
    struct Case
    {
        const char* what;
        QString from;
        I_Set::E_SetType wanted;
        std::optional<SetFileDesc> expected;
    };
    // Asking for a recording stops at the images because of the shared image bit. Asking for
    // 0x1000 alone passes them and ends at the recording, with the index mapped twice. The start
    // set does not count, so the recording finds no images and the vectors find no vectors.
    const std::vector<Case> cases = {
        {"vector to image", c.vectorPath, image, SetFileDesc(c.imagePath, inImages)},
        {"a common bit is enough", c.vectorPath, recording, SetFileDesc(c.imagePath, inImages)},
        {"recording bit alone", c.vectorPath, static_cast<I_Set::E_SetType>(0x1000),
         SetFileDesc(c.recordingPath, mapped(c.imagePath, inImages))},
        {"a recording holds images", c.imagePath, image, SetFileDesc(c.recordingPath, mapped(c.imagePath, 4))},
        {"a set is not its own source", c.recordingPath, image, std::nullopt},
        {"end of the chain", c.vectorPath, vector, std::nullopt},
        {"no set", c.folder + "/none", image, std::nullopt},
    };
    for (const Case& k : cases)
        EXPECT_EQ(describe(SetApi::GetSourceFile(k.from, 4, k.wanted)), describe(k.expected)) << k.what;

    // A buffer file names its set and index by its folder and number.
    EXPECT_EQ(describe(SetApi::DetectSourceFile(c.vectorPath + "/B00005.im7", image)),
              describe(SetFileDesc(c.imagePath, inImages)));
    // File number 5 is index 4, so the result equals the first row above; the title after the
    // number changes nothing.
    EXPECT_EQ(describe(SetApi::DetectSourceFile(c.vectorPath + "/B00005_Left.im7", image)),
              describe(SetFileDesc(c.imagePath, inImages)));
    EXPECT_EQ(describe(SetApi::DetectSourceFile(QString(), image)), "none");
}

// The overloads of GetSourceSet differ in how they say "not found", and getImageSourceSet differs
// in where it starts. Callers have to know which one they use.
TEST(SourceSetTools, SetsUpTheChain)
{
    const Chain c;
    SetApi::C_SetFactory& factory = SetApi::C_SetFactory::Instance();
    const std::shared_ptr<I_Set> vectors = factory.Open(c.vectorPath, false);
    const std::shared_ptr<I_Set> images = factory.Open(c.imagePath, false);
    const std::shared_ptr<I_Set> recordings = factory.Open(c.recordingPath, false);

    EXPECT_EQ(SetApi::GetSourceSet(*vectors, image)->GetPath(), c.imagePath);
    // Every wanted bit is needed: only the recording has both.
    EXPECT_EQ(SetApi::GetSourceSet(*vectors, recording)->GetPath(), c.recordingPath);
    // The overload that takes a reference never gives null here: a search without a hit returns a
    // set that is not open, so callers must check IsOpen.
    const std::shared_ptr<I_Set> none = SetApi::GetSourceSet(*recordings, image);
    ASSERT_TRUE(none);
    EXPECT_FALSE(none->IsOpen());

    // Without a type the direct source is returned, whatever it holds.
    EXPECT_EQ(SetApi::GetSourceSet(vectors)->GetPath(), c.imagePath);
    EXPECT_EQ(SetApi::GetSourceSet(vectors, image)->GetPath(), c.imagePath);
    // The overload that takes a shared pointer reports the same failed search as a null pointer.
    EXPECT_EQ(SetApi::GetSourceSet(recordings, image), nullptr);

    EXPECT_EQ(SetApi::getImageSourceSet(*vectors)->GetPath(), c.imagePath);
    // This search includes the set itself, unlike GetSourceSet: images and recordings are their
    // own image source.
    EXPECT_EQ(SetApi::getImageSourceSet(*images)->GetPath(), c.imagePath);
    EXPECT_EQ(SetApi::getImageSourceSet(*recordings)->GetPath(), c.recordingPath);

    EXPECT_EQ(SetApi::GetSourceSetPath(c.vectorPath), c.imagePath);
    // Where there is no set, the path itself comes back, with the slashes at its end removed.
    EXPECT_EQ(SetApi::GetSourceSetPath(c.folder + "/none//"), c.folder + "/none");
}

// A leads to B, B to C and C back to A, and none of them holds images. Each search has to notice
// the repeat and end with its own form of "not found".
TEST(SourceSetTools, ChainsThatComeBackEnd)
{
    const QString folder = TestSupport::makeTempFolder();
    const QString a = folder + "/A";
    const QString b = folder + "/B";
    const QString c = folder + "/C";
    // B does not exist yet at this point. A source is recorded as a path, so the ring can be
    // closed in any order.
    makeSet(a, vector, b);
    makeSet(b, vector, c);
    makeSet(c, vector, a);
    SetApi::C_SetFactory& factory = SetApi::C_SetFactory::Instance();
    EXPECT_EQ(SetApi::GetSourceFile(a, 0, image), std::nullopt);
    const std::shared_ptr<I_Set> found = SetApi::GetSourceSet(*factory.Open(a, false), image);
    ASSERT_TRUE(found);
    EXPECT_FALSE(found->IsOpen());
    // The three set searches start at A, B and C in turn, so the ring is entered at each of its
    // members.
    EXPECT_EQ(SetApi::getImageSourceSet(*factory.Open(b, false))->IsOpen(), false);
    EXPECT_EQ(SetApi::GetSourceSet(factory.Open(c, false), image), nullptr);
}

// When a multi set is the source, the answer is one of its sub sets and not the multi set's own
// path.
TEST(SourceSetTools, MultiSetsGiveTheirSubSet)
{
    const QString folder = TestSupport::makeTempFolder();
    const QString loop = folder + "/Loop";
    {
        // Created in a block of its own, so this object is gone before the vector set is made and
        // the multi set is looked up by its path.
        auto multiSet = SetTests::FakeMultiSet::create(loop);
        multiSet->addNativeSubSet("First");
        // A second sub set makes the choice a real one; the test expects "First".
        multiSet->addNativeSubSet("Second");
    }
    const QString vectors = makeSet(folder + "/Vectors", vector, loop, 1, 3);
    // The multi set holds images: its sub set is the answer, chosen by the sub-set index.
    EXPECT_EQ(describe(SetApi::GetSourceFile(vectors, 2, image)),
              describe(SetFileDesc(loop + "/First", mapped(vectors, 2))));
    // A sub set maps through its multi set, whose source chain ends here.
    EXPECT_EQ(SetApi::GetSourceFile(loop + "/Second", 0, image), std::nullopt);
}

// Indexes are passed counting from 0 and stored as text counting from 1: 4 becomes "5", 0 becomes
// "1" and 9 becomes "10".
TEST(SourceSetTools, WritersSetTextAttributesCountingFromOne)
{
    DataObjects::AttributesContainer attributes;
    SetApi::AssignCurrentSetAttributes(attributes, QStringLiteral("/d/S1"), 4, SetApi::SET_TYPE_ID_IMAGE);
    SetApi::AssignSourceSetAttributes(attributes, SetFileDesc(QStringLiteral("/d/S0"), 0));
    SetApi::AssignMultiSetAsSingleSetAttributes(attributes, SetFileDesc(QStringLiteral("/d/M"), 9));
    const std::vector<std::pair<std::string, QString>> expected = {
        {Attr::loadSet, "/d/S1"},
        {Attr::loadSetIndex, "5"},
        {Attr::loadSetType, "SET_TYPE_ID_IMAGE"},
        {Attr::sourceSet, "/d/S0"},
        {Attr::sourceSetIndex, "1"},
        {Attr::multiSetProcessedAsSingleSet, "/d/M"},
        {Attr::multiSetProcessedAsSingleSetIndex, "10"},
    };
    for (const auto& [name, text] : expected)
    {
        EXPECT_EQ(attributes.attributeValue(name).toString(), text) << name;
        // The indexes have to be stored as text too. The comparison above converts to a string and
        // would not notice a number.
        EXPECT_EQ(attributes.attributeValue(name).GetType(), DataObjects::AttributeValue::String) << name;
    }

    // The same through a buffer.
    std::unique_ptr<BufferApi::I_Buffer> buffer(BufferApi::CreateBuffer());
    SetApi::AssignSourceSetAttributes(*buffer, SetFileDesc(QStringLiteral("/d/S0"), 6));
    SetApi::AssignMultiSetAsSingleSetAttributes(*buffer, SetFileDesc(QStringLiteral("/d/M"), 0));
    // Only wraps the buffer to read its attributes; the unique pointer goes on owning it.
    BufferApi::C_BufferAttributes bufferAttributes(buffer.get());
    EXPECT_EQ(bufferAttributes.GetString(Attr::sourceSet), QStringLiteral("/d/S0"));
    EXPECT_EQ(bufferAttributes.GetString(Attr::sourceSetIndex), QStringLiteral("7"));
    EXPECT_EQ(bufferAttributes.GetString(Attr::multiSetProcessedAsSingleSetIndex), QStringLiteral("1"));

    // Data objects: an image buffer takes them, a trace list is left alone.
    DataObjects::ImageBuffer<std::uint16_t> images;
    SetApi::AssignSourceSetAttributes(images, SetFileDesc(QStringLiteral("/d/S0"), 2));
    EXPECT_EQ(images.GetGlobalAttributes().attributeValue(Attr::sourceSetIndex).toString(), QStringLiteral("3"));
    // A trace list is a data object that the writer passes over, and it must do so without
    // throwing.
    DataObjects::TraceList traces;
    EXPECT_NO_THROW(SetApi::AssignSourceSetAttributes(traces, SetFileDesc(QStringLiteral("/d/S0"), 2)));
}

// GetSetFileDesc prefers the recorded set if it exists and otherwise takes folder and number from
// the file name. The result is never optional: an empty description means nothing was found.
TEST(SourceSetTools, LoadedFromReadsLoadSetThenLoadFile)
{
    const Chain c;
    struct Case
    {
        const char* what;
        std::vector<std::pair<std::string, QString>> attributes;
        SetFileDesc expected;
    };
    // The stored "5" is read as index 4, and "0" gives an empty description. The folder "S1" is
    // never created, so the fallback to the file name does not ask whether the folder exists. A
    // file name without a number gives index 0.
    const std::vector<Case> cases = {
        {"existing set", {{Attr::loadSet, c.imagePath}, {Attr::loadSetIndex, "5"}}, SetFileDesc(c.imagePath, 4)},
        {"index 0 names no buffer", {{Attr::loadSet, c.imagePath}, {Attr::loadSetIndex, "0"}}, SetFileDesc()},
        {"missing set, file fallback",
         {{Attr::loadSet, c.folder + "/gone"},
          {Attr::loadSetIndex, "5"},
          {Attr::loadFile, c.folder + "/S1/B00003.im7"}},
         SetFileDesc(c.folder + "/S1", 2)},
        {"titled file name", {{Attr::loadFile, c.folder + "/S1/B00012_Left.im7"}}, SetFileDesc(c.folder + "/S1", 11)},
        {"file without number", {{Attr::loadFile, c.folder + "/S1/Image.im7"}}, SetFileDesc(c.folder + "/S1", 0)},
        {"nothing", {}, SetFileDesc()},
    };
    for (const Case& k : cases)
    {
        DataObjects::AttributesContainer attributes;
        for (const auto& [name, text] : k.attributes)
            attributes.setValue<QString>(name, text);
        EXPECT_EQ(describe(SetApi::GetSetFileDesc(attributes)), describe(k.expected)) << k.what;
    }

    // getCurrentSet follows "LoadFile" when both are there.
    DataObjects::AttributesContainer both;
    both.setValue<QString>(Attr::loadSet, c.imagePath);
    both.setValue<QString>(Attr::loadFile, c.vectorPath + "/B00001.im7");
    EXPECT_EQ(SetApi::getCurrentSet(both)->GetPath(), c.vectorPath);
    // The file now points to a folder that does not exist. The result is null although the
    // recorded set is still valid, so there is no fallback in this direction.
    both.setValue<QString>(Attr::loadFile, c.folder + "/none/B00001.im7");
    EXPECT_EQ(SetApi::getCurrentSet(both), nullptr);
}

// Checks the order in which the attributes are used: a source file name, then the recorded source
// set, then the set or file the data was loaded from. A set without images is followed up its
// chain.
TEST(SourceSetTools, DerivedDataFindsItsImageSource)
{
    const Chain c;
    // A round trip: what the writer records, the reader finds.
    DataObjects::AttributesContainer direct;
    // Index 7 is stored as "8" and must come back as 7.
    SetApi::AssignSourceSetAttributes(direct, SetFileDesc(c.imagePath, 7));
    EXPECT_EQ(describe(SetApi::GetSourceSet(direct)), describe(SetFileDesc(c.imagePath, 7)));

    // A source that holds no images leads up its chain.
    DataObjects::AttributesContainer derived;
    SetApi::AssignSourceSetAttributes(derived, SetFileDesc(c.vectorPath, 4));
    EXPECT_EQ(describe(SetApi::GetSourceSet(derived)), describe(SetFileDesc(c.imagePath, mapped(c.vectorPath, 4))));

    // Data loaded from the vector set.
    DataObjects::AttributesContainer loaded;
    // The type text says image although the path is that of the vector set. The search still
    // climbs to the images, so the set itself decides and not the recorded text.
    SetApi::AssignCurrentSetAttributes(loaded, c.vectorPath, 4, SetApi::SET_TYPE_ID_IMAGE);
    EXPECT_EQ(describe(SetApi::GetSourceSet(loaded)), describe(SetFileDesc(c.imagePath, mapped(c.vectorPath, 4))));

    // A source file name wins: its folder and number.
    DataObjects::AttributesContainer named;
    // Number 9 gives index 8 in the image set. The source set recorded next points to the vectors
    // and would lead to another index, so the result shows which attribute was used.
    named.setValue<QString>(Attr::sourceFileExp, c.imagePath + "/B00009.im7");
    SetApi::AssignSourceSetAttributes(named, SetFileDesc(c.vectorPath, 4));
    EXPECT_EQ(describe(SetApi::GetSourceSet(named)), describe(SetFileDesc(c.imagePath, 8)));

    DataObjects::ImageBuffer<std::uint16_t> images;
    // Only the file name is known here: number 5 is item 4 of the vectors, which is then mapped to
    // the images.
    images.GetGlobalAttributes().setValue<QString>(Attr::loadFile, c.vectorPath + "/B00005.im7");
    EXPECT_EQ(describe(SetApi::GetSourceSet(images)), describe(SetFileDesc(c.imagePath, mapped(c.vectorPath, 4))));
}

// A pure text operation: none of these paths has to exist. The name is cut at the last slash or
// backslash, whichever comes later, and the separators that remain are not converted.
TEST(SourceSetTools, CurrentSetOfABufferEndsAtTheLastSeparator)
{
    struct Case
    {
        QString file;
        QString expected;
    };
    const std::vector<Case> cases = {
        {"C:\\Data\\S1\\B00001.im7", "C:\\Data\\S1"},
        {"/data/S1/B00001.im7", "/data/S1"},
        {"/data/S1\\B00001.im7", "/data/S1"},
        {"B00001.im7", "B00001.im7"},
        {"", ""},
    };
    for (const Case& k : cases)
    {
        std::unique_ptr<BufferApi::I_Buffer> buffer(BufferApi::CreateBuffer());
        // For the empty row the attribute is not set at all, so the row covers a buffer that was
        // never loaded from a file.
        if (!k.file.isEmpty())
            BufferApi::C_BufferAttributes(buffer.get()).SetString(Attr::loadFile, k.file);
        EXPECT_EQ(SetApi::GetCurrentSet(*buffer), k.expected) << k.file.toStdString();
    }
}
} // namespace
