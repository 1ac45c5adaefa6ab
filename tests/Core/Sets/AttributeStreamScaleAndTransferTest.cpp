// Two helpers of the attribute and scale files: the scale element of XML side files,
// and the transfer of an attribute container into an attribute sink.

#include "AttributeStreamTestSupport.h"
#include "NoSystemAttributes.h"

#include "Core/Sets/ReaderWriter/AttributeReader.h"
#include "Core/Sets/ReaderWriter/AttributeWriter.h"
#include "Core/Sets/ReaderWriter/ScaleReaderWriterShared.h"
#include "Core/Sets/ReaderWriter/StreamSetTools.h"

#include "Core/Common/Attr.h"
#include "Core/Common/Exception.h"
#include "Core/Common/OperatingSystem/SystemAttributes.h"
#include "Core/Common/SettingsDocument.h"
#include "Core/DataObjects/AttributesContainer.h"
#include "Core/DataObjects/DataObjectAttributeSink.h"
#include "Utils/LinearScale.h"

#include "support/DecimalCommaLocale.h"
#include "support/TestSupport.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <limits>
#include <map>
#include <memory>

using namespace AttributeStreamTests;

namespace
{
// Checks two conversions: a linear scale to an XML element and back, and an attributes container
// into a sink. The scale tests go through writtenElement and readElement and run twice, once as
// the process stands and once under a decimal comma locale, because number text must not depend on
// it. The transfer tests fill a container, hand it to storeAttributesContainerIntoAttributeSink
// and compare what a RecordingSink received. The last one sends the container through an attribute
// stream on disk, where the writer has to be finished before the reader opens the file.
QString writtenElement(const Hn::LinearScale& scale)
{
    QString xml;
    // No document start is written here, so the string holds just the element and can be compared
    // as a whole.
    QXmlStreamWriter writer(&xml);
    SetApi::Private::WriteScale(writer, QStringLiteral("ScaleX"), scale);
    return xml;
}

//! Reads the scale of the first element of the text, and checks that the reader stays on it.
Hn::LinearScale readElement(const QString& xml)
{
    QXmlStreamReader reader(xml);
    // The first readNext yields the start of the document, not the element, hence the loop. atEnd
    // also turns true on a parse error, so malformed text cannot keep it running.
    while (!reader.atEnd() && !reader.isStartElement())
        reader.readNext();
    const Hn::LinearScale scale = SetApi::Private::ReadScale(reader);
    EXPECT_TRUE(reader.isStartElement());
    EXPECT_EQ(reader.name().toString(), QStringLiteral("ScaleX"));
    return scale;
}

struct NumberCase
{
    double value;
    // The exact attribute text for the value. With 13 significant digits, fixed notation lasts
    // while the decimal exponent is from -4 to 12: 0.0001 and 9999999999999 stay fixed, 1e-5
    // becomes 1e-05 and 1e13 becomes 1e+13.
    const char* text;
};

// clang-format off
const NumberCase numberCases[] = {
    {1.0,               "1"},
    {0.001,             "0.001"},
    {0.0001,            "0.0001"},
    {1e-5,              "1e-05"},
    {-2.5,              "-2.5"},
    {1.0 / 3.0,         "0.3333333333333"},
    {9999999999999.0,   "9999999999999"},
    {1e13,              "1e+13"},
    {123456789012.5,    "123456789012.5"},
    {6.02214076e23,     "6.02214076e+23"},
    {0.0,               "0"},
};
// clang-format on

class ScaleElement : public ::testing::TestWithParam<bool>
{
protected:
    // The parameter chooses the locale: false leaves it alone, true switches to a decimal comma.
    // On a machine without such a locale the skip keeps the test body from running.
    void SetUp() override
    {
        if (GetParam())
        {
            m_locale = std::make_unique<TestSupport::DecimalCommaLocale>();
            if (!m_locale->active())
                GTEST_SKIP() << "no locale with a decimal comma installed";
        }
    }

private:
    // A member and not a local of SetUp, so that the locale object lives through the test body. It
    // stays null in the plain case.
    std::unique_ptr<TestSupport::DecimalCommaLocale> m_locale;
};

TEST_P(ScaleElement, NumbersAreWrittenWith13SignificantDigitsInTheCLocale)
{
    for (const NumberCase& c : numberCases)
    {
        SCOPED_TRACE(c.text);
        const Hn::LinearScale scale(c.value, 0.5, QStringLiteral("mm"), QStringLiteral("x \"1\" <a>"));
        // Also fixes the order of the four attributes and the escaping of quotes and angle
        // brackets in the description.
        const QString expected = QStringLiteral("<ScaleX Factor=\"%1\" Offset=\"0.5\" Unit=\"mm\" "
                                                "Description=\"x &quot;1&quot; &lt;a&gt;\"/>")
                                     .arg(QString::fromLatin1(c.text));
        const QString xml = writtenElement(scale);
        EXPECT_EQ(xml.toStdString(), expected.toStdString());

        const Hn::LinearScale back = readElement(xml);
        EXPECT_EQ(back.getFactor(), QString::fromLatin1(c.text).toDouble());
        EXPECT_EQ(back.getOffset(), 0.5);
        EXPECT_EQ(back.getUnit(), QStringLiteral("mm"));
        EXPECT_EQ(back.getDescription(), QStringLiteral("x \"1\" <a>"));
    }
}

// The attributes stand in the reverse of the written order, so reading must find them by name. The
// empty unit counts as present and equals a null QString.
TEST_P(ScaleElement, ReadingTakesTheFourAttributes)
{
    const Hn::LinearScale scale =
        readElement(QStringLiteral("<ScaleX Description=\"d\" Unit=\"\" Offset=\"-1.5e-3\" Factor=\"2.5\"/>"));
    EXPECT_EQ(scale.getFactor(), 2.5);
    EXPECT_EQ(scale.getOffset(), -0.0015);
    EXPECT_EQ(scale.getUnit(), QString());
    EXPECT_EQ(scale.getDescription(), QStringLiteral("d"));

    // A number written with a decimal comma is no number: it reads as 0.
    const Hn::LinearScale comma =
        readElement(QStringLiteral("<ScaleX Factor=\"2,5\" Offset=\"abc\" Unit=\"u\" Description=\"\"/>"));
    // Neither malformed number throws, unlike a missing attribute, which ends in
    // VerificationFailed.
    EXPECT_EQ(comma.getFactor(), 0.0);
    EXPECT_EQ(comma.getOffset(), 0.0);
}

// The lambda turns the parameter into the suffix of the test name, so a failure shows which locale
// it ran under.
INSTANTIATE_TEST_SUITE_P(Locales, ScaleElement, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "DecimalComma" : "C"; });

