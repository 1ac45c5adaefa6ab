// The two hypersampling values of an archive parameter file, read from hand-written
// documents: what is found, what is passed over, and each refusal with its text.

#include "Core/Sets/HypersamplingParameterReader.h"

#include "Core/Common/Exception.h"
#include "Core/Common/ThrownMessage.h"

#include <QBuffer>
#include <QFile>

#include <gtest/gtest.h>

#include <optional>
#include <variant>

using SetApi::Private::ParameterReader;

namespace
{
//! An archive with the resolution text and method entries given.
QByteArray archive(const QByteArray& resolution, const QByteArray& entries, const QByteArray& current)
{
    return "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<boost_serialization>\n"
           "<item><m_Name>ViewingResolution</m_Name><m_Value>" +
           resolution +
           "</m_Value></item>\n"
           "<item><m_Name>ComputationMethod</m_Name><m_Entries>" +
           entries + "</m_Entries><m_CurrentEntry><px object_id_reference=\"" + current +
           "\"/></m_CurrentEntry></item>\n</boost_serialization>\n";
}

QByteArray entry(const char* id, const char* value)
{
    return QByteArray("<px object_id=\"") + id + "\"><m_Name>x</m_Name><m_nValue>" + value + "</m_nValue></px>";
}

const QByteArray rawAndNearest = entry("_1", "0") + entry("_2", "3");

using Outcome = std::variant<double, QString>; // a value or the refusal's text

struct ReaderCase
{
    const char* name;
    QByteArray document;
    Outcome resolution;
    Outcome method;
};

Outcome outcome(const std::function<double()>& f)
{
    try
    {
        return f();
    }
    catch (const RTE::InvalidRequest& e)
    {
        return e.message();
    }
}

TEST(HypersamplingParameterReader, DocumentsTable)
{
    const QString noResolutionText = QStringLiteral("Characters \"ViewingResolution\" not found");
    const QString notNumber = QStringLiteral("Computation method is not a number");
    // clang-format off
    const std::vector<ReaderCase> cases = {
        {"plain", archive("0.5", rawAndNearest, "_2"), 0.5, 3.0},
        {"raw chosen", archive("2", rawAndNearest, "_1"), 2.0, 0.0},
        {"value 2", archive("1", entry("_1", "2"), "_1"), 1.0, 2.0},
        {"comma", archive("1,5", rawAndNearest, "_1"), QStringLiteral("Viewing resolution is not a number"), 0.0},
        {"empty value", archive("", rawAndNearest, "_1"), QStringLiteral("Viewing resolution is not a number"), 0.0},
        {"duplicate id, later counts", archive("1", entry("_1", "0") + entry("_1", "3"), "_1"), 1.0, 3.0},
        {"unknown reference", archive("1", rawAndNearest, "_9"), 1.0, notNumber},
        {"value beyond 32 bits", archive("1", entry("_1", "4294967296"), "_1"), 1.0, notNumber},
        {"entries closed early", archive("1", "", "_1"), 1.0, notNumber},
        // Names as attribute values, element names or padded texts are no match.
        {"name decoys",
         "<r><ViewingResolution a=\"ComputationMethod\"/><n x=\"ViewingResolution\"> ViewingResolution </n>"
         "<m_Value>1</m_Value></r>",
         noResolutionText, QStringLiteral("Characters \"ComputationMethod\" not found")},
        {"no m_Value", "<r><n>ViewingResolution</n></r>", QStringLiteral("Tag m_Value not found"),
         QStringLiteral("Characters \"ComputationMethod\" not found")},
        {"no end of entries", "<r><n>ComputationMethod</n><px object_id=\"a\"><m_nValue>3</m_nValue></px></r>",
         noResolutionText, QStringLiteral("No method entries found")},
        {"no current entry", "<r><n>ComputationMethod</n><m_Entries></m_Entries></r>", noResolutionText,
         QStringLiteral("Tag m_CurrentEntry not found")},
    };
    // clang-format on
    for (const ReaderCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        QBuffer device;
        device.setData(c.document);
        const ParameterReader reader(device);
        // Either query may come first, and each may be asked again.
        for (int round = 0; round < 2; ++round)
        {
            EXPECT_EQ(outcome([&] { return static_cast<double>(reader.method()); }), c.method);
            EXPECT_EQ(outcome([&] { return reader.resolution(); }), c.resolution);
        }
    }
}

TEST(HypersamplingParameterReader, BrokenXmlGivesTheReadersOwnError)
{
    QBuffer device;
    device.setData("<r><n>Viewing</x>");
    const ParameterReader reader(device);
    const std::optional<QString> message =
        TestSupport::thrownMessage<RTE::InvalidRequest>([&] { reader.resolution(); });
    ASSERT_TRUE(message);
    EXPECT_FALSE(message->isEmpty());
    EXPECT_FALSE(message->contains(QLatin1String("not found"))) << message->toStdString();
}

TEST(HypersamplingParameterReader, EveryByteIsOneLatin1Character)
{
    // 0xB0 is the degree sign in Latin-1 and no character at all in UTF-8, the encoding an
    // XML document without declaration has: read as XML bytes it would end the scan.
    QBuffer device;
    device.setData(QByteArray("<r><unit>\xB0"
                              "CA</unit><n>ViewingResolution</n><m_Value>0.25</m_Value></r>"));
    EXPECT_DOUBLE_EQ(ParameterReader(device).resolution(), 0.25);
}

TEST(HypersamplingParameterReader, ADeviceThatCannotOpenIsRefused)
{
    QFile missing(QStringLiteral("/nonexistent/folder/Parameters.xml"));
    EXPECT_EQ(TestSupport::thrownMessage<RTE::InvalidArgumentError>([&] { ParameterReader reader(missing); }),
              QStringLiteral("Cannot open QIODevice"));
}
} // namespace
