/*
 * Turns one line of a plot into a standalone series by pairing the scaled reference values with
 * the scaled values of the line. Both modes read the same lists, and the valid-only mode then
 * filters them by index.
 */
#include "Core/DataObjects/PlotDataExtraction.h"

#include "Core/DataObjects/DataLinesWithReference.h"

#include "Core/Common/Exception.h"

namespace DataObjects
{
XYData ExtractXYDataFromPlotData(const DataLinesWithReference& plot, unsigned long lineIndex, XYDataExtractionMode mode)
{
    if (lineIndex >= plot.GetDataLineCount())
        RTE_THROW(RTE::OutOfRangeError, QStringLiteral("Invalid data line index."));
    if (mode != AllPoints && mode != ValidPointsOnly)
        RTE_THROW(RTE::InvalidArgumentError, QStringLiteral("Invalid or unsupported extraction mode."));

    const DataLine& line = plot.GetDataLine(lineIndex);
    const bool hasErrors = line.HasErrors();
    const QList<double> x = plot.GetReferenceData().GetScaledValues();
    const QList<double> y = line.GetScaledValues();
    const QList<double> errors = hasErrors ? line.GetScaledErrors() : QList<double>();
    if (mode == AllPoints)
        return XYData(hasErrors, x, y, errors, {}, {}, {}, {}, {});

    QList<double> validX;
    QList<double> validY;
    QList<double> validErrors;
    // The reference sets the length of the loop, so the line's values and errors must reach at
    // least as far.
    for (qsizetype i = 0; i < x.size(); ++i)
    {
        // Dropped points leave no gap: with x values 1, 2, 3 and the middle one invalid, the
        // series holds 1 and 3.
        if (!line.IsValid(static_cast<unsigned long>(i)))
            continue;
        validX.append(x[i]);
        validY.append(y[i]);
        if (hasErrors)
            validErrors.append(errors[i]);
    }
    return XYData(hasErrors, validX, validY, validErrors, {}, {}, {}, {}, {});
}
} // namespace DataObjects
