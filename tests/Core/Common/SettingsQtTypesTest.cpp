/*
 * Fixes the stored XML of Qt value types, lists and maps, and the results of reading nodes that
 * are incomplete, damaged or of another class. Values go through a settings document, its text and
 * a second document, so equality depends on what the text carries. Tables of type-erased cases let
 * one loop check many types. The expected XML strings act as the file format: changing one means
 * that settings already saved in the old form may no longer read the same. Several tests pass a
 * default that differs from the expected result, to tell a missing key from an unreadable value.
 */
#include "Core/Common/SettingsContainers.h"
#include "Core/Common/SettingsDocument.h"
#include "Core/Common/SettingsQtTypes.h"

#include <QDataStream>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <functional>

namespace
{
using Storage::Settings;
using Storage::SettingsStringBasedDocument;

// Stores the value under "v", passes the document through its XML text and reads it back.
template <typename T>
T roundTrip(const T& value, QString* xml = nullptr)
{
    // Writing and reading use separate documents, so nothing held in memory by the first can help
    // the second.
    SettingsStringBasedDocument doc;
    doc.Set("v", value);
    if (xml != nullptr)
        *xml = doc.GetNode("v")->ToString();
    const SettingsStringBasedDocument copy(doc.GetContent());
    // A lost key would return T{}, which equals the value under test in cases such as QSize().
    // Comparing the stored XML as well is what catches that.
    return copy.Get("v", T{});
}

// Hides the value's type behind a std::function, so that cases for different types fit in one
// array.
struct FormCase
{
    const char* label;
    std::function<QString(QString*)> roundTripEquals; // empty when equal, else a description
    const char* xml;
};

template <typename T>
FormCase form(const char* label, const T& value, const char* xml)
{
    // The lambda keeps its own copy of the value, because the argument is usually a temporary that
    // is gone before the loop calls it.
    return {label,
            [value](QString* stored) {
                const T back = roundTrip(value, stored);
                return back == value ? QString() : QStringLiteral("differs after reading back");
            },
            xml};
}

// The stored form of each type, and that it reads back to the same value.
TEST(SettingsQtTypes, StoredFormsAndRoundTrips)
{
    // Some expected numbers are derived. An invalid QSize is -1 by -1 and appears as the unsigned
    // 4294967295; one millisecond before the epoch likewise becomes 18446744073709551615. A QRect
    // is built here from inclusive corners, so 10 to 14 gives width 14 - 10 + 1 = 5 and 20 to 21
    // gives height 2. The byte array needs its explicit length 4 because it starts with a zero
    // byte, and its literal is split so that "ab" is not taken as part of the hex escape.
    const FormCase cases[] = {
        form("size", QSize(3, 4),
             "<v class=\"size\">\n <Width class=\"uint32_t\" value=\"3\" />\n <Height class=\"uint32_t\" value=\"4\" "
             "/>\n</v>"),
        form("size-invalid", QSize(),
             "<v class=\"size\">\n <Width class=\"uint32_t\" value=\"4294967295\" />\n"
             " <Height class=\"uint32_t\" value=\"4294967295\" />\n</v>"),
        form("sizef", QSizeF(1.5, 2.25),
             "<v class=\"sizef\">\n <Width class=\"double\" value=\"1.5\" />\n <Height class=\"double\" value=\"2.25\" "
             "/>\n</v>"),
        form("point", QPoint(-3, 7),
             "<v class=\"point2D\">\n <X class=\"int32\" value=\"-3\" />\n <Y class=\"int32\" value=\"7\" />\n</v>"),
        form("pointf", QPointF(0.5, -1e-7),
             "<v class=\"point2DF\" version=\"1\">\n <x class=\"double\" value=\"0.5\" />\n"
             " <y class=\"double\" value=\"-1e-07\" />\n</v>"),
        form("rect", QRect(QPoint(10, 20), QPoint(14, 21)),
             "<v class=\"rect\">\n <X class=\"int32\" value=\"10\" />\n <Y class=\"int32\" value=\"20\" />\n"
             " <W class=\"int32\" value=\"5\" />\n <H class=\"int32\" value=\"2\" />\n</v>"),
        form("rect-null", QRect(),
             "<v class=\"rect\">\n <X class=\"int32\" value=\"0\" />\n <Y class=\"int32\" value=\"0\" />\n"
             " <W class=\"int32\" value=\"0\" />\n <H class=\"int32\" value=\"0\" />\n</v>"),
        form("rectf", QRectF(1, 2, 3.5, 4.5),
             "<v class=\"rectf\">\n <X class=\"double\" value=\"1\" />\n <Y class=\"double\" value=\"2\" />\n"
             " <W class=\"double\" value=\"3.5\" />\n <H class=\"double\" value=\"4.5\" />\n</v>"),
        form("line", QLine(1, 2, 3, 4),
             "<v class=\"line\" version=\"1\">\n <Point1 class=\"point2D\">\n  <X class=\"int32\" value=\"1\" />\n"
             "  <Y class=\"int32\" value=\"2\" />\n </Point1>\n <Point2 class=\"point2D\">\n"
             "  <X class=\"int32\" value=\"3\" />\n  <Y class=\"int32\" value=\"4\" />\n </Point2>\n</v>"),
        form("linef", QLineF(0.5, 1, 2, 4),
             "<v class=\"linef\" version=\"1\">\n <PointF1 class=\"point2DF\" version=\"1\">\n"
             "  <x class=\"double\" value=\"0.5\" />\n  <y class=\"double\" value=\"1\" />\n </PointF1>\n"
             " <PointF2 class=\"point2DF\" version=\"1\">\n  <x class=\"double\" value=\"2\" />\n"
             "  <y class=\"double\" value=\"4\" />\n </PointF2>\n</v>"),
        form("char", QChar(0x20AC), "<v class=\"char\">\n <Unicode class=\"uint16\" value=\"8364\" />\n</v>"),
        form("bytearray",
             QByteArray("\x00\xff"
                        "ab",
                        4),
             "<v class=\"bytearray\">\n <ContentString class=\"string\" value=\"AP9hYg==\" />\n</v>"),
        form("uuid", QUuid(QStringLiteral("{67C8770B-44F1-410A-AB9A-F9B5446F13EE}")),
             "<v class=\"uuid\" version=\"1\">\n"
             " <value class=\"string\" value=\"{67c8770b-44f1-410a-ab9a-f9b5446f13ee}\" />\n</v>"),
        form("datetime-before-epoch", QDateTime::fromMSecsSinceEpoch(-1),
             "<v class=\"datetime\" version=\"1\">\n"
             " <msSinceEpoch class=\"uint64\" value=\"18446744073709551615\" />\n</v>"),
        form("datetime", QDateTime::fromMSecsSinceEpoch(1700000000123),
             "<v class=\"datetime\" version=\"1\">\n <msSinceEpoch class=\"uint64\" value=\"1700000000123\" />\n</v>"),
    };
    for (const auto& c : cases)
    {
        QString stored;
        // This call also fills stored, so it has to come before the comparison with the expected
        // XML.
        EXPECT_EQ(c.roundTripEquals(&stored), QString()) << c.label;
        EXPECT_EQ(stored, QString::fromUtf8(c.xml)) << c.label;
    }

    // A text as an object is distinct from the plain text leaf.
    SettingsStringBasedDocument doc;
    Storage::SerializeTo(*doc.CreateNode("s"), QStringLiteral("text"));
    EXPECT_EQ(doc.GetNode("s")->ToString(), "<s class=\"qstring\">\n <string class=\"string\" value=\"text\" />\n</s>");
    QString text;
    Storage::DeserializeFrom(*doc.GetNode("s"), text);
    EXPECT_EQ(text, "text");

    // Only the path is compared, and the file does not have to exist.
    const QFileInfo info = roundTrip(QFileInfo(QStringLiteral("/data/run/a.im7")));
    EXPECT_EQ(info.absoluteFilePath(), "/data/run/a.im7");
}

// The same type erasure as in FormCase, here for reading a given node into a value that is not
// empty beforehand.
struct ForeignCase
{
    const char* label;
    std::function<bool(const Settings&)> readsEmpty;
};

// The start value must differ from the expected one, or a read that does nothing would pass. Each
// call works on a fresh copy of start, so one case can be run against several documents.
template <typename T>
ForeignCase foreign(const char* label, T start, T expected)
{
    return {label, [start, expected](const Settings& node) {
                T value = start;
                Storage::DeserializeFrom(node, value);
                return value == expected;
            }};
}

// A node of another class gives the type's empty value, silently; a versioned type
// of another version (or none) gives the same value and is reported.
TEST(SettingsQtTypes, ForeignClassesAndVersions)
{
    // The expected values equal default-constructed objects, which is not the same as zero for
    // each type: QSize and QSizeF give -1 by -1, while the points give 0, 0.
    const ForeignCase cases[] = {
        foreign("size", QSize(1, 1), QSize(-1, -1)),
        foreign("sizef", QSizeF(1, 1), QSizeF(-1, -1)),
        foreign("point", QPoint(1, 1), QPoint(0, 0)),
        foreign("pointf", QPointF(1, 1), QPointF(0, 0)),
        foreign("rect", QRect(1, 1, 2, 2), QRect()),
        foreign("rectf", QRectF(1, 1, 2, 2), QRectF(0, 0, 0, 0)),
        foreign("line", QLine(1, 1, 2, 2), QLine()),
        foreign("linef", QLineF(1, 1, 2, 2), QLineF()),
        foreign("qstring", QStringLiteral("x"), QString()),
        foreign("char", QChar('x'), QChar()),
        foreign("bytearray", QByteArray("x"), QByteArray()),
        foreign("uuid", QUuid::createUuid(), QUuid()),
        foreign("variant", QVariant(5), QVariant()),
        foreign("datetime", QDateTime::currentDateTime(), QDateTime()),
    };
    for (const auto& c : cases)
    {
        // Reports belong to the document, so each case gets a new one and cannot be affected by
        // the case before.
        SettingsStringBasedDocument other(QStringLiteral("<root class=\"other\" version=\"1\"/>"));
        EXPECT_TRUE(c.readsEmpty(other)) << c.label;
        EXPECT_FALSE(other.HasReports()) << c.label;
    }
    for (const auto& c : cases)
    {
        // A type that gains or loses a version check has to be added to or removed from this list,
        // which goes by label.
        const bool versioned =
            QStringList({"pointf", "line", "linef", "uuid", "variant", "datetime"}).contains(c.label);
        // Labels double as stored class names except for the two points, so "pointf" with version
        // 2 is read from a root of class "point2DF".
        const QString className = QString::fromLatin1(c.label) == "point"    ? "point2D"
                                  : QString::fromLatin1(c.label) == "pointf" ? "point2DF"
                                                                             : QString::fromLatin1(c.label);
        for (const char* version : {" version=\"2\"", ""})
        {
            SettingsStringBasedDocument doc(QStringLiteral("<root class=\"%1\"%2/>").arg(className, version));
            // The read has to happen before HasReports is asked. Its result is checked for
            // versioned types only: an unversioned type accepts the node, and its missing keys
            // need not give the empty value. A size without Height, for example, reads height 0
            // and not -1, as the MissingKeys test shows.
            const bool empty = c.readsEmpty(doc);
            if (versioned)
            {
                EXPECT_TRUE(empty) << c.label << version;
                EXPECT_TRUE(doc.HasReports()) << c.label << version;
            }
            else
            {
                EXPECT_FALSE(doc.HasReports()) << c.label << version;
            }
        }
    }
    QFileInfo info(QStringLiteral("/x"));
    // The temporary document lives until the end of this statement, which is long enough for the
    // read.
    Storage::DeserializeFrom(SettingsStringBasedDocument(QStringLiteral("<root class=\"size\"/>")), info);
    EXPECT_EQ(info.filePath(), QString());
}

TEST(SettingsQtTypes, MissingKeys)
{
    // Here class and version fit but values are absent, so each type fills the gaps itself and the
    // default given to Get is not used.
    const SettingsStringBasedDocument doc(QStringLiteral(
        "<root><s class=\"size\"><Width class=\"uint32_t\" value=\"7\"/></s>"
        "<r class=\"rect\"><X class=\"int32\" value=\"10\"/></r>"
        "<u class=\"uuid\" version=\"1\"/><d class=\"datetime\" version=\"1\"/>"
        "<var class=\"variant\" version=\"1\"/>"
        "<big class=\"rect\"><X class=\"int32\" value=\"2147483647\"/><W class=\"int32\" value=\"2\"/></big></root>"));
    // The missing height becomes 0, although a default QSize has -1.
    EXPECT_EQ(doc.Get("s", QSize()), QSize(7, 0));
    const QRect rect = doc.Get("r", QRect());
    EXPECT_EQ(rect.left(), 10);
    // QRect stores inclusive edges: with X 10 and no W, right is 10 + 0 - 1 = 9. In the same way
    // bottom is 0 + 0 - 1 = -1.
    EXPECT_EQ(rect.right(), 9);
    EXPECT_EQ(rect.top(), 0);
    EXPECT_EQ(rect.bottom(), -1);
    EXPECT_TRUE(doc.Get("u", QUuid::createUuid()).isNull());
    // A missing time reads as millisecond 0, the epoch itself, and not as an invalid date.
    EXPECT_EQ(doc.Get("d", QDateTime()).toMSecsSinceEpoch(), 0);
    EXPECT_FALSE(doc.Get("var", QVariant(3)).isValid());
    // The right edge is 2147483647 + 2 - 1, one more than an int can hold, and comes out as the
    // smallest int.
    EXPECT_EQ(doc.Get("big", QRect()).right(), -2147483648) << "wraps instead of overflowing";
    // Missing keys alone do not count as something to report.
    EXPECT_FALSE(doc.HasReports());
}

TEST(SettingsQtTypes, GetWithDefaults)
{
    SettingsStringBasedDocument doc;
    doc.Set("s", QSize(1, 2));
    EXPECT_EQ(doc.Get("p", QPoint(5, 5)), QPoint(5, 5)) << "missing key";
    // The default stands in for an absent key only. Here the key exists, so the point is read from
    // a node of class "size" and gets its empty value.
    EXPECT_EQ(doc.Get("s", QPoint(5, 5)), QPoint(0, 0)) << "another class is not the default";
    doc.Set("p", QPoint(1, 1));
    // A second Set under the same key replaces the first node, so the count stays at one.
    doc.Set("p", QPoint(2, 2));
    EXPECT_EQ(doc.Count("p"), 1u);
    EXPECT_EQ(doc.Get("p", QPoint()), QPoint(2, 2));
    // The type is named explicitly because it could not be deduced as QString from the literal.
    EXPECT_EQ(doc.Get<QString>("missing", "fallback"), "fallback");

    // Under a collection key the items stay and the plain child is never found.
    doc.AppendCollectionItem("items", 1);
    doc.Set("items", QPoint(3, 3));
    // The count covers the one collection item and the plain child added by Set.
    EXPECT_EQ(doc.Count("items"), 2u);
    // The key exists, so the default does not apply and the read throws.
    EXPECT_THROW(doc.Get("items", QPoint()), Storage::NotExistingSetting);
}

TEST(SettingsQtTypes, Uuids)
{
    const QUuid uuid = QUuid::createUuid();
    SettingsStringBasedDocument doc;
    doc.Set("u", uuid);
    const QString text = doc.GetNode("u")->Get<QString>("value", QString());
    // 32 hex digits, 4 hyphens and 2 braces make 38 characters.
    EXPECT_EQ(text.size(), 38);
    EXPECT_EQ(text, text.toLower());
    EXPECT_EQ(doc.Get("u", QUuid()), uuid);
    // Text without braces is accepted when reading, even though writing puts them in.
    doc.GetNode("u")->Set("value", uuid.toString(QUuid::WithoutBraces));
    EXPECT_EQ(doc.Get("u", QUuid()), uuid);
    doc.GetNode("u")->Set("value", QStringLiteral("not a uuid"));
    // Unreadable text gives a null id and not the default passed in.
    EXPECT_TRUE(doc.Get("u", uuid).isNull());
}

TEST(SettingsQtTypes, ByteArraysOfEveryByte)
{
    QByteArray bytes;
    // The cast wraps at 256, so each byte value occurs three times, zero bytes included. The 768
    // bytes become 1024 base64 characters, long enough for an encoder that wraps lines to insert a
    // break.
    for (int i = 0; i < 256 * 3; ++i)
        bytes.append(static_cast<char>(i));
    SettingsStringBasedDocument doc;
    doc.Set("b", bytes);
    EXPECT_FALSE(doc.GetNode("b")->Get<QString>("ContentString", QString()).contains('\n'));
    EXPECT_EQ(roundTrip(bytes), bytes);
    // Characters outside the alphabet are skipped when reading.
    doc.GetNode("b")->Set("ContentString", QStringLiteral("YW Jj\n"));
    // Without the space and the newline the text is YWJj, the base64 form of "abc".
    EXPECT_EQ(doc.Get("b", QByteArray()), "abc");
}

TEST(SettingsQtTypes, Variants)
{
    QVariantMap map;
    map.insert("a", 1);
    map.insert("b", QStringLiteral("two"));
    // The byte array states its length because it begins with a zero byte. The map holds variants
    // of its own, so nested values are covered too.
    const QVariant values[] = {
        QVariant(42),
        QVariant(2.5),
        QVariant(QStringLiteral("text \u00e9")),
        QVariant(QStringList({"x", "y"})),
        QVariant(QByteArray("\x00\x01", 2)),
        QVariant(true),
        QVariant(map),
        QVariant(QDateTime::fromMSecsSinceEpoch(1234567, Qt::UTC)),
        QVariant(QPointF(1.5, 2)),
    };
    for (const QVariant& value : values)
        EXPECT_EQ(roundTrip(value), value) << value.typeName();

    // The bytes are the data stream of Qt 5.6 (stream version 17).
    SettingsStringBasedDocument doc;
    doc.Set("v", QVariant(42));
    // The variant node holds a nested byte array under the key "variant", so this returns the
    // decoded stream bytes and not their base64 text.
    const QByteArray stored = doc.GetNode("v")->Get("variant", QByteArray());
    QByteArray expected;
    {
        QDataStream stream(&expected, QIODevice::WriteOnly);
        // The version decides how values are encoded, so it must be set before anything is
        // written.
        stream.setVersion(17);
        stream << QVariant(42);
    }
    EXPECT_EQ(stored, expected);
    // Nine bytes in big-endian order: four for the type, one for the flag and four for 0x2a, which
    // is 42. The fixed bytes would also reveal a change that affected the stored and the freshly
    // streamed value alike.
    EXPECT_EQ(stored.toHex(), "00000002000000002a") << "type code 2 (int), the null flag 0, then the value";

    // Damaged stream bytes give an invalid variant.
    // (a text of 16 bytes of which two are there)
    doc.GetNode("v")->Set("variant", QByteArray("\x00\x00\x00\x0a\x00\x00\x00\x00\x10\x00\x41", 11));
    // The valid default QVariant(1) shows that the invalid result comes from the damaged bytes.
    // The stream has four bytes of type, one flag, four of length and then just two of the
    // promised sixteen.
    EXPECT_FALSE(doc.Get("v", QVariant(1)).isValid());
}

TEST(SettingsContainers, ListForm)
{
    // The empty text in the middle must keep its item, or "c" would move to index 1.
    const QStringList texts({"a", "", "c"});
    SettingsStringBasedDocument doc;
    doc.Set("t", texts);
    EXPECT_EQ(doc.GetNode("t")->ToString(), "<t version=\"1\" class=\"list\">\n"
                                            " <item index=\"0\" class=\"string\" value=\"a\" />\n"
                                            " <item index=\"1\" class=\"string\" value=\"\" />\n"
                                            " <item index=\"2\" class=\"string\" value=\"c\" />\n"
                                            "</t>");
    EXPECT_EQ(doc.Get("t", QStringList()), texts);
    // The stored form does not depend on the container, so a QStringList can be read back as a
    // vector.
    EXPECT_EQ(doc.Get("t", std::vector<QString>()), std::vector<QString>({"a", "", "c"}));

    doc.Set("d", std::vector<double>());
    EXPECT_EQ(doc.GetNode("d")->ToString(), "<d version=\"1\" class=\"list\" />");
    // An existing empty list wins over the default, which is returned only for the missing key
    // below.
    EXPECT_TRUE(doc.Get("d", std::vector<double>({1.0})).empty());
    EXPECT_EQ(doc.Get("missing", std::vector<double>({1.0})), std::vector<double>({1.0}));

    // The smallest 64-bit value is written as a subtraction because 9223372036854775808 does not
    // fit in long long before the minus is applied.
    const std::vector<long long> numbers({-9223372036854775807ll - 1, 0, 42});
    doc.Set("n", numbers);
    EXPECT_EQ(doc.GetNode("n")->GetClass("item", 0), "int64");
    EXPECT_EQ(doc.Get("n", std::vector<long long>()), numbers);
    // 0.1 has no exact binary form, so the exact comparison passes only if enough digits are
    // stored.
    const std::vector<double> doubles({0.1, -2.5e300});
    doc.Set("x", doubles);
    EXPECT_EQ(doc.Get("x", std::vector<double>()), doubles);
}

TEST(SettingsContainers, MapForm)
{
    // The entries are given out of order on purpose: std::map sorts by key, and "A" comes before
    // "b", so the item indexes follow the keys and not this list.
    const std::map<QString, QString> units = {{QStringLiteral("b"), QString::fromUtf8("\xC2\xB5s")},
                                              {QStringLiteral("A"), QStringLiteral("mm")}};
    SettingsStringBasedDocument doc;
    doc.Set("m", units);
    EXPECT_EQ(doc.GetNode("m")->ToString(), QString::fromUtf8("<m version=\"1\" class=\"map\">\n"
                                                              " <item index=\"0\" version=\"1\" class=\"pair\">\n"
                                                              "  <key class=\"string\" value=\"A\" />\n"
                                                              "  <value class=\"string\" value=\"mm\" />\n"
                                                              " </item>\n"
                                                              " <item index=\"1\" version=\"1\" class=\"pair\">\n"
                                                              "  <key class=\"string\" value=\"b\" />\n"
                                                              "  <value class=\"string\" value=\"\xC2\xB5s\" />\n"
                                                              " </item>\n"
                                                              "</m>"));
    // The entry already present must disappear, since reading replaces the contents and does not
    // merge.
    std::map<QString, QString> read = {{QStringLiteral("old"), QStringLiteral("x")}};
    doc.Read("m", read);
    EXPECT_EQ(read, units);
    // Setting an empty map over the filled one leaves no old items behind.
    doc.Set("m", std::map<QString, QString>());
    EXPECT_EQ(doc.GetNode("m")->ToString(), "<m version=\"1\" class=\"map\" />");

    const SettingsStringBasedDocument damaged(
        QStringLiteral("<root>"
                       "<m class=\"map\"><item index=\"0\" class=\"pair\"><key class=\"string\" value=\"k\"/>"
                       "<value class=\"string\" value=\"first\"/></item>"
                       "<item index=\"1\" class=\"pair\"><key class=\"string\" value=\"k\"/>"
                       "<value class=\"string\" value=\"second\"/></item>"
                       "<item index=\"2\" class=\"other\"><key class=\"string\" value=\"z\"/></item></m>"
                       "<l class=\"list\"><item index=\"0\" class=\"string\" value=\"a\"/></l>"
                       "</root>"));
    // Of two pairs with the key "k" the first is kept. The item of class "other" is read as an
    // empty pair, so its key "z" is lost and an entry with empty key and value appears.
    const std::map<QString, QString> expected = {{QString(), QString()},
                                                 {QStringLiteral("k"), QStringLiteral("first")}};
    EXPECT_EQ(damaged.Get("m", std::map<QString, QString>()), expected);
    // A list read as a map gives an empty map, not the default.
    EXPECT_TRUE(damaged.Get("l", expected).empty());
    std::map<QString, QString> untouched = {{QStringLiteral("a"), QStringLiteral("b")}};
    // With a missing key, Read leaves the target as it was, unlike a read from a node of the wrong
    // class.
    damaged.Read("missing", untouched);
    EXPECT_EQ(untouched.size(), 1u);
    EXPECT_TRUE(damaged.HasReports());
}

TEST(SettingsContainers, DamagedLists)
{
    const SettingsStringBasedDocument doc(
        QStringLiteral("<root>"
                       "<gap class=\"list\" version=\"1\"><item index=\"0\" class=\"string\" value=\"a\"/>"
                       "<item index=\"2\" class=\"string\" value=\"c\"/></gap>"
                       "<noZero class=\"list\"><item index=\"1\" class=\"string\" value=\"b\"/>"
                       "<item index=\"2\" class=\"string\" value=\"c\"/></noZero>"
                       "<later class=\"list\" version=\"7\"><item index=\"0\" class=\"double\" value=\"1.5\"/></later>"
                       "<other class=\"vector\"><item index=\"0\" class=\"string\" value=\"a\"/></other>"
                       "</root>"));
    QStringList list({"old"});
    // Calling DeserializeFrom directly keeps the target visible after the exception. Items 0 and 2
    // exist, so the read stops at index 1.
    EXPECT_THROW(Storage::DeserializeFrom(*doc.GetNode("gap"), list), Storage::NotExistingSetting);
    // The old content is gone and "a" was added before the throw, so a caller that catches the
    // exception holds a partial list.
    EXPECT_EQ(list, QStringList({"a"}));
    // Without an item 0 the result still has two entries, but both are empty, although "b" and "c"
    // are stored.
    EXPECT_EQ(doc.Get("noZero", QStringList()), QStringList({"", ""}));
    // The list's version 7 does not prevent reading, in contrast to the versioned Qt types.
    EXPECT_EQ(doc.Get("later", std::vector<double>()), std::vector<double>({1.5}));
    EXPECT_TRUE(doc.Get("other", QStringList({"x"})).isEmpty());
    // Asking directly for an item that does not exist gives 0.0 and does not throw, both for a key
    // that is no collection and for an index past the single item.
    EXPECT_EQ(doc.GetCollectionItem<double>("later", 5), 0.0);
    EXPECT_EQ(doc.GetNode("later")->GetCollectionItem<double>("item", 5), 0.0);
}
} // namespace
