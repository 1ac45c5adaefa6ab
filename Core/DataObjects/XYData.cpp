/*
 * Keeps a series of points as three parallel lists of x, y and error, and holds them at one length
 * through every constructor and AppendPoint. The forms that take points split them into the lists
 * and set zero errors; the form that takes errors first runs the x/y form and then replaces its
 * zeros. Readers join the lists again by index, with checkIndex guarding access to single points.
 * The has-errors flag is stored as given and is independent of the error values.
 */
#include "Core/DataObjects/XYData.h"

#include "Core/Common/Exception.h"

#include <algorithm>
#include <utility>

namespace DataObjects
{
namespace
{
// Appends to both lists, so they must come in empty; the constructors pass their fresh members.
template <typename Points>
void SplitPoints(const Points& points, QList<double>& x, QList<double>& y)
{
    x.reserve(static_cast<qsizetype>(points.size()));
    y.reserve(static_cast<qsizetype>(points.size()));
    for (const Math::Point2T<double>& point : points)
    {
        x.append(point.x);
        y.append(point.y);
    }
}
} // namespace

XYData::XYData(bool hasErrors) : m_hasErrors(hasErrors) {}

XYData::XYData(bool hasErrors, const QList<double>& x, const QList<double>& y, const QString& title,
               const QString& xLabel, const QString& xUnit, const QString& yLabel, const QString& yUnit)
    : m_x(x), m_y(y), m_title(title), m_xLabel(xLabel), m_xUnit(xUnit), m_yLabel(yLabel), m_yUnit(yUnit),
      m_hasErrors(hasErrors)
{
    // The points are paired by index, so 3 x values with 2 y values must fail here, before a
    // reader could run past the shorter list.
    if (x.size() != y.size())
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Mismatching size of x and y data."));
    // Filling with a size also resizes the list: three points give the errors 0, 0, 0.
    m_errors.fill(0.0, x.size());
}

XYData::XYData(bool hasErrors, const QList<Math::Point2T<double>>& points, const QString& title, const QString& xLabel,
               const QString& xUnit, const QString& yLabel, const QString& yUnit)
    : m_title(title), m_xLabel(xLabel), m_xUnit(xUnit), m_yLabel(yLabel), m_yUnit(yUnit), m_hasErrors(hasErrors)
{
    SplitPoints(points, m_x, m_y);
    m_errors.fill(0.0, m_x.size());
}

XYData::XYData(bool hasErrors, const std::vector<Math::Point2T<double>>& points, const QString& title,
               const QString& xLabel, const QString& xUnit, const QString& yLabel, const QString& yUnit)
    : m_title(title), m_xLabel(xLabel), m_xUnit(xUnit), m_yLabel(yLabel), m_yUnit(yUnit), m_hasErrors(hasErrors)
{
    SplitPoints(points, m_x, m_y);
    m_errors.fill(0.0, m_x.size());
}

XYData::XYData(bool hasErrors, const QList<double>& x, const QList<double>& y, const QList<double>& errors,
               const QString& title, const QString& xLabel, const QString& xUnit, const QString& yLabel,
               const QString& yUnit)
    : XYData(hasErrors, x, y, title, xLabel, xUnit, yLabel, yUnit)
{
    // An empty list means that no errors were given. Without this return it would fail the length
    // test below for a series that has points.
    if (errors.isEmpty())
        return;
    if (errors.size() != x.size())
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Mismatching size of values and errors."));
    if (std::any_of(errors.begin(), errors.end(), [](double error) { return error < 0.0; }))
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Errors must not be negative."));
    m_errors = errors;
}

// Exchanging with empty values leaves the source with three lists of length 0, so it still keeps
// the equal-length rule and can be appended to. Its flag stays as it was.
XYData::XYData(XYData&& other) noexcept
    : m_x(std::exchange(other.m_x, {})), m_y(std::exchange(other.m_y, {})), m_errors(std::exchange(other.m_errors, {})),
      m_title(std::exchange(other.m_title, {})), m_xLabel(std::exchange(other.m_xLabel, {})),
      m_xUnit(std::exchange(other.m_xUnit, {})), m_yLabel(std::exchange(other.m_yLabel, {})),
      m_yUnit(std::exchange(other.m_yUnit, {})), m_hasErrors(other.m_hasErrors)
{
}

XYData& XYData::operator=(XYData&& other) noexcept
{
    if (this != &other)
    {
        m_x = std::exchange(other.m_x, {});
        m_y = std::exchange(other.m_y, {});
        m_errors = std::exchange(other.m_errors, {});
        m_title = std::exchange(other.m_title, {});
        m_xLabel = std::exchange(other.m_xLabel, {});
        m_xUnit = std::exchange(other.m_xUnit, {});
        m_yLabel = std::exchange(other.m_yLabel, {});
        m_yUnit = std::exchange(other.m_yUnit, {});
        m_hasErrors = other.m_hasErrors;
    }
    return *this;
}

XYData::~XYData() = default;

void XYData::AppendPoint(const Math::Point2T<double>& point, double error)
{
    AppendPoint(point.x, point.y, error);
}

void XYData::AppendPoint(double x, double y, double error)
{
    // The negated test also catches NaN, for which each comparison is false; it runs before the
    // first append, so a rejected point leaves no list longer than the others.
    if (!(error >= 0.0))
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("The error must not be negative."));
    m_x.append(x);
    m_y.append(y);
    m_errors.append(error);
}

void XYData::checkIndex(unsigned long index) const
{
    // With 3 points the indices 0 to 2 pass; an empty series rejects every index.
    if (index >= GetSize())
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Invalid index."));
}

Math::Point2T<double> XYData::GetPointAt(unsigned long index) const
{
    checkIndex(index);
    const auto i = static_cast<qsizetype>(index);
    return {m_x[i], m_y[i]};
}

double XYData::GetErrorAt(unsigned long index) const
{
    checkIndex(index);
    return m_errors[static_cast<qsizetype>(index)];
}

QList<Math::Point2T<double>> XYData::GetPointList() const
{
    QList<Math::Point2T<double>> points;
    points.reserve(m_x.size());
    for (qsizetype i = 0; i < m_x.size(); ++i)
        points.append({m_x[i], m_y[i]});
    return points;
}

QList<QPointF> XYData::GetQPointList() const
{
    QList<QPointF> points;
    points.reserve(m_x.size());
    for (qsizetype i = 0; i < m_x.size(); ++i)
        points.append(QPointF(m_x[i], m_y[i]));
    return points;
}

// The derived title puts y before x: labels "Force" and "Time" with units "N" and "s" give "Force
// [N] vs. Time [s]". An empty unit leaves its brackets, as in "Force [] vs. Time [s]".
QString XYData::GetTitle() const
{
    if (!m_title.isEmpty())
        return m_title;
    // All four placeholders are filled in one pass: a label holding "%3" stays as it is.
    return QStringLiteral("%1 [%2] vs. %3 [%4]").arg(m_yLabel, m_yUnit, m_xLabel, m_xUnit);
}
} // namespace DataObjects
