/*
 * Packs coded marks into a flat list of doubles for storage as an attribute and unpacks them
 * again. Both directions rely on the same layout of nine values per mark, so they must be changed
 * together. Unpacking tolerates ids outside the int range and lists of any length.
 */
#include "Core/DataObjects/CodedMark.h"

#include <cmath>
#include <limits>
#include <ostream>

namespace DataObjects
{
namespace
{
const std::string CodedMarkerKey = "CodedMarker";

//! The id of a packed mark: truncated toward zero, limited to the int range (NaN gives 0).
int idOf(double value)
{
    // Converting NaN or a value outside the int range to int is undefined behaviour in C++, so
    // these cases are settled before the cast. 5.9 gives 5, -5.9 gives -5, and infinities end at
    // the int limits.
    if (std::isnan(value))
        return 0;
    const double truncated = std::trunc(value);
    if (truncated <= double(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    if (truncated >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    return int(truncated);
}
} // namespace

std::string CodedMark::getAttributeName()
{
    return CodedMarkerKey;
}

std::ostream& operator<<(std::ostream& stream, MarkerDictionary dictionary)
{
    switch (dictionary)
    {
    case Dict4x4:
        return stream << "Dict4x4";
    case Dict5x5:
        return stream << "Dict5x5";
    case Dict6x6:
        return stream << "Dict6x6";
    default:
        // Without the cast to int this would call the same operator again and recurse without end.
        return stream << "Unknown dictionary: " << int(dictionary);
    }
}

std::vector<double> marksToVector(const std::vector<CodedMark>& marks)
{
    std::vector<double> values;
    // Nine values per mark: one id and four points with two coordinates each.
    values.reserve(marks.size() * 9);
    for (const CodedMark& mark : marks)
    {
        values.push_back(double(mark.id));
        for (const auto& point : mark.points)
        {
            values.push_back(point.x);
            values.push_back(point.y);
        }
    }
    return values;
}

std::vector<CodedMark> vectorToMarks(const std::vector<double>& values)
{
    std::vector<CodedMark> marks;
    marks.reserve(values.size() / 9);
    // Runs only while a full group remains: 20 values give marks starting at 0 and 9, and the last
    // two are left over.
    for (std::size_t start = 0; start + 9 <= values.size(); start += 9)
    {
        CodedMark mark;
        mark.id = idOf(values[start]);
        // Point p sits at offsets 1 + 2p and 2 + 2p behind the id, so the last point uses offsets
        // 7 and 8.
        for (std::size_t p = 0; p < 4; ++p)
            mark.points[p] = Math::Point2T<double>(values[start + 1 + 2 * p], values[start + 2 + 2 * p]);
        marks.push_back(mark);
    }
    return marks;
}
} // namespace DataObjects
