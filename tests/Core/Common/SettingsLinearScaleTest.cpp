/*
 * Pins down the XML that a linear scale is stored as and what a read produces when class, version
 * or keys do not fit. The tests read into a scale that already holds other values and counts its
 * change callbacks. A stale field or a repeated notification therefore fails the comparison.
 */
#include "Core/Common/SettingsDocument.h"
#include "Core/Common/SettingsLinearScale.h"

#include "Utils/QtPrinters.h"

#include <gtest/gtest.h>

namespace
{
using Storage::SettingsStringBasedDocument;

// A scale that counts how often its change callback runs.
struct CountedScale
{
    // None of these start values occurs in an expected result, so a field that reading leaves
    // alone is noticed.
    Hn::LinearScale scale{3.0, -1.0, QStringLiteral("old"), QStringLiteral("before")};
    int changes = 0;
    CountedScale()
    {
        // The callback captures this, so the object has to stay where it was constructed.
        scale.setChangedCallback([this](const Hn::LinearScale&) { ++changes; });
    }
};

const Hn::LinearScale identity(1.0, 0.0, QString(), QString());

TEST(SettingsLinearScale, StoredFormAndRoundTrip)
{
    const Hn::LinearScale scale(0.125, -1e-7, QStringLiteral("mm"), QStringLiteral("x \"axis\""));
    SettingsStringBasedDocument doc;
    doc.Set("s", scale);
    EXPECT_EQ(doc.GetNode("s")->ToString(),
              "<s class=\"LinearScale\" version=\"1\">\n <Offset class=\"double\" value=\"-1e-07\" />\n"
              " <Factor class=\"double\" value=\"0.125\" />\n <Unit class=\"string\" value=\"mm\" />\n"
              " <Description class=\"string\" value=\"x &quot;axis&quot;\" />\n</s>");
    EXPECT_EQ(Storage::LinearScaleClassName, "LinearScale");

    const SettingsStringBasedDocument copy(doc.GetContent());
    CountedScale target;
    copy.Read("s", target.scale);
    EXPECT_EQ(target.scale, scale);
    // Four fields are read, yet the callback runs once.
    EXPECT_EQ(target.changes, 1);
    EXPECT_FALSE(copy.HasReports());
}

TEST(SettingsLinearScale, ForeignClassOtherVersionAndMissingKeys)
{
    struct Case
    {
        const char* xml;
        Hn::LinearScale expected;
        bool reported;
    };
    // Missing keys take the identity's values, not the target's earlier ones: with only Unit
    // stored, factor 3 becomes 1 and offset -1 becomes 0. A wrong or absent version also resets
    // the scale but is reported, while another class resets it silently.
    const Case cases[] = {
        {"<root class=\"Scale\" version=\"1\"><Factor class=\"double\" value=\"5\"/></root>", identity, false},
        {"<root class=\"LinearScale\" version=\"2\"><Factor class=\"double\" value=\"5\"/></root>", identity, true},
        {"<root class=\"LinearScale\"><Factor class=\"double\" value=\"5\"/></root>", identity, true},
        {"<root class=\"LinearScale\" version=\"1\"><Unit class=\"string\" value=\"mm\"/></root>",
         Hn::LinearScale(1.0, 0.0, QStringLiteral("mm"), QString()), false},
        {"<root class=\"LinearScale\" version=\"1\"><Offset class=\"double\" value=\"2.5\"/>"
         "<Description class=\"string\" value=\"d\"/></root>",
         Hn::LinearScale(1.0, 2.5, QString(), QStringLiteral("d")), false},
    };
    for (const Case& c : cases)
    {
        const SettingsStringBasedDocument doc(QString::fromUtf8(c.xml));
        CountedScale target;
        Storage::DeserializeFrom(doc, target.scale);
        EXPECT_EQ(target.scale, c.expected) << c.xml;
        EXPECT_EQ(target.changes, 1) << c.xml;
        EXPECT_EQ(doc.HasReports(), c.reported) << c.xml;
    }
}
} // namespace
