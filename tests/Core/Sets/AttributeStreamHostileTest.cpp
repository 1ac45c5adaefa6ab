// Damaged attribute streams: every count and length of the file is checked against the
// file before the reader trusts it, and each damage has its own message.

#include "AttributeStreamTestSupport.h"

#include "Core/Sets/ReaderWriter/AttributeReader.h"

#include "Core/Common/Exception.h"
#include "Core/Common/SystemFileError.h"

#include "support/TestSupport.h"

#include <functional>

using namespace AttributeStreamTests;
using SetApi::Private::C_AttributeReader;

namespace
{
enum class Kind
{
    None,
    Verification,
    Unknown, // RTE::Exception that is no verification failure
};

struct Outcome
{
    Kind kind = Kind::None;
    QString message;
    //! The file a verification failure names; empty when it names none.
    QString file;
};

Outcome outcomeOf(const std::function<void()>& call)
{
    try
    {
        call();
    }
    catch (const RTE::FileVerificationFailed& e)
    {
        return {Kind::Verification, e.message(), e.fileName()};
    }
    catch (const RTE::VerificationFailed& e)
    {
        return {Kind::Verification, e.message(), {}};
    }
    catch (const RTE::Exception& e)
    {
        return {Kind::Unknown, e.message(), {}};
    }
    return {};
}

//! A file with one image that holds the given items, then a separator, the closing
//! item and a two-entry table.
QByteArray streamOf(const Bytes& items)
{
    Bytes file;
    file.header().raw(items.bytes.constData(), static_cast<std::size_t>(items.size()));
    file.separator();
    const auto second = static_cast<std::uint64_t>(file.size());
    file.closing().u64(1024).u64(second).u32(2);
    return file.bytes;
}

struct OpenCase
{
    const char* what;
    std::function<QByteArray()> bytes;
    const char* message; // %1 stands for the path of the file
};

TEST(AttributeStreamHostile, OpenChecksTheTableAgainstTheFile)
{
    const QString folder = TestSupport::makeTempFolder();
    const QString prefix = folder + QStringLiteral("/damaged");
    const QString path = prefix + QStringLiteral(".attr");
    const char* corrupt = "Attribute file is corrupt '%1'";
    const std::vector<OpenCase> cases = {
        {"count zero", [] { return Bytes().header().closing().u32(0).bytes; }, corrupt},
        {"count larger than the file", [] { return Bytes().header().closing().u64(1024).u32(0xFFFFFFFFu).bytes; },
         corrupt},
        {"table exactly as large as the rest",
         [] { return Bytes().header().closing().zeros(4).u64(1024).u32(1048 / 8).bytes; }, // 8 k == end
         corrupt},
        {"entry at the count's position",
         [] { return Bytes().header().closing().u64(1024).u64(1024 + 12 + 16).u32(2).bytes; },
         "Attributes of image 1 are corrupt in file '%1'"},
        {"entry beyond the signed range",
         [] { return Bytes().header().closing().u64(0x8000000000000000ull).u32(1).bytes; },
         "Attributes of image 0 are corrupt in file '%1'"},
        {"file shorter than its header", [] { return Bytes().u32(1).zeros(20).u32(1).bytes; },
         "Reading from file '%1' failed."},
        {"empty file", [] { return QByteArray(); }, "Reading from file '%1' failed."},
    };
    for (const OpenCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        writeAll(path, c.bytes());
        C_AttributeReader reader;
        const Outcome outcome = outcomeOf([&] { reader.Open(prefix); });
        EXPECT_EQ(outcome.kind, Kind::Verification);
        EXPECT_EQ(outcome.message, QString::fromLatin1(c.message).arg(path));
        EXPECT_FALSE(reader.IsValidVersion());
    }
}

TEST(AttributeStreamHostile, OpenOfMissingFileAndOtherVersion)
{
    const QString prefix = TestSupport::makeTempFolder() + QStringLiteral("/absent");
    C_AttributeReader reader;
    EXPECT_EQ(outcomeOf([&] { reader.Open(prefix); }).message, QStringLiteral("Can't open ") + prefix);
    // The path is kept although Open failed.
    EXPECT_EQ(outcomeOf([&] {
                  RecordingSink sink;
                  reader.ReadAttributes(0, sink);
              }).message,
              QStringLiteral("Can't open ") + prefix + QStringLiteral(".attr"));

    C_AttributeReader fresh;
    RecordingSink sink;
    EXPECT_EQ(outcomeOf([&] { fresh.ReadAttributes(0, sink); }).message,
              QStringLiteral("C_AttributeReader hasn't been properly initialized with Open"));

    // Version 2: opens without error, is not valid and yields nothing, whatever its table says.
    Bytes items;
    items.item(1, "A", "b");
    QByteArray bytes = streamOf(items);
    bytes[0] = 2;
    writeAll(prefix + QStringLiteral(".attr"), bytes);
    C_AttributeReader other;
    other.Open(prefix);
    EXPECT_FALSE(other.IsValidVersion());
    other.ReadAttributes(0, sink);
    EXPECT_TRUE(sink.received.empty());
}

struct ItemCase
{
    const char* what;
    Bytes items;
    Kind kind;
    const char* message;
    std::vector<Received> delivered; // before the failure, or all of them
};

TEST(AttributeStreamHostile, ItemsAreCheckedBeforeTheyAreRead)
{
    const QString prefix = TestSupport::makeTempFolder() + QStringLiteral("/items");
    const std::string sevenBytes("\x05\x00\x00\x00\x09\x09\x09", 7);
    const std::vector<ItemCase> cases = {
        {"text stops at a zero byte",
         Bytes().item(1, "t", std::string("ab\0cd", 5)),
         Kind::None,
         "",
         {text("t", "ab")}},
        {"array remainder dropped", Bytes().item(3, "i", sevenBytes), Kind::None, "", {array('I', "i", {5})}},
        {"unknown type 8",
         Bytes().item(1, "ok", "1").item(8, "x", ""),
         Kind::Verification,
         "Attribute of type 8 is unknown.",
         {text("ok", "1")}},
        {"unknown type -2",
         Bytes().item(0xFFFFFFFEu, "x", ""),
         Kind::Verification,
         "Attribute of type -2 is unknown.",
         {}},
        {"name longer than the file", Bytes().u32(1).u32(0x7FFFFFFFu).u32(0), Kind::Verification, "Corrupt data.", {}},
        {"data longer than the file",
         Bytes().u32(5).u32(1).u32(0xFFFFFFF8u).text("d"),
         Kind::Verification,
         "Corrupt data.",
         {}},
    };
    for (const ItemCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        writeAll(prefix + QStringLiteral(".attr"), streamOf(c.items));
        C_AttributeReader reader;
        reader.Open(prefix);
        RecordingSink sink;
        const Outcome outcome = outcomeOf([&] { reader.ReadAttributes(0, sink); });
        EXPECT_EQ(outcome.kind, c.kind);
        EXPECT_EQ(outcome.message, QString::fromLatin1(c.message));
        EXPECT_EQ(sink.received, c.delivered);
        // A stream the reader cannot use is named by its file.
        if (c.kind == Kind::Verification)
        {
            EXPECT_EQ(outcome.file, prefix + QStringLiteral(".attr"));
        }
    }
}

TEST(AttributeStreamHostile, CutItemsGiveCorruptData)
{
    // The table points into the last item of the image; the item runs into the table.
    const QString prefix = TestSupport::makeTempFolder() + QStringLiteral("/cut");
    for (std::uint32_t cutAt : {4u, 12u, 14u})
    {
        SCOPED_TRACE(cutAt);
        Bytes file;
        file.header();
        Bytes item;
        item.item(1, "Name", "value");
        file.raw(item.bytes.constData(), cutAt);
        // A table whose single entry starts the image; the bytes behind the cut item are
        // the table itself and the count, which do not complete it.
        file.u64(1024).u32(1);
        writeAll(prefix + QStringLiteral(".attr"), file.bytes);
        C_AttributeReader reader;
        reader.Open(prefix);
        RecordingSink sink;
        const Outcome outcome = outcomeOf([&] { reader.ReadAttributes(0, sink); });
        EXPECT_EQ(outcome.kind, Kind::Verification);
        EXPECT_EQ(outcome.message, QStringLiteral("Corrupt data."));
    }
}

TEST(AttributeStreamHostile, SinkExceptionsPassThrough)
{
    const QString prefix = TestSupport::makeTempFolder() + QStringLiteral("/sink");
    writeAll(prefix + QStringLiteral(".attr"), streamOf(Bytes().item(1, "a", "1").item(1, "b", "2")));
    struct Refusing : RecordingSink
    {
        void Add(const QString& name, const QString& value) override
        {
            if (!received.empty())
                throw std::runtime_error("full");
            RecordingSink::Add(name, value);
        }
    } sink;
    C_AttributeReader reader;
    reader.Open(prefix);
    EXPECT_THROW(reader.ReadAttributes(0, sink), std::runtime_error);
    EXPECT_EQ(sink.received, std::vector<Received>{text("a", "1")});
}
} // namespace
