/*
 * Checks how the area of interest of an image is read, corrected, written and scaled, where the
 * size of the interrogation window is looked up, and how coded marks are packed into a flat list
 * of numbers. An area is a list of position x, position y, factor x and factor y; without a usable
 * list it is 0, 0, 1, 1. Reading and writing are run again under a locale with a decimal comma,
 * since areas may be stored as text.
 */
#include "Core/DataObjects/AoiAttributes.h"

#include "Core/DataObjects/AttributesContainer.h"
#include "Core/DataObjects/CodedMark.h"
#include "Core/DataObjects/VectorBuffer.h"
#include "Core/DataObjects/VectorField.h"
#include "Core/DataObjects/VectorVolume.h"

#include "support/DecimalCommaLocale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

using namespace DataObjects;

namespace
{
// Stands in for a factor of 0, so that a factor read or stored is not 0.
const double minimumFactor = 1.0 / 1024.0;

AttributesContainer withAoi(const AttributeValue& value)
{
    AttributesContainer attributes;
    attributes.setAV("AOIused", value);
    return attributes;
}

// Shared by the plain test and the locale test; the text "5.5" must be read alike in both.
void runAoiCases()
{
    // Fewer than four values, or a single number, give the default area. In a text, lines after
    // the fourth are dropped and a line without a number counts as 0, which as a factor becomes
    // the minimum. A numeric list keeps its fifth element.
    const struct
    {
        AttributesContainer attributes;
        std::vector<double> list;
    } reads[] = {
        {AttributesContainer(), {0, 0, 1, 1}},
        {withAoi(AttributeValue("5\n6\n2\n2")), {5, 6, 2, 2}},
        {withAoi(AttributeValue("5.5\n-6\nx\n2\nignored")), {5.5, -6, minimumFactor, 2}},
        {withAoi(AttributeValue("5\n6")), {0, 0, 1, 1}},
        {withAoi(AttributeValue(std::vector<unsigned short>{1, 2, 3, 4, 5})), {1, 2, 3, 4, 5}},
        {withAoi(AttributeValue(std::vector<int>{0, 0, 0, 0})), {0, 0, minimumFactor, minimumFactor}},
        {withAoi(AttributeValue(std::vector<float>{1.5f, 2, 0.5f, 4})), {1.5, 2, 0.5, 4}},
        {withAoi(AttributeValue(std::vector<double>{1, 2, 3})), {0, 0, 1, 1}},
        {withAoi(AttributeValue(7)), {0, 0, 1, 1}},
    };
    for (const auto& c : reads)
        EXPECT_EQ(GetAOIusedList(c.attributes), c.list);

    // Four whole numbers that fit into int are stored as int. One fraction, or a value such as 3e9
    // above 2147483647, turns the whole list into double. The default area is not stored at all,
    // so the attribute reads back as an empty value.
    const struct
    {
        AoiInfo aoi;
        AttributeValue stored;
    } writes[] = {
        {{{10, 20}, 2, 2}, AttributeValue(std::vector<int>{10, 20, 2, 2})},
        {{{10.5, 20}, 2, 2}, AttributeValue(std::vector<double>{10.5, 20, 2, 2})},
        {{{3e9, 0}, 1, 1}, AttributeValue(std::vector<double>{3e9, 0, 1, 1})},
        {{{0, 0}, 1, 1}, AttributeValue()},
    };
    for (const auto& c : writes)
    {
        // Starts with another area, so that the default case proves the old attribute is removed
        // and not merely left unwritten.
        AttributesContainer attributes = withAoi(AttributeValue(std::vector<int>{9, 9, 9, 9}));
        SetAOIused(attributes, c.aoi);
        EXPECT_EQ(attributes.attributeValue("AOIused"), c.stored) << c.stored.toStdString();
    }
}

TEST(AoiAttributes, ReadAndWritten)
{
    runAoiCases();
}

TEST(AoiAttributes, ReadAndWrittenWhateverTheProcessLocale)
{
    TestSupport::DecimalCommaLocale locale;
    if (!locale.active())
        GTEST_SKIP() << "no locale with a decimal comma";
    runAoiCases();
}

TEST(AoiAttributes, ListsCorrectionsAndScaling)
{
    AttributesContainer attributes;
    SetAOIused(attributes, std::vector<float>{1, 2, 0, 3});
    // The factor 0 was replaced by 1/1024, and since that is not a whole number the list is stored
    // as double.
    EXPECT_EQ(attributes.attributeValue("AOIused"), AttributeValue(std::vector<double>{1, 2, minimumFactor, 3}));
    // A list that is too short removes the area stored just before instead of leaving it.
    SetAOIused(attributes, std::vector<int>{1, 2, 3});
    EXPECT_FALSE(hasAOIused(attributes));
    // Unlike reading, writing keeps only the first four values; the 99 is dropped.
    SetAOIused(attributes, std::vector<double>{10, 20, 1, 1, 99});
    EXPECT_EQ(attributes.attributeValue("AOIused"), AttributeValue(std::vector<int>{10, 20, 1, 1}));

    // Only the factors are multiplied, 1 * 4 and 1 * 8; the position stays at 10, 20.
    ScaleAOIusedByFactor(attributes, 4, 8);
    EXPECT_EQ(attributes.attributeValue("AOIused"), AttributeValue(std::vector<int>{10, 20, 4, 8}));
    AttributesContainer empty;
    // Without an attribute the scaling starts from the default 0, 0, 1, 1 and then stores the
    // result.
    ScaleAOIusedByFactor(empty, 4, 8);
    EXPECT_EQ(empty.attributeValue("AOIused"), AttributeValue(std::vector<int>{0, 0, 4, 8}));
    const AoiInfo aoi = GetAOIused(empty);
    EXPECT_EQ(aoi.factorY, 8);
    Math::Point2T<double> position;
    double fx = 0, fy = 0;
    GetAOIused(attributes, position, fx, fy);
    EXPECT_EQ(position.x, 10);
    EXPECT_EQ(fx, 4);

    // The text of "CorrectionMode" is compared exactly, so "01" and "1 " do not count although
    // they contain the same number.
    const struct
    {
        const char* name;
        AttributeValue value;
        bool corrected;
    } corrections[] = {
        {"FrameProcessing", AttributeValue(5), true},    {"FrameProcessing", AttributeValue("3"), false},
        {"CorrectionMode", AttributeValue("1"), true},   {"CorrectionMode", AttributeValue("01"), false},
        {"CorrectionMode", AttributeValue("1 "), false},
    };
    for (const auto& c : corrections)
    {
        // An area is present from the start, so for a corrected image the call to SetAOIused below
        // has to remove it and not just refuse the new one.
        AttributesContainer image = withAoi(AttributeValue(std::vector<int>{1, 1, 2, 2}));
        image.setAV(c.name, c.value);
        EXPECT_EQ(IsImageCorrected(image), c.corrected) << c.value.toStdString();
        SetAOIused(image, AoiInfo{{5, 5}, 2, 2});
        // A corrected image has no AOI.
        EXPECT_EQ(hasAOIused(image), !c.corrected) << c.value.toStdString();
    }
    AttributeValue words(std::vector<unsigned short>{1, 2});
    EXPECT_EQ(GetListT<unsigned short>(words), (std::vector<double>{1, 2}));
    // The requested element type has to match the stored one; there is no conversion from unsigned
    // short to int.
    EXPECT_THROW(GetListT<int>(words), RTE::VerificationFailed);
}

TEST(AoiAttributes, InterrogationWindow)
{
    AttributesContainer frame, global;
    // 0 means that neither the frame nor the global attributes have a size.
    EXPECT_EQ(getInterrogationWindowSize(frame, global), 0);
    global.setAV("InterrogationWindowSize", AttributeValue("16"));
    EXPECT_EQ(getInterrogationWindowSize(frame, global), 16);
    frame.setAV("InterrogationWindowSize", AttributeValue(32));
    // The frame's own value wins over the global one, which is still 16.
    EXPECT_EQ(getInterrogationWindowSize(frame, global), 32);

    VectorField field(2, 2, 16, 16, true, 1);
    EXPECT_EQ(getInterrogationWindowSize(field), 0);
    field.GetAttributes().setAV("InterrogationWindowSize", AttributeValue("24"));
    EXPECT_EQ(getInterrogationWindowSize(field), 24);

    VectorBuffer buffer(2, 2, 1, 2, 16, 16, 1, true, 1);
    EXPECT_EQ(getInterrogationWindowSize(buffer, 1), 0);
    buffer.GetGlobalAttributes().setAV("InterrogationWindowSize", AttributeValue(16));
    buffer.getFrame(1).GetAttributes().setAV("InterrogationWindowSize", AttributeValue(32));
    // Frame 0 has no size of its own and takes the global one, while frame 1 uses its own 32.
    EXPECT_EQ(getInterrogationWindowSize(buffer, 0), 16);
    EXPECT_EQ(getInterrogationWindowSize(buffer, 1), 32);
}

TEST(CodedMarks, PackedForm)
{
    CodedMark mark;
    mark.id = 7;
    mark.points = {Math::Point2T<double>(1, 2), Math::Point2T<double>(3, 4), Math::Point2T<double>(5, 6),
                   Math::Point2T<double>(7, 8)};
    const std::vector<double> packed = marksToVector({mark, mark});
    // Each mark takes nine numbers: the id, then x and y of its four points. Two marks therefore
    // give eighteen.
    EXPECT_EQ(packed, (std::vector<double>{7, 1, 2, 3, 4, 5, 6, 7, 8, 7, 1, 2, 3, 4, 5, 6, 7, 8}));
    const std::vector<CodedMark> back = vectorToMarks(packed);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[1].id, 7);
    EXPECT_EQ(back[1].points[3].y, 8);
    EXPECT_EQ(CodedMark::getAttributeName(), "CodedMarker");

