/*
 * Checks how an attribute descriptor turns a raw value text into display text, and at which
 * visibility level it lets an entry be seen. A small factory fills in the two units, and table
 * rows then run through the formatting or the visibility query. Formatting needs the units
 * registered beforehand; visibility reads a level shared by the whole process, so that test puts
 * the old level back.
 */
#include "Core/DataObjects/AttributeDescriptor.h"

#include "Core/Common/UnitsRegistry.h"
#include "Core/Common/VisibilityLevel.h"
#include "Utils/QtPrinters.h"

#include <gtest/gtest.h>

using DataObjects::AttributeDescriptor;

namespace
{
AttributeDescriptor descriptor(const char* unit, const char* displayUnit)
{
    AttributeDescriptor d;
    // UTF-8 is needed because the micro sign arrives as the bytes C2 B5; Latin-1 would make two
    // characters of it.
    d.m_unit = QString::fromUtf8(unit);
    d.m_displayUnit = QString::fromUtf8(displayUnit);
    return d;
}

TEST(AttributeDescriptor, Defaults)
{
    const AttributeDescriptor d;
    EXPECT_EQ(d.m_visualizer, QStringLiteral("text"));
    EXPECT_FALSE(d.m_valid);
    EXPECT_EQ(d.m_scope, DataObjects::AttributeScope::None);
    EXPECT_EQ(d.m_level.GetDepth(), 0u);
    EXPECT_EQ(d.m_level.GetSeparator(), QStringLiteral("/"));
    EXPECT_EQ(DataObjects::TimeUnitAutoId, QStringLiteral("TimeUnitAuto"));
    EXPECT_EQ(DataObjects::missingAttributeName, "<missing>");
}

TEST(AttributeDescriptor, FormattedValues)
{
    RTE::registerDefaultUnits();
    // 12.5 mm becomes 12500 micrometres, but a text that is no number, an unknown unit (furlong)
    // or a target of another kind (mm to s) is shown with the source unit, and "<missing>" with
    // none.
    const struct
    {
        const char* unit;
        const char* displayUnit;
        const char* value;
        const char* text;
    } cases[] = {
        {"", "mm", "12.5 mm", "12.5 mm"},
        {"mm", "\xC2\xB5m", "12.5 mm", "12500 \xC2\xB5m"},
        {"mm", "\xC2\xB5m", "12.5", "12500 \xC2\xB5m"},
        {"mm", "mm", "1234567", "1.23457e+06 mm"},
        {"mm", "\xC2\xB5m", "wide", "wide mm"},
        {"mm", "mm", "<missing>", "<missing>"},
        {"mm", "mm", "3 mm mm", "3 mm"},
        {"s", "min", "90", "01:30 min"},
        {"s", "TimeUnitAuto", "90", "01:30 min"},
        {"ms", "TimeUnitAuto", "2.5", "2.5 ms"},
        {"s", "h", "5400 s", "1:30:00 h"},
        {"s", "ms", "1.5", "1500 ms"},
        {"furlong", "m", "3", "3 furlong"},
        {"mm", "s", "3", "3 mm"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(descriptor(c.unit, c.displayUnit).getFormattedValue(QString::fromUtf8(c.value)),
                  QString::fromUtf8(c.text))
            << c.value << " " << c.unit;
}

TEST(AttributeDescriptor, Visibility)
{
    const Service::VisibilityLevel before = Service::GetVisibilityLevel();
    const struct
    {
        Service::VisibilityLevel level;
        int entry;
        bool visible;
    } cases[] = {
        {Service::CustomerLevel, 0, true}, {Service::CustomerLevel, 1, false}, {Service::ServiceLevel, 1, true},
        {Service::ServiceLevel, 2, false}, {Service::DeveloperLevel, 2, true}, {Service::DeveloperLevel, 7, true},
    };
    for (const auto& c : cases)
    {
        Service::SetVisibilityLevel(c.level);
        AttributeDescriptor d;
        d.m_visibility = c.entry;
        EXPECT_EQ(d.isVisible(), c.visible) << c.level << " " << c.entry;
    }
    // Reached even after a failed row, since EXPECT does not leave the test; otherwise later tests
    // would inherit the developer level.
    Service::SetVisibilityLevel(before);
}
} // namespace
