#pragma once

// Sample XY plots of both layouts and the comparisons of read-back plots with them.

#include "Core/DataObjects/DataLinesWithReference.h"
#include "Core/DataObjects/XYPlotList.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace PlotDataTest
{
using namespace DataObjects;

inline const double notANumber = std::numeric_limits<double>::quiet_NaN();

//! Equal values, NaN equal to NaN.
inline void expectSameNumbers(const QList<double>& actual, const QList<double>& expected, const std::string& what)
{
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (qsizetype i = 0; i < actual.size(); ++i)
    {
        if (std::isnan(expected[i]))
            EXPECT_TRUE(std::isnan(actual[i])) << what << " " << i;
        else
            EXPECT_EQ(actual[i], expected[i]) << what << " " << i;
    }
}

inline void expectSameScale(const Hn::LinearScale& actual, const Hn::LinearScale& expected, const std::string& what)
{
    EXPECT_EQ(actual.getFactor(), expected.getFactor()) << what;
    EXPECT_EQ(actual.getOffset(), expected.getOffset()) << what;
    EXPECT_EQ(actual.getUnit(), expected.getUnit()) << what;
    EXPECT_EQ(actual.getDescription(), expected.getDescription()) << what;
}

inline void expectSameLine(const DataLine& actual, const DataLine& expected, const std::string& what)
{
    expectSameNumbers(actual.GetUnscaledValues(), expected.GetUnscaledValues(), what + " values");
    EXPECT_EQ(actual.GetValidFlags(), expected.GetValidFlags()) << what;
    expectSameScale(actual.GetScale(), expected.GetScale(), what + " scale");
    ASSERT_EQ(actual.HasErrors(), expected.HasErrors()) << what;
    EXPECT_FALSE(actual.uncertaintyDiscarded) << what;
    if (expected.HasErrors())
    {
        // The file holds errors as float.
        QList<double> errors = expected.GetUnscaledErrors();
        for (double& error : errors)
            error = static_cast<float>(error);
        expectSameNumbers(actual.GetUnscaledErrors(), errors, what + " errors");
        EXPECT_EQ(actual.GetErrorDescription(), expected.GetErrorDescription()) << what;
    }
}

inline DataLine lineWith(const Hn::LinearScale& scale, const QList<QString>& tags, const std::vector<double>& values,
                         const std::vector<unsigned char>& flags, const std::vector<double>& errors = {})
{
    DataLine line(scale, tags, 0, !errors.empty());
    if (errors.empty())
        line.AppendUnscaled(values, flags);
    else
    {
        line.AppendUnscaled(values, flags, errors);
        line.SetErrorDescription(QStringLiteral("Fehler von ") + scale.getDescription());
    }
    return line;
}

//! Three lines over a scaled reference: errors on lines 0 and 2, masks, NaN, texts and
//! tags outside Latin-1, a line without tags and one with an empty tag.
inline DataLinesWithReference strainPlot(const QString& typeTag = STRAIN_XYPLOT_TAG)
{
    ReferenceData reference(
        Hn::LinearScale(0.5, 1.0, QStringLiteral("mm"), QString::fromUtf8("Weg \xCE\xB4 \xE2\x86\x92")), 0);
    reference.SetUnscaledValues(std::vector<double>{0.0, 2.0, 4.0, 6.0, 8.0});
    DataLinesWithReference plot(typeTag, reference);
    plot.AppendDataLine(
        lineWith(Hn::LinearScale(-2.0, 0.25, QStringLiteral("m/s"), QString::fromUtf8("Geschw. \xE2\x82\xAC")),
                 {QStringLiteral("Source=cam 1"), QString::fromUtf8("Typ=\xCE\xA9")},
                 {1.5, -2.0, notANumber, 4.0, 1e300}, {1, 0, 1, 1, 0}, {0.5, 0.0, 2.0, 0.125, 3.0}));
    plot.AppendDataLine(lineWith(Hn::LinearScale(3.0, 0.0, QStringLiteral("K"), QStringLiteral("Temperatur")), {},
                                 {10.0, 11.0, 12.0, 13.0, 14.0}, {0, 0, 1, 1, 1}));
    plot.AppendDataLine(lineWith(Hn::LinearScale(1.0, -1.0, QString(), QStringLiteral("Druck")), {QString()},
                                 {0.0, 0.0, 1.0, 2.0, 3.0}, {1, 1, 1, 1, 1}, {1.0, 1.0, 1.0, 1.0, 1.0}));
    return plot;
}

inline DataLinesWithReference zentuPlot()
{
    DataLinesWithReference plot = strainPlot(ZENTU_XYPLOT_TAG);
    plot.AppendDataLine(lineWith(Hn::LinearScale(2.0, 0.0, QStringLiteral("s"), QStringLiteral("Zeit")), {},
                                 {5.0, 6.0, 7.0, 8.0, 9.0}, {1, 1, 0, 1, 1}));
    return plot;
}

inline std::vector<double> toVector(const QList<double>& values)
{
    return {values.begin(), values.end()};
}

inline std::vector<unsigned char> toFlags(const QList<bool>& flags)
{
    std::vector<unsigned char> bytes;
    for (bool valid : flags)
        bytes.push_back(valid ? 1 : 0);
    return bytes;
}

//! The line as it comes back as the second line of a Zentu pair: no errors, no tags.
inline DataLine withoutErrors(const DataLine& line)
{
    DataLine copy(line.GetScale(), {}, 0, false);
    copy.AppendUnscaled(toVector(line.GetUnscaledValues()), toFlags(line.GetValidFlags()));
    return copy;
}

//! A read-back plot against the written one: a strain plot comes back equal; a Zentu plot
//! over the index axis, with second lines without errors and no line tags.
inline void expectReadBack(const DataLinesWithReference& read, const DataLinesWithReference& written, bool zentu)
{
    EXPECT_EQ(read.GetTagList(), QList<QString>{zentu ? ZENTU_XYPLOT_TAG : STRAIN_XYPLOT_TAG});
    ASSERT_EQ(read.GetDataLineCount(), written.GetDataLineCount());
    for (unsigned long i = 0; i < written.GetDataLineCount(); ++i)
    {
        const DataLine& expected = written.GetDataLine(i);
        const DataLine& actual = read.GetDataLine(i);
        const std::string what = "line " + std::to_string(i);
        expectSameLine(actual, zentu && i % 2 == 1 ? withoutErrors(expected) : expected, what);
        EXPECT_EQ(actual.GetTags(), zentu ? QList<QString>() : expected.GetTags()) << what;
    }
    const ReferenceData& reference = read.GetReferenceData();
    if (zentu)
    {
        QList<double> index;
        for (unsigned long x = 0; x < written.GetReferenceData().GetLength(); ++x)
            index.append(static_cast<double>(x));
        expectSameNumbers(reference.GetUnscaledValues(), index, "index axis");
        expectSameScale(reference.GetScale(), Hn::LinearScale(1.0, 0.0, QString(), QStringLiteral("Index")),
                        "index scale");
        return;
    }
    expectSameNumbers(reference.GetUnscaledValues(), written.GetReferenceData().GetUnscaledValues(), "reference");
    expectSameScale(reference.GetScale(), written.GetReferenceData().GetScale(), "reference scale");
}
//! A plot list read from the strain buffer of the plot: plot i holds, for every point j
//! whose value is not NaN, (reference j, value j of line i, valid j, error j as float or 0),
//! all unscaled, under the reference's and the line's scales.
inline void expectPlotListOf(const XYPlotList& list, const DataLinesWithReference& plot)
{
    ASSERT_EQ(list.getSize(), plot.GetDataLineCount());
    const ReferenceData& reference = plot.GetReferenceData();
    for (unsigned int i = 0; i < list.getSize(); ++i)
    {
        SCOPED_TRACE(i);
        const DataLine& line = plot.GetDataLine(i);
        const XYPlot& read = list[i];
        unsigned int k = 0;
        for (unsigned long j = 0; j < line.GetLength(); ++j)
        {
            if (std::isnan(line.GetUnscaledValue(j)))
                continue;
            ASSERT_LT(k, read.getSize());
            const XYPlotPoint& point = read.getPoint(k++);
            EXPECT_EQ(point.x, reference.GetUnscaledValue(j)) << j;
            EXPECT_EQ(point.y, line.GetUnscaledValue(j)) << j;
            EXPECT_EQ(point.isValid(), line.IsValid(j)) << j;
            EXPECT_EQ(point.uncertainty, line.HasErrors() ? double(float(line.GetUnscaledError(j))) : 0.0) << j;
        }
        EXPECT_EQ(read.getSize(), k);
        EXPECT_EQ(read.getScaleY(), line.GetScale());
        EXPECT_EQ(read.getScaleX(), reference.GetScale());
    }
}
} // namespace PlotDataTest
