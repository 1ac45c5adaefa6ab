/*
 * Checks how a value with its unit is taken from the phase or series-time attribute, how cycle
 * numbers are read, and how the marker that disables the raw view is set and found. The value can
 * come from an attribute store or from the first frame of a buffer, and the two ways differ: a
 * phase without a number is passed over in a store but throws for a buffer. The store cases are
 * run a second time under a locale with a decimal comma. For the marker only its presence counts,
 * not its value.
 */
#include "Core/DataObjects/AdcAttributeFromBuffer.h"

#include "Core/DataObjects/AttributesContainer.h"
#include "Core/DataObjects/BufferAttributes.h"
#include "Core/DataObjects/DisableRawViewAttribute.h"
#include "Core/DataObjects/VectorBuffer.h"
#include "Core/DataObjects/VectorVolume.h"

#include "AttributeTestSupport.h"
#include "Core/Buffer/Frame.h"
#include "Core/Common/Exception.h"
#include "support/DecimalCommaLocale.h"
#include "Utils/QtPrinters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

using namespace DataObjects;
using AttributeTests::store;

namespace
{
// The letters C and A are hexadecimal digits and would be taken as part of the escape before them,
// so they are written as escapes themselves.
const QString degreeCA = QString::fromUtf8("\xC2\xB0\x43\x41");
const QString micros = QString::fromUtf8("\xC2\xB5s");

// Shared by the plain test and the locale test, which both expect the same values.
void runStoreCases()
{
    // A phase that begins with a number wins over the series time. Blanks before the number and
    // text after it are ignored, so "  -7.25e1x" gives -72.5. If the phase has no number, the
    // series time is used; if that cannot be read or overflows, the value is NaN but the unit
    // stays. With neither of them the result is 0 and "None".
    const struct
    {
        AttributesContainer attributes;
        double value;
        QString unit;
    } cases[] = {
        {store({{"AcqPhase", AttributeValue("123.5")}, {"AcqTimeSeries", AttributeValue("42")}}), 123.5, degreeCA},
        {store({{"AcqPhase", AttributeValue("unknown")}, {"AcqTimeSeries", AttributeValue("42")}}), 42, micros},
        {store({{"AcqPhase", AttributeValue("unknown")}}), 0, QStringLiteral("None")},
        {store({{"AcqTimeSeries", AttributeValue("abc")}}), NAN, micros},
        {store({{"AcqTimeSeries", AttributeValue("1e999")}}), NAN, micros},
        {store({{"AcqPhase", AttributeValue("90 deg")}}), 90, degreeCA},
        {store({{"AcqPhase", AttributeValue("  -7.25e1x")}}), -72.5, degreeCA},
        {store({{"AcqTimeSeries", AttributeValue("12.500 \xB5s")}}), 12.5, micros},
        {store({}), 0, QStringLiteral("None")},
    };
    for (const auto& c : cases)
    {
        const AdcAttribute adc = GetAdcAttribute(c.attributes);
        // NaN needs its own check because it is not equal to itself.
        if (std::isnan(c.value))
            EXPECT_TRUE(std::isnan(adc.value)) << adc.value;
        else
            EXPECT_EQ(adc.value, c.value);
        EXPECT_EQ(adc.unit, c.unit);
    }
}

TEST(AdcAttribute, FromAStore)
{
    runStoreCases();
}

TEST(AdcAttribute, FromAStoreWhateverTheProcessLocale)
{
    TestSupport::DecimalCommaLocale locale;
    if (!locale.active())
        GTEST_SKIP() << "no locale with a decimal comma";
    runStoreCases();
}

TEST(AdcAttribute, FromTheFirstFrameOfABuffer)
{
    std::shared_ptr<BufferApi::I_Buffer> buffer = AttributeTests::imageBuffer(1);
    BufferAttributes frame(*buffer->GetFrame(0));
    frame.setAV("AcqTimeSeries", AttributeValue("250.5"));
    // The result is fetched anew after every change to the frame, since it is a plain value that
    // does not follow the buffer.
    AdcAttribute adc = GetAdcAttribute(std::shared_ptr<const BufferApi::I_Buffer>(buffer));
    EXPECT_EQ(adc.value, 250.5);
    EXPECT_EQ(adc.unit, micros);
    // The series time of 250.5 remains in the frame, so the phase takes precedence here as well.
    // The unit is the bare degree sign, unlike the one for a store.
    frame.setAV("AcqPhase", AttributeValue("30"));
    adc = GetAdcAttribute(std::shared_ptr<const BufferApi::I_Buffer>(buffer));
    EXPECT_EQ(adc.value, 30);
    EXPECT_EQ(adc.unit, QString::fromUtf8("\xC2\xB0"));
    frame.remove("AcqPhase");
    // A phase that is a list gives 0 and keeps the degree unit; the series time is not used
    // instead.
    frame.setAV("AcqPhase", AttributeValue(std::vector<int>{1}));
    adc = GetAdcAttribute(std::shared_ptr<const BufferApi::I_Buffer>(buffer));
    EXPECT_EQ(adc.value, 0);
    EXPECT_EQ(adc.unit, QString::fromUtf8("\xC2\xB0"));
    frame.remove("AcqPhase");
    frame.setAV("AcqPhase", AttributeValue("unknown"));
    // Here the buffer differs from a store: the readable series time is not used as a fallback,
    // and a number that is too large, as in the next case, throws as well instead of giving NaN.
    EXPECT_THROW(GetAdcAttribute(std::shared_ptr<const BufferApi::I_Buffer>(buffer)), std::invalid_argument);
    frame.setAV("AcqPhase", AttributeValue("1e999"));
    EXPECT_THROW(GetAdcAttribute(std::shared_ptr<const BufferApi::I_Buffer>(buffer)), std::out_of_range);

    // A buffer without frames has no first frame to read and gives the same result as an empty
    // store.
    adc = GetAdcAttribute(std::shared_ptr<const BufferApi::I_Buffer>(AttributeTests::imageBuffer(0)));
    EXPECT_EQ(adc.value, 0);
    EXPECT_EQ(adc.unit, QStringLiteral("None"));
}

TEST(AdcAttribute, Cycles)
{
    const AttributesContainer attributes =
        store({{"AcqCycle", AttributeValue("17.9")}, {"Acq.CycleLength", AttributeValue(720)}});
    // The fraction is cut off, not rounded: 17.9 gives 17.
    EXPECT_EQ(GetCycleAttribute(attributes), 17);
    EXPECT_EQ(GetCycleLengthAttribute(attributes), 720);
    // A missing cycle gives an empty result, whereas a number beyond the range of int, such as
    // 1e10, throws.
    EXPECT_FALSE(GetCycleAttribute(store({})));
    EXPECT_THROW(GetCycleAttribute(store({{"AcqCycle", AttributeValue(1e10)}})), std::bad_cast);
}

TEST(DisableRawViewAttribute, Marker)
{
    EXPECT_EQ(DisableRawViewAndBgImage, "_DisableRawViewAndBgImage");
    auto buffer = AttributeTests::imageBuffer(1);
    BufferAttributes view(*buffer);
    EXPECT_FALSE(IsRawViewAndBgImageDisabled(view));
    AddDisableRawViewAndBgImageAttribute(*buffer);
    // Called twice on purpose: the second call must neither fail nor add another attribute.
    AddDisableRawViewAndBgImageAttribute(*buffer);
    EXPECT_EQ(view.toStdVector().size(), 1u);
    EXPECT_EQ(view.attributeValue(DisableRawViewAndBgImage), AttributeValue(QStringLiteral("1")));
    EXPECT_TRUE(IsRawViewAndBgImageDisabled(view));
    // Even the value "no" disables the view, because only the presence of the marker is tested.
    EXPECT_TRUE(IsRawViewAndBgImageDisabled(store({{"_DisableRawViewAndBgImage", AttributeValue("no")}})));

    // Once the attribute has an integer type, the marker can no longer be added to this buffer and
    // the call throws.
    buffer->SetAttribute(DisableRawViewAndBgImage, BufferApi::AT_INT32);
    EXPECT_THROW(AddDisableRawViewAndBgImageAttribute(*buffer), RTE::Exception);
}

TEST(DisableRawViewAttribute, MarkerOfAVectorBuffer)
{
    VectorBuffer vectors(2, 2, 1, 2, 8, 8, 1, true, 4);
    EXPECT_FALSE(IsRawViewAndBgImageDisabled(vectors));
    AddDisableRawViewAndBgImageAttribute(vectors);
    AddDisableRawViewAndBgImageAttribute(vectors);
    EXPECT_TRUE(IsRawViewAndBgImageDisabled(vectors));
    ASSERT_EQ(vectors.GetGlobalAttributes().toStdVector().size(), 1u);
    // A vector buffer stores the marker as the number 1, while the image buffer above holds the
    // text "1".
    EXPECT_EQ(vectors.GetGlobalAttributes().attributeValue(DisableRawViewAndBgImage), AttributeValue(1));
    // The marker belongs to the buffer as a whole and is not copied to its frames.
    EXPECT_FALSE(vectors.getFrame(0).GetAttributes().contains(DisableRawViewAndBgImage));

    // Only the global attributes count, whatever the marker's value.
    VectorBuffer marked(2, 2, 1, 1, 8, 8, 1, false, 1);
    marked.getFrame(0).GetAttributes().setAV(DisableRawViewAndBgImage, AttributeValue(1));
    EXPECT_FALSE(IsRawViewAndBgImageDisabled(marked));
    marked.GetGlobalAttributes().setAV(DisableRawViewAndBgImage, AttributeValue("no"));
    EXPECT_TRUE(IsRawViewAndBgImageDisabled(marked));
}
} // namespace
