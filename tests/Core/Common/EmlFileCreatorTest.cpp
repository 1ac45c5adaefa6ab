// Unsent e-mail messages: the exact bytes written, and Python's email package as an
// independent reader of the files.

#include "Core/Common/EmlFileCreator.h"

#include "FileTestHelpers.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

namespace
{
// The start shared by messages with the default recipient and subject of create: the mail headers,
// then the opening boundary and headers of the text part. It ends right after the empty line that
// closes those headers, so an expected file is head, the encoded body and whatever follows. The
// comparisons are by byte, so header order, spacing and line ends all matter.
const QByteArray head = "Content-Type: multipart/mixed; boundary=\"SimpleBoundary\"\r\n"
                        "To: support@example.org\r\n"
                        "Subject: Settings\r\n"
                        "X-Unsent: 1\r\n"
                        "Mime-Version: 1.0\r\n\r\n"
                        "--SimpleBoundary\r\n"
                        "Content-Transfer-Encoding: quoted-printable\r\n"
                        "Content-Type: text/plain;\r\n"
                        "        charset=iso-8859-1\r\n\r\n";

using FileTest::readFile;

//! Writes the file and returns its path.
QString writeFile(const QString& path, const QByteArray& content)
{
    // The qualified name is needed: a plain writeFile here would call this function again without
    // end.
    FileTest::writeFile(path, content);
    return path;
}

// The type is a plain int so that tests can pass numbers such as 7 or -1 as well as the named
// content types. The result is the path on success and an empty string on failure.
QString create(const QString& path, const QString& body, int type = EmlFileCreator::Xml,
               const QString& attachment = QString(), const QString& recipient = QStringLiteral("support@example.org"),
               const QString& subject = QStringLiteral("Settings"))
{
    return EmlFileCreator::createEmlFile(path, recipient, subject, body, static_cast<EmlFileCreator::ContentType>(type),
                                         attachment);
}

TEST(EmlFile, MessageWithoutAttachment)
{
    const QString path = TestSupport::makeTempFolder() + QStringLiteral("/message.eml");
    ASSERT_EQ(create(path, QStringLiteral("Hello,\nsee below.")), path);
    // The "\n" of the body is written as "\r\n". Two more line ends follow the body, then the
    // closing boundary with its trailing "--".
    EXPECT_EQ(readFile(path), head + "Hello,\r\nsee below.\r\n\r\n--SimpleBoundary--\r\n");
}

TEST(EmlFile, AttachmentLinesAndKinds)
{
    const QString folder = TestSupport::makeTempFolder();
    struct Case
    {
        int bytes;
        int type;
        QByteArray contentType;
    };
    // The sizes sit at the edge of a base64 line. 57 bytes are 19 groups of three and give exactly
    // 76 characters; 58 bytes give 80, so 4 go to a second line. An empty attachment gives no line
    // at all. The types 7 and -1 must come out as zip.
    const Case cases[] = {{57, EmlFileCreator::Xml, "application/xml"},
                          {58, EmlFileCreator::Zip, "application/zip"},
                          {0, 7, "application/zip"},
                          {1, -1, "application/zip"}};
    for (const Case& c : cases)
    {
        QByteArray data(c.bytes, '\0');
        // Neighbouring bytes differ and values above 127 occur: 11, 48, 85, 122, 159 and so on. A
        // lost or swapped byte therefore changes the encoded text.
        for (int i = 0; i < c.bytes; ++i)
            data[i] = static_cast<char>(i * 37 + 11);
        // The size in the name keeps the cases apart in one folder. The name ends in .xml for the
        // zip cases too, which shows that the content type follows the argument and not the
        // suffix.
        const QString attachment = writeFile(folder + QStringLiteral("/a%1.xml").arg(c.bytes), data);
        const QString path = folder + QStringLiteral("/m%1.eml").arg(c.bytes);
        ASSERT_EQ(create(path, QStringLiteral("Hi"), c.type, attachment), path);
        QByteArray lines;
        const QByteArray encoded = data.toBase64();
        // Each piece of at most 76 characters gets its own "\r\n", the last one included. That is
        // why the closing boundary can follow the lines directly in the expected file.
        for (qsizetype i = 0; i < encoded.size(); i += 76)
            lines += encoded.mid(i, 76) + "\r\n";
        const QByteArray name = QFileInfo(attachment).fileName().toLatin1();
        // With an attachment, one more line end and a boundary follow the text. The next part
        // declares multipart/mixed with the same boundary again, and the attachment's own part
        // comes after it.
        EXPECT_EQ(readFile(path), head +
                                      "Hi\r\n\r\n"
                                      "\r\n--SimpleBoundary\r\n"
                                      "Content-Type: multipart/mixed;\r\n"
                                      "        boundary=\"SimpleBoundary\"\r\n\r\n"
                                      "--SimpleBoundary\r\n"
                                      "Content-Disposition: inline;\r\n"
                                      "        filename=\"" +
                                      name +
                                      "\"\r\n"
                                      "Content-Type: " +
                                      c.contentType +
                                      ";\r\n"
                                      "        name=\"" +
                                      name +
                                      "\"\r\n"
                                      "Content-Transfer-Encoding: base64\r\n\r\n" +
                                      lines + "--SimpleBoundary--\r\n")
            << c.bytes;
        // Checks the expected text itself: 76 characters and "\r\n" make 78 bytes, with no empty
        // second line.
        if (c.bytes == 57)
        {
            EXPECT_EQ(lines.size(), 78);
        }
        if (c.bytes == 58)
        {
            EXPECT_EQ(lines, encoded.left(76) + "\r\n" + encoded.mid(76) + "\r\n");
        }
    }
}

TEST(EmlFile, BodyIsQuotedPrintable)
{
    // An output line holds at most 76 characters, counting the "=" of a soft break. 80 letters
    // thus split into 75 plus "=" and 5. After 74 letters an escaped "=3D" would end at 77, so the
    // break goes before it and the escape stays whole. Spaces and tabs are escaped only at the end
    // of a line or of the text, and a carriage return without a line feed becomes "=0D".
    const std::pair<QByteArray, QByteArray> cases[] = {
        {"=41", "=3D41"},
        {"caf\xE9 \xE4", "caf=E9 =E4"},
        {"trailing \nblank\t\r\nend ", "trailing=20\r\nblank=09\r\nend=20"},
        {QByteArray(80, 'a'), QByteArray(75, 'a') + "=\r\n" + QByteArray(5, 'a')},
        {QByteArray(74, 'a') + "=", QByteArray(74, 'a') + "=\r\n=3D"},
        {"a\rb", "a=0Db"},
        {"", ""},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(EmlFileCreator::quotedPrintable(text), expected) << text.constData();

    // Headers keep Latin-1 letters as single bytes; other characters become "?".
    const QString path = TestSupport::makeTempFolder() + QStringLiteral("/m.eml");
    // The same letter is written in two ways: U+00FC is the raw byte FC in the recipient but "=FC"
    // in the body. U+03A9 and U+2713 have no Latin-1 byte.
    ASSERT_EQ(create(path, QStringLiteral("Gr\u00fc\u00dfe \u03a9"), EmlFileCreator::Xml, QString(),
                     QStringLiteral("j\u00fcrgen@example.org"), QStringLiteral("\u00c4nderung \u2713")),
              path);
    const QByteArray written = readFile(path);
    EXPECT_TRUE(written.contains("To: j\xFCrgen@example.org\r\n"));
    EXPECT_TRUE(written.contains("Subject: \xC4nderung ?\r\n"));
    EXPECT_TRUE(written.contains("\r\n\r\nGr=FC=DFe ?\r\n\r\n--SimpleBoundary--\r\n"));
}

// A line break in a header value or in the attachment's name would add headers of its own.
TEST(EmlFile, RefusesHeaderInjectionAndKeepsTheTarget)
{
    const QString folder = TestSupport::makeTempFolder();
    // The target has content beforehand, so a refused call that truncated or replaced it would
    // show in the comparison further down.
    const QString target = writeFile(folder + QStringLiteral("/keep.eml"), "previous");
    EXPECT_EQ(create(target, QStringLiteral("b"), 1, QString(), QStringLiteral("a@b.org\r\nBcc: x@y.org")), QString());
    EXPECT_EQ(create(target, QStringLiteral("b"), 1, QString(), QStringLiteral("a@b.org"), QStringLiteral("s\nX: y")),
              QString());
    // A single "\r" at the very end is refused as well, not trimmed away.
    EXPECT_EQ(create(target, QStringLiteral("b"), 1, QString(), QStringLiteral("a@b.org"), QStringLiteral("s\r")),
              QString());
    // The attachment is written first, so that its name and not a missing file is the reason for
    // the refusal.
    const QString oddName = writeFile(folder + QStringLiteral("/a\nX-Evil: 1.xml"), "x");
    EXPECT_EQ(create(target, QStringLiteral("b"), 1, oddName), QString());
    // A missing or unreadable attachment.
    EXPECT_EQ(create(target, QStringLiteral("b"), 1, folder + QStringLiteral("/missing.xml")), QString());
    // A folder exists as a path but cannot be read as a file.
    EXPECT_EQ(create(target, QStringLiteral("b"), 1, folder), QString());
    // One check covers the six refused calls above, as nothing writes the target in between.
    EXPECT_EQ(readFile(target), "previous");
    EXPECT_EQ(create(folder + QStringLiteral("/no/folder/m.eml"), QStringLiteral("b")), QString());

    // Quotes and backslashes are allowed in a name. Each gets a backslash in front, so that the
    // quoted header value does not end early. This call succeeds and replaces the old content.
    const QString quotedName = writeFile(folder + QStringLiteral("/say \"hi\" \\ there.xml"), "x");
    ASSERT_EQ(create(target, QStringLiteral("b"), 1, quotedName), target);
    EXPECT_TRUE(readFile(target).contains("filename=\"say \\\"hi\\\" \\\\ there.xml\"\r\n"));
}

// A disk that fills while the message is written: no path, the old file whole, nothing
// beside it.
TEST(EmlFile, FullDiskKeepsTheTarget)
{
    const QString folder = TestSupport::makeTempFolder();
    const QString target = writeFile(folder + QStringLiteral("/keep.eml"), "previous");
    // Starts as a non-empty path, so the check for an empty result passes only if create returned
    // one.
    QString created = target;
    {
        // The limit gets its own scope so that it is gone before the folder is examined. The fixed
        // headers alone are longer than 100 bytes, so the write must fail partway.
        FileTest::FileSizeLimit limit(100);
        ASSERT_TRUE(limit.active());
        created = create(target, QString(500, QLatin1Char('b')));
    }
    EXPECT_EQ(created, QString());
    EXPECT_EQ(readFile(target), "previous");
    EXPECT_EQ(FileTest::tree(folder), QStringList{QStringLiteral("keep.eml")});
}

// Python's email package reads one text part and one attachment holding the file's bytes.
TEST(EmlFile, PythonReadsTheMessage)
{
    if (!QFileInfo::exists(QStringLiteral("/usr/bin/python3")))
        GTEST_SKIP() << "/usr/bin/python3 is missing";
    const QString folder = TestSupport::makeTempFolder();
    QByteArray data;
    // Multiples of 7 run through all 256 byte values within the first 256 steps, zero bytes and
    // line ends included.
    for (int i = 0; i < 1000; ++i)
        data += static_cast<char>(i * 7);
    const QString attachment = writeFile(folder + QStringLiteral("/say \"hi\".zip"), data);
    // Brings the encoding rules together: a literal "=", a line that needs a soft break, a Latin-1
    // letter and a space at the very end.
    const QString body =
        QStringLiteral("Line one = 1\n") + QString(100, QLatin1Char('x')) + QStringLiteral("\n\u00e4 end ");
    const QString path = folder + QStringLiteral("/m.eml");
    ASSERT_EQ(create(path, body, EmlFileCreator::Zip, attachment), path);

    // walk also visits nested parts, and decode=True undoes the transfer encoding. The attachment
    // is encoded as base64 once more because JSON cannot carry raw bytes.
    const char* script = R"(
import email, json, sys, base64
from email import policy
message = email.message_from_bytes(open(sys.argv[1], 'rb').read(), policy=policy.compat32)
texts, files = [], []
for part in message.walk():
    kind = part.get_content_type()
    if kind == 'text/plain':
        texts.append(part.get_payload(decode=True).decode('latin-1'))
    elif kind.startswith('application/'):
        files.append({'name': part.get_filename(), 'type': kind,
                      'data': base64.b64encode(part.get_payload(decode=True)).decode()})
print(json.dumps({'to': message['To'], 'texts': texts, 'files': files}))
)";
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromUtf8(script), path});
    ASSERT_TRUE(python.waitForFinished(30000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().constData();
    const QJsonObject result = QJsonDocument::fromJson(python.readAllStandardOutput()).object();
    EXPECT_EQ(result[QStringLiteral("to")].toString(), QStringLiteral("support@example.org"));
    const QJsonArray texts = result[QStringLiteral("texts")].toArray();
    ASSERT_EQ(texts.size(), 1);
    QString text = texts[0].toString();
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // The file has three line ends between body and next boundary. The last belongs to the
    // boundary, so the reader returns the body with two.
    EXPECT_EQ(text, body + QStringLiteral("\n\n"));
    const QJsonArray files = result[QStringLiteral("files")].toArray();
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(files[0][QStringLiteral("name")].toString(), QStringLiteral("say \"hi\".zip"));
    EXPECT_EQ(files[0][QStringLiteral("type")].toString(), QStringLiteral("application/zip"));
    EXPECT_EQ(QByteArray::fromBase64(files[0][QStringLiteral("data")].toString().toLatin1()), data);
}
} // namespace