    // Ids are stored as double and converted back by cutting off the fraction towards zero, so
    // -7.9 gives -7. NaN gives 0, and a number that is too large is limited to the highest int.
    const struct
    {
        std::vector<double> values;
        std::vector<int> ids;
    } cases[] = {
        {{7.9, 0, 0, 0, 0, 0, 0, 0, 0}, {7}},
        {{-7.9, 0, 0, 0, 0, 0, 0, 0, 0}, {-7}},
        {{NAN, 0, 0, 0, 0, 0, 0, 0, 0}, {0}},
        {{1e300, 0, 0, 0, 0, 0, 0, 0, 0}, {2147483647}},
        // A trailing group of fewer than nine numbers is no mark.
        {{1, 0, 0, 0, 0, 0, 0, 0, 0, 2, 1, 1}, {1}},
        {{1, 2, 3}, {}},
    };
    for (const auto& c : cases)
    {
        std::vector<int> ids;
        for (const CodedMark& m : vectorToMarks(c.values))
            ids.push_back(m.id);
        EXPECT_EQ(ids, c.ids);
    }

    std::ostringstream text;
    // A value without a name is printed with its number, so the output stays readable for
    // dictionaries that are not known.
    text << Dict5x5 << ' ' << MarkerDictionary(5) << ' ' << Dict4x4;
    EXPECT_EQ(text.str(), "Dict5x5 Unknown dictionary: 5 Dict4x4");
}
} // namespace