TEST(ScaleElementErrors, FirstMissingAttributeIsNamed)
{
    struct Case
    {
        const char* xml;
        const char* message;
    };
    // The checks run in the order Factor, Offset, Unit, Description: the bare element lacks all
    // four and the message names Factor. Empty Unit and Description values are not taken as
    // missing.
    const Case cases[] = {
        {"<S/>", "Scale-node: Attribute 'Factor' is missing."},
        {"<S Offset=\"0\" Unit=\"\" Description=\"\"/>", "Scale-node: Attribute 'Factor' is missing."},
        {"<S Factor=\"1\" Unit=\"\" Description=\"\"/>", "Scale-node: Attribute 'Offset' is missing."},
        {"<S Factor=\"1\" Offset=\"0\" Description=\"\"/>", "Scale-node: Attribute 'Unit' is missing."},
        {"<S Factor=\"1\" Offset=\"0\" Unit=\"\"/>", "Scale-node: Attribute 'Description' is missing."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.xml);
        QXmlStreamReader reader(QString::fromLatin1(c.xml));
        // Two steps are needed: the first reaches the start of the document, the second the
        // element.
        reader.readNext();
        reader.readNext();
        ASSERT_TRUE(reader.isStartElement());
        try
        {
            SetApi::Private::ReadScale(reader);
            ADD_FAILURE() << "no exception";
        }
        catch (const RTE::VerificationFailed& e)
        {
            EXPECT_EQ(e.message().toStdString(), c.message);
        }
    }
}

using AttributeTransfer = NoSystemAttributes;

