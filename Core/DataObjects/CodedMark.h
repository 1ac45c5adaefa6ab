#pragma once

// Coded marks found in images: an identifier and four corner points each, kept in the
// attribute "CodedMarker" as one list of nine numbers per mark.

#include "Core/Common/Point.h"
#include "Core/Common/WexbaseExport.h"

#include <array>
#include <iosfwd>
#include <string>
#include <vector>

namespace DataObjects
{
struct WEXBASE_EXPORT CodedMark
{
    int id = 0;
    std::array<Math::Point2T<double>, 4> points;

    //! "CodedMarker"
    static std::string getAttributeName();
};

enum MarkerDictionary : int
{
    Dict4x4 = 0,
    Dict5x5 = 1,
    Dict6x6 = 2,
};

//! The enumerator's name; "Unknown dictionary: " and the number for any other value.
WEXBASE_EXPORT std::ostream& operator<<(std::ostream& stream, MarkerDictionary dictionary);

//! Per mark: the id, then x and y of the four points.
WEXBASE_EXPORT std::vector<double> marksToVector(const std::vector<CodedMark>& marks);
//! One mark per complete group of nine numbers (the id truncated toward zero); a
//! trailing incomplete group is ignored.
WEXBASE_EXPORT std::vector<CodedMark> vectorToMarks(const std::vector<double>& values);
} // namespace DataObjects
