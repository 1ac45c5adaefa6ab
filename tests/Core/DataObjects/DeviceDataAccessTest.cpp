/*
 * Checks the texts that DeviceDataAccess gives for a single device data entry. A test describes
 * the entry in short form, accessOf builds a DeviceDataT from it and wraps that, and the texts
 * read back are compared literally. The summary, its split into parts and the trace flag are
 * checked together, since they have to agree on how the entry is classified; single figures are
 * then asked for by key.
 */
#include "Core/DataObjects/DeviceDataAccess.h"

#include "Utils/QtPrinters.h"

#include <gtest/gtest.h>

using DataObjects::DeviceDataAccess;

namespace
{
// The defaults give an entry without values or reference and with an identity scale. The rows
// below fill the members by position, so their order must not change without the rows.
struct Entry
{
    unsigned int deviceClass = 0;
    std::vector<double> trace;
    double factor = 1.0;
    double offset = 0.0;
    const char* unit = "";
    std::optional<double> reference = std::nullopt;
    std::optional<QString> namedValue = std::nullopt;
};

DeviceDataAccess accessOf(const Entry& e)
{
    auto record = std::make_shared<RTE::DeviceDataStatic>(
        e.deviceClass, QStringLiteral("Pressure"), QStringLiteral("p"), Hn::LinearScale(1, 0, {}, {}),
        Hn::LinearScale(e.factor, e.offset, QString::fromUtf8(e.unit), QStringLiteral("d")), 0);
    RTE::DeviceDataT<double> entry(record, e.trace);
    // Reference and named value are set only when given, because an entry that holds one reads
    // differently from an entry that does not.
    if (e.reference)
        entry.setReference(*e.reference);
    if (e.namedValue)
        entry.setNamedValue(*e.namedValue);
    return DeviceDataAccess(entry);
}

TEST(DeviceDataAccess, Summaries)
{
    // A lone reference is scaled in the summary: 2.5 * 2 + 1 gives 6 V. The deviation divides by n
    // - 1: for 1, 2, 3, 4 the squares sum to 5, and sqrt(5 / 3) is 1.29099. A named value takes
    // precedence over the figures and is split at its bars.
    const struct
    {
        Entry entry;
        const char* summary;
        QStringList parts;
        bool trace;
    } cases[] = {
        {{}, "---", {QStringLiteral("---")}, false},
        {{0, {}, 2, 1, "V", 2.5}, "6 V", {QStringLiteral("6 V")}, false},
        {{0, {3.25}, 1, 0, "V"}, "3.25 V", {QStringLiteral("3.25 V")}, false},
        {{1, {1, 2, 3}, 1, 0, "bar"}, "2 bar ...", {QStringLiteral("2 bar ...")}, false},
        {{1, {4}, 1, 0, "bar"}, "4 bar", {QStringLiteral("4 bar")}, false},
        {{0, {1, 2, 3, 4}, 1, 0, "V"},
         "avg: 2.5 V | min: 1 V | max: 4 V | stdDev: 1.29099 V",
         {QStringLiteral("Average: 2.5 V"), QStringLiteral("Minimum: 1 V"), QStringLiteral("Maximum: 4 V"),
          QStringLiteral("Standard deviation: 1.29099 V")},
         true},
        // The labels go before the figures: the unit keeps its text.
        {{0, {1, 3}, 1, 0, "1/min"},
         "avg: 2 1/min | min: 1 1/min | max: 3 1/min | stdDev: 1.41421 1/min",
         {QStringLiteral("Average: 2 1/min"), QStringLiteral("Minimum: 1 1/min"), QStringLiteral("Maximum: 3 1/min"),
          QStringLiteral("Standard deviation: 1.41421 1/min")},
         true},
        {{0, {1, 2}, 1, 0, "", std::nullopt, QStringLiteral("admin | max")},
         "admin | max",
         {QStringLiteral("admin"), QStringLiteral("max")},
         false},
        {{0, {1234567, 1234567}, 1, 0, ""},
         "avg: 1.23457e+06 | min: 1.23457e+06 | max: 1.23457e+06 | stdDev: 0",
         {QStringLiteral("Average: 1.23457e+06"), QStringLiteral("Minimum: 1.23457e+06"),
          QStringLiteral("Maximum: 1.23457e+06"), QStringLiteral("Standard deviation: 0")},
         true},
    };
    for (const auto& c : cases)
    {
        const DeviceDataAccess access = accessOf(c.entry);
        EXPECT_EQ(access.getValueAsString(), QString::fromUtf8(c.summary));
        EXPECT_EQ(access.getValuesAsList(), c.parts) << c.summary;
        EXPECT_EQ(access.isTrace(), c.trace) << c.summary;
    }
}

TEST(DeviceDataAccess, FiguresByKey)
{
    const DeviceDataAccess empty = accessOf({});
    EXPECT_EQ(empty.getValue(DataObjects::DevData::Average), QStringLiteral("nan"));
    EXPECT_EQ(empty.getValue(QStringLiteral("Reference")), QStringLiteral("nan"));

    const DeviceDataAccess single = accessOf({0, {3.25}, 1, 0, "V"});
    // With one value n - 1 is zero, so there is no deviation to report.
    EXPECT_EQ(single.getValue(QStringLiteral("StandardDeviation")), QStringLiteral("nan"));

    const DeviceDataAccess values = accessOf({0, {1, 2, 3, 4}, 2, 0, "", std::nullopt, QStringLiteral("n")});
    EXPECT_EQ(values.getValue(QStringLiteral("Pressure.Maximum")), QStringLiteral("8"));
    // Keys are case-sensitive, and an unknown key gives a null string rather than nan.
    EXPECT_TRUE(values.getValue(QStringLiteral("maximum")).isNull());
    EXPECT_EQ(values.getValue(QStringLiteral("NamedValue")), QStringLiteral("n"));
    // The mean after scaling: 2.5 * 2 = 5.
    EXPECT_EQ(values.getValue(QStringLiteral("Value")), QStringLiteral("5"));
    EXPECT_EQ(values.getValueWithUnit(QStringLiteral("Minimum")), QStringLiteral("2"));
    EXPECT_FALSE(values.isTrace());

    // The NaN factor must not reach the reference when it is read by key.
    const DeviceDataAccess nanScale = accessOf({0, {}, std::nan(""), 0, "V", 2.5});
    EXPECT_EQ(nanScale.getValue(QStringLiteral("Reference")), QStringLiteral("2.5"));
    EXPECT_EQ(nanScale.getName(), QStringLiteral("Pressure"));
    EXPECT_EQ(nanScale.getAlias(), QStringLiteral("p"));
}
} // namespace