TEST_F(AttributeTransfer, PassesUserAttributesAndLeavesOutBookkeeping)
{
    // The same name is set in the container below, and the expected list has no entry for it.
    SetApi::SystemAttributes::Register(QStringLiteral("ProcessedByHost"), QStringLiteral("machine"));
    DataObjects::AttributesContainer container;
    for (const std::string& name :
         {std::string(Attr::sourceFileExp), std::string(Attr::sourceSet), std::string(Attr::sourceSetIndex),
          std::string(Attr::loadSet), std::string(Attr::loadSetIndex), std::string(Attr::loadSetType),
          std::string("_ZentuVersion"), std::string("ProcessedByHost")})
        container.setValue(name, QStringLiteral("skip"));
    // Single values of all types arrive as text: the signed char -3 as "-3", the largest 64-bit
    // number with all its 20 digits. Arrays keep their element type, which the sink records as the
    // kind W, I, F or D.
    container.setValue("Text", QStringLiteral("caf\u00E9"));
    container.setValue("Int8", static_cast<signed char>(-3));
    container.setValue("UInt64", std::numeric_limits<unsigned long long>::max());
    container.setValue("Double", 0.1);
    container.setValue("Words", std::vector<unsigned short>{1, 2});
    container.setValue("Ints", std::vector<int>{-1});
    container.setValue("Floats", std::vector<float>{0.5f, 1.5f, 2.5f});
    container.setValue("Doubles", std::vector<double>{});

    RecordingSink sink;
    SetApi::Private::storeAttributesContainerIntoAttributeSink(container, sink);
    // In the container's (name) order.
    const std::vector<Received> expected = {
        text("Double", "0.1"),
        array('D', "Doubles", {}),
        array('F', "Floats", {0.5, 1.5, 2.5}),
        text("Int8", "-3"),
        array('I', "Ints", {-1}),
        text("Text", "caf\xC3\xA9"),
        text("UInt64", "18446744073709551615"),
        array('W', "Words", {1, 2}),
    };
    // The empty Doubles array must still arrive, as an array without elements.
    EXPECT_EQ(sink.received, expected);
}

TEST_F(AttributeTransfer, UnsupportedTypeFailsAfterTheAttributesBeforeIt)
{
    DataObjects::AttributeValue odd;
    Storage::SettingsStringBasedDocument node;
    // The value gets its type from a settings node that holds nothing but the type number. The
    // assertion below makes sure that 16 was really taken over before the test relies on it.
    node.Set(QStringLiteral("TypeId"), 16);
    odd.DeserializeFrom(node);
    ASSERT_EQ(static_cast<int>(odd.GetType()), 16);

    DataObjects::AttributesContainer container;
    // "A" sorts before "B", so it is passed on before the failure, and the sink keeps it.
    container.setValue("A", QStringLiteral("first"));
    container.setAV("B", odd);
    RecordingSink sink;
    try
    {
        SetApi::Private::storeAttributesContainerIntoAttributeSink(container, sink);
        ADD_FAILURE() << "no exception";
    }
    catch (const RTE::VerificationFailed&)
    {
        // Handlers are tried in order, so the narrower type stands first to be told apart from a
        // plain RTE::Exception.
        ADD_FAILURE() << "a plain RTE::Exception is expected";
    }
    catch (const RTE::Exception& e)
    {
        EXPECT_EQ(e.message(), QStringLiteral("Can't store attributes of type 16 yet"));
    }
    EXPECT_EQ(sink.received, std::vector<Received>{text("A", "first")});
}

TEST_F(AttributeTransfer, ContainerSurvivesAStreamRoundTrip)
{
    DataObjects::AttributesContainer container;
    container.setValue("Name", QStringLiteral("value"));
    // Limits and awkward values of each element type. They must come back equal, which text with
    // few digits would not achieve for a third.
    container.setValue("Words", std::vector<unsigned short>{0, 65535});
    container.setValue("Ints", std::vector<int>{std::numeric_limits<int>::min(), 7});
    container.setValue("Floats", std::vector<float>{1e-30f, -0.0f});
    container.setValue("Doubles", std::vector<double>{1.0 / 3.0});
    container.setValue(std::string(Attr::sourceSet), QStringLiteral("/elsewhere"));

    const QString prefix = TestSupport::makeTempFolder() + QStringLiteral("/transfer");
    {
        // The scope ends the writer, and its destructor completes the file before the reader opens
        // it.
        SetApi::AttributeWriter writer;
        writer.Open(prefix);
        SetApi::Private::storeAttributesContainerIntoAttributeSink(container, writer);
        writer.NextImage();
    }
    DataObjects::AttributesContainer back;
    DataObjects::DataObjectAttributeSink backSink(back);
    SetApi::Private::C_AttributeReader reader;
    reader.Open(prefix);
    reader.ReadAttributes(0, backSink);

    // The transfer leaves this bookkeeping entry out, so it has to go from the expected side as
    // well.
    container.remove(std::string(Attr::sourceSet));
    const auto want = container.toStdVector();
    const auto got = back.toStdVector();
    // Has to stop the test on a mismatch, as the loop indexes both lists by the size of one.
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i)
    {
        EXPECT_EQ(got[i].name, want[i].name);
        EXPECT_EQ(got[i].value.GetType(), want[i].value.GetType()) << want[i].name;
        EXPECT_TRUE(got[i].value == want[i].value) << want[i].name;
    }
}
} // namespace
