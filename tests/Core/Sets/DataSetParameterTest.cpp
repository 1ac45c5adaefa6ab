/*
 * Checks a store of named parameters that keeps them in order and holds integers, doubles and
 * texts. The store starts with eleven defaults, so the first entry a test adds gets index 11. Add
 * changes an existing entry or appends a new one and throws if the kind differs, while SetValue
 * only changes existing entries and answers a wrong kind or an unknown name with false. GetValue
 * reports the same problems through its return value and clears its output when the kind is wrong.
 */
#include "Core/Common/Exception.h"
#include "Core/Sets/C_DataSetParameter.h"
#include "Core/Common/ThrownMessage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace
{
using SetApi::C_DataSetParameter;

// Collects the names by index, so one comparison checks their order and their number together.
std::vector<std::string> names(const C_DataSetParameter& parameters)
{
    std::vector<std::string> result;
    for (unsigned long i = 0; i < parameters.GetSize(); ++i)
        result.push_back(parameters.GetName(i));
    return result;
}

TEST(DataSetParameter, NewStoreHoldsTheElevenDefaultsInOrder)
{
    const C_DataSetParameter parameters;
    EXPECT_EQ(names(parameters),
              (std::vector<std::string>{"SetType", "SetGroups", "SetTime", "SetComments", "SetStart", "SetInc",
                                        "SetEnd", "SetSourceSet", "SetTitle", "SetViewCallback", "SetLoadCallback"}));
    // Index 11 is one past the last default and gives an empty name instead of an error.
    EXPECT_EQ(parameters.GetName(11), "");
    // Each start value differs from the default expected below, so the checks pass only if
    // GetValue writes the variable.
    int start = 0, increment = 0, end = -1, type = -1;
    EXPECT_TRUE(parameters.GetValue("SetStart", start));
    EXPECT_TRUE(parameters.GetValue("SetInc", increment));
    EXPECT_TRUE(parameters.GetValue("SetEnd", end));
    EXPECT_TRUE(parameters.GetValue("SetType", type));
    EXPECT_EQ(start, 1);
    EXPECT_EQ(increment, 1);
    EXPECT_EQ(end, 0);
    EXPECT_EQ(type, 0);
    // These seven texts and the four integers above make up the eleven defaults.
    for (const char* text :
         {"SetGroups", "SetTime", "SetComments", "SetSourceSet", "SetTitle", "SetViewCallback", "SetLoadCallback"})
    {
        QString value = QStringLiteral("x");
        EXPECT_TRUE(parameters.GetValue(text, value)) << text;
        EXPECT_TRUE(value.isEmpty()) << text;
        EXPECT_TRUE(parameters.IsString(text)) << text;
    }
}

TEST(DataSetParameter, AddChangesInPlaceOrAppends)
{
    C_DataSetParameter parameters;
    // SetType is a default, so this replaces its value: it stays at index 0 and the size stays 11.
    parameters.Add("SetType", 256);
    EXPECT_EQ(parameters.GetName(0), "SetType");
    EXPECT_EQ(parameters.GetSize(), 11u);
    int type = 0;
    parameters.GetValue("SetType", type);
    EXPECT_EQ(type, 256);

    parameters.Add("SetIdentifier", QStringLiteral("Set"));
    parameters.Add("SetScale", 2.5);
    parameters.Add("settype", 7); // names are case-sensitive
    EXPECT_EQ(parameters.GetName(11), "SetIdentifier");
    EXPECT_EQ(parameters.GetName(12), "SetScale");
    EXPECT_EQ(parameters.GetName(13), "settype");
    // A second Add of the same name changes the entry, leaving 11 + 3 = 14 entries.
    parameters.Add("SetScale", 4.0);
    EXPECT_EQ(parameters.GetSize(), 14u);
    double scale = 0;
    EXPECT_TRUE(parameters.GetValue("SetScale", scale));
    EXPECT_EQ(scale, 4.0);
    // Still 256, so the entry named settype did not touch it.
    parameters.GetValue("SetType", type);
    EXPECT_EQ(type, 256);
}

TEST(DataSetParameter, KindsAreFixed)
{
    C_DataSetParameter parameters;
    // None of the defaults is a double, so the test adds one to cover the third kind.
    parameters.Add("SetScale", 1.5);

    // SetValue of another kind or of a missing name changes nothing.
    EXPECT_FALSE(parameters.SetValue("SetTitle", 5));
    EXPECT_FALSE(parameters.SetValue("SetTitle", 5.0));
    EXPECT_FALSE(parameters.SetValue("SetType", QStringLiteral("5")));
    EXPECT_FALSE(parameters.SetValue("SetType", 5.0));
    // Even an integer is not converted for a double entry.
    EXPECT_FALSE(parameters.SetValue("SetScale", 5));
    EXPECT_FALSE(parameters.SetValue("SetMissing", 5));
    // Eleven defaults and SetScale: the failed calls have added nothing.
    EXPECT_EQ(parameters.GetSize(), 12u);
    EXPECT_FALSE(parameters.Has("SetMissing"));

    // GetValue of another kind gives the empty value.
    int number = 9;
    EXPECT_FALSE(parameters.GetValue("SetTitle", number));
    EXPECT_EQ(number, 0);
    QString text = QStringLiteral("x");
    EXPECT_FALSE(parameters.GetValue("SetType", text));
    EXPECT_TRUE(text.isEmpty());
    double real = 9;
    EXPECT_FALSE(parameters.GetValue("SetType", real));
    EXPECT_EQ(real, 0.0);

    EXPECT_TRUE(parameters.IsDouble("SetScale"));
    EXPECT_FALSE(parameters.IsDouble("SetType"));
    // A missing name is answered with false, not with an exception.
    EXPECT_FALSE(parameters.IsString("SetMissing"));
    EXPECT_TRUE(parameters.SetValue("SetTitle", QStringLiteral("Cam1")));
    EXPECT_TRUE(parameters.SetValue("SetScale", -3.25));
    parameters.GetValue("SetTitle", text);
    parameters.GetValue("SetScale", real);
    EXPECT_EQ(text, QStringLiteral("Cam1"));
    EXPECT_EQ(real, -3.25);
    EXPECT_NE(parameters.GetChild("SetTitle"), nullptr);
    EXPECT_EQ(parameters.GetChild("SetMissing"), nullptr);
}

TEST(DataSetParameter, AddOfAnotherKindFailsWithTheCastError)
{
    C_DataSetParameter parameters;
    // A text that is not empty makes it visible below that the failed Add left the old value
    // alone.
    parameters.SetValue("SetTitle", QStringLiteral("Cam1"));
    const auto message = TestSupport::thrownMessage<RTE::Exception>([&] { parameters.Add("SetTitle", 5); });
    ASSERT_TRUE(message);
    EXPECT_TRUE(message->startsWith(QStringLiteral("Cannot cast "))) << message->toStdString();
    QString title;
    parameters.GetValue("SetTitle", title);
    EXPECT_EQ(title, QStringLiteral("Cam1"));
    // 1.0 would fit an integer without loss but is refused all the same, because the kind decides
    // and not the value.
    EXPECT_THROW(parameters.Add("SetType", 1.0), RTE::Exception);
}

TEST(DataSetParameter, NonFiniteDoublesFailWithTheRangeErrorAndChangeNothing)
{
    C_DataSetParameter parameters;
    parameters.Add("SetScale", 1.5);
    // Both infinities and NaN are refused, whether the entry exists already or would be new.
    for (const double bad : {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::quiet_NaN()})
    {
        const auto message = TestSupport::thrownMessage<RTE::Exception>([&] { parameters.SetValue("SetScale", bad); });
        ASSERT_TRUE(message) << bad;
        EXPECT_TRUE(message->startsWith(QStringLiteral("Value "))) << message->toStdString();
        // The check must come before the entry is created; otherwise SetNew would remain and the
        // size would be 13.
        EXPECT_THROW(parameters.Add("SetNew", bad), RTE::Exception);
    }
    double scale = 0;
    parameters.GetValue("SetScale", scale);
    EXPECT_EQ(scale, 1.5);
    EXPECT_FALSE(parameters.Has("SetNew"));
    EXPECT_EQ(parameters.GetSize(), 12u);
}

TEST(DataSetParameter, NamesAreUtf8ThroughoutAndMayHoldDots)
{
    C_DataSetParameter parameters;
    // The escapes are the two UTF-8 bytes of the umlaut. The second one ends before the n because
    // n is not a hexadecimal digit.
    const std::string umlaut = "Set\xC3\x84nderung"; // "SetÄnderung"
    parameters.Add(umlaut, 1);
    parameters.Add("Set.Dotted", 2);
    // The second Add must find the entry by its full name, dot included, and change 2 to 3. The
    // size is then 11 + 2 = 13.
    parameters.Add("Set.Dotted", 3);
    EXPECT_EQ(parameters.GetName(11), umlaut);
    EXPECT_EQ(parameters.GetName(12), "Set.Dotted");
    EXPECT_EQ(parameters.GetSize(), 13u);
    int value = 0;
    EXPECT_TRUE(parameters.GetValue(umlaut, value));
    EXPECT_EQ(value, 1);
    EXPECT_TRUE(parameters.GetValue("Set.Dotted", value));
    EXPECT_EQ(value, 3);
}
} // namespace
