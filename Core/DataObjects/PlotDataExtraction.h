#pragma once

#include "Core/Common/WexbaseExport.h"
#include "Core/DataObjects/XYData.h"

namespace DataObjects
{
class DataLinesWithReference;

enum XYDataExtractionMode : int
{
    AllPoints = 0,       //!< one point per reference index
    ValidPointsOnly = 1, //!< one point per index whose line value is valid
};

//! The line as a series: x the reference's scaled values, y the line's scaled values and,
//! for a line with errors, its scaled errors (otherwise errors 0); empty texts.
//! RTE::OutOfRangeError "Invalid data line index." beyond the lines (checked first),
//! RTE::InvalidArgumentError "Invalid or unsupported extraction mode." for another mode.
WEXBASE_EXPORT XYData ExtractXYDataFromPlotData(const DataLinesWithReference& plot, unsigned long lineIndex,
                                                XYDataExtractionMode mode);
} // namespace DataObjects
