/*
 * Keeps the points of an n-dimensional scatter plot with its scales and titles, and implements the
 * small vector that holds the values of one point. The vector stores up to three values inside
 * itself and more in a heap block; its capacity alone tells which storage is in use, so the two
 * must change together. In the plot the first point sets the dimension: constructors that take
 * points and the first AddPoint fit the scales to it through MatchScaleSizeToPointDimension.
 * Titles are a separate list of independent length, and GetTitle falls back to the scales where
 * that list ends.
 */
#include "Core/DataObjects/ScatterPlot.h"

#include "Core/Common/Exception.h"

#include <QObject>

#include <algorithm>
#include <cstring>
#include <type_traits>
#include <utility>

namespace DataObjects
{
// The vector moves values with memcpy and memmove, and clear, pop_back and release run no
// destructors; both are allowed only while this holds.
static_assert(std::is_trivially_copyable_v<ScatterPlotValue> && std::is_trivially_destructible_v<ScatterPlotValue>,
              "point values are copied as bytes");

ScatterPlotValues& ScatterPlotValues::operator=(const ScatterPlotValues& other)
{
    if (this != &other)
        assign(other.begin(), other.end());
    return *this;
}

ScatterPlotValues& ScatterPlotValues::operator=(ScatterPlotValues&& other) noexcept
{
    // Without this test a self-move would free the block in release() and then have nothing left
    // to take.
    if (this != &other)
    {
        release();
        take(other);
    }
    return *this;
}

ScatterPlotValues& ScatterPlotValues::operator=(std::initializer_list<ScatterPlotValue> values)
{
    assign(values.begin(), values.end());
    return *this;
}

void ScatterPlotValues::assign(const ScatterPlotValue* first, const ScatterPlotValue* last)
{
    const auto count = static_cast<size_type>(last - first);
    if (count > m_capacity)
    {
        // A range inside this vector's own block never exceeds its capacity, so growing
        // cannot free the source.
        m_size = 0;
        // With the size at zero, grow copies none of the old values, which are about to be
        // overwritten.
        grow(count);
    }
    // The source may overlap the target, as in assign(begin() + 1, end()), hence memmove. An empty
    // std::vector may pass null pointers, which memmove must not get even for zero bytes.
    if (count != 0)
        std::memmove(data(), first, count * sizeof(ScatterPlotValue));
    m_size = static_cast<std::uint32_t>(count);
}

// Callers ask only for more than the present capacity, which is at least 3, so a heap block has
// room for 4 or more and onHeap() recognises it. Appending a fourth value to a full inline vector
// gives max(4, 2 * 3) = 6.
void ScatterPlotValues::grow(size_type count)
{
    if (count > max_size())
        RTE_THROW(RTE::OutOfRangeError,
                  QStringLiteral("A scatter-plot point holds at most %1 values, not %2.").arg(max_size()).arg(count));
    // Doubling keeps a run of appends linear.
    const size_type capacity = std::max(count, std::min<size_type>(2 * size_type(m_capacity), max_size()));
    // The new block is allocated before anything is changed, so a failed allocation leaves the
    // vector as it was.
    auto* block = static_cast<ScatterPlotValue*>(::operator new(capacity * sizeof(ScatterPlotValue)));
    if (m_size != 0)
        std::memcpy(block, data(), m_size * sizeof(ScatterPlotValue));
    // The values must be copied out before this point: release() frees the old block, and setting
    // the heap pointer overwrites the inline values, which share its memory in the union.
    release();
    m_storage.heap = block;
    m_capacity = static_cast<std::uint32_t>(capacity);
}

// Steals a heap block by copying its pointer, while inline values are copied as bytes. The target
// must hold no block of its own, since its pointer is overwritten without being freed.
void ScatterPlotValues::take(ScatterPlotValues& other) noexcept
{
    if (other.onHeap())
    {
        m_storage.heap = other.m_storage.heap;
        m_capacity = other.m_capacity;
    }
    else if (other.m_size != 0)
    {
        std::memcpy(m_storage.local, other.m_storage.local, other.m_size * sizeof(ScatterPlotValue));
    }
    m_size = other.m_size;
    other.m_size = 0;
    // Back at the inline capacity, the other vector no longer counts as being on the heap, so its
    // destructor does not free the block taken over.
    other.m_capacity = InlineCapacity;
}

ScatterPlot::ScatterPlot() = default;

ScatterPlot::ScatterPlot(std::uint32_t dimension) : m_titles(dimension), m_scales(dimension) {}

ScatterPlot::ScatterPlot(const std::vector<Hn::LinearScale>& scales) : m_scales(scales)
{
    m_titles.reserve(scales.size());
    for (const Hn::LinearScale& scale : scales)
        m_titles.push_back(scale.getDescription());
}

// Leaves the scales empty until a first point arrives, so GetScale and SetScale refuse every index
// before then.
ScatterPlot::ScatterPlot(const std::vector<QString>& titles) : m_titles(titles) {}

ScatterPlot::ScatterPlot(const std::vector<Hn::LinearScale>& scales, const std::vector<QString>& titles)
    : m_titles(titles), m_scales(scales)
{
}

ScatterPlot::ScatterPlot(const std::vector<ScatterPlotPoint>& points, const std::vector<Hn::LinearScale>& scales)
    : m_scales(scales), m_points(points)
{
    MatchScaleSizeToPointDimension();
}

ScatterPlot::ScatterPlot(const std::vector<ScatterPlotPoint>& points, const std::vector<Hn::LinearScale>& scales,
                         const std::vector<QString>& titles)
    : m_titles(titles), m_scales(scales), m_points(points)
{
    MatchScaleSizeToPointDimension();
}

ScatterPlot::ScatterPlot(std::vector<ScatterPlotPoint>&& points, const std::vector<Hn::LinearScale>& scales,
                         const std::vector<QString>& titles)
    : m_titles(titles), m_scales(scales), m_points(std::move(points))
{
    // The dimension is read from m_points, because the parameter has already been moved from.
    MatchScaleSizeToPointDimension();
}

ScatterPlot::ScatterPlot(const ScatterPlot& other) = default;

ScatterPlot::ScatterPlot(ScatterPlot&& other) noexcept
    : Variant(other), m_titles(std::move(other.m_titles)), m_scales(std::move(other.m_scales)),
      m_points(std::move(other.m_points)), m_attributes(std::move(other.m_attributes))
{
    other.m_titles.clear();
    other.m_scales.clear();
    other.m_points.clear();
}

ScatterPlot& ScatterPlot::operator=(const ScatterPlot& other) = default;

ScatterPlot& ScatterPlot::operator=(ScatterPlot&& other) noexcept
{
    // A self-move would otherwise end in the clear() calls below and empty the plot.
    if (this != &other)
    {
        m_titles = std::move(other.m_titles);
        m_scales = std::move(other.m_scales);
        m_points = std::move(other.m_points);
        m_attributes = std::move(other.m_attributes);
        // Move assignment leaves a vector valid but with unspecified content, so the clears are
        // what make the source reliably empty.
        other.m_titles.clear();
        other.m_scales.clear();
        other.m_points.clear();
    }
    return *this;
}

ScatterPlot::~ScatterPlot() = default;

unsigned int ScatterPlot::GetDimensionOfPoints() const
{
    return m_points.empty() ? 0u : static_cast<unsigned int>(m_points.front().values.size());
}

void ScatterPlot::AddPoint(const ScatterPlotPoint& point)
{
    // With no points there is no dimension to match, so any number of values is accepted. This
    // holds again after clearPoints(), and the next point then resizes the scales.
    if (m_points.empty())
    {
        m_points.push_back(point);
        MatchScaleSizeToPointDimension();
        return;
    }
    const std::size_t dimension = m_points.front().values.size();
    if (point.values.size() != dimension)
        RTE_THROW(RTE::VerificationFailed,
                  QStringLiteral("The scatter plot's points have %1 values, the added point has %2.")
                      .arg(dimension)
                      .arg(point.values.size()));
    m_points.push_back(point);
}

const ScatterPlotPoint& ScatterPlot::GetPoint(unsigned int index) const
{
    checkPointIndex(index);
    return m_points[index];
}

void ScatterPlot::SetPoint(unsigned int index, const ScatterPlotPoint& point)
{
    checkPointIndex(index);
    // The number of values is not compared with the other points and the scales are not resized.
    // Replacing point 0 therefore also changes the dimension that AddPoint demands.
    m_points[index].values = point.values;
}

const Hn::LinearScale& ScatterPlot::GetScale(unsigned int index) const
{
    checkScaleIndex(index);
    return m_scales[index];
}

void ScatterPlot::SetScale(unsigned int index, const Hn::LinearScale& scale)
{
    checkScaleIndex(index);
    m_scales[index] = scale;
    // With no titles, setting scale 2 makes three titles; the first two stay empty and only the
    // third can take the description.
    if (m_titles.size() <= index)
        m_titles.resize(static_cast<std::size_t>(index) + 1);
    if (m_titles[index].isEmpty())
        m_titles[index] = scale.getDescription();
}

QString ScatterPlot::GetTitle(unsigned int index) const
{
    // An existing title is returned even when it is empty; the scale's description serves only
    // indices past the end of the titles.
    if (index < m_titles.size())
        return m_titles[index];
    if (index < m_scales.size())
        return m_scales[index].getDescription();
    return QString();
}

void ScatterPlot::setTitle(unsigned int index, const QString& title)
{
    // Unlike SetScale, this does not lengthen the list, so a title must already exist at the
    // index.
    if (index >= m_titles.size())
        RTE_THROW(RTE::OutOfRangeError, QStringLiteral("Title index %1 is beyond the %2 titles of the scatter plot.")
                                            .arg(index)
                                            .arg(m_titles.size()));
    m_titles[index] = title;
}

bool ScatterPlot::HasTitle(const QString& title) const
{
    return std::find(m_titles.begin(), m_titles.end(), title) != m_titles.end();
}

std::uint32_t ScatterPlot::GetDimensionOfTitle(const QString& title) const
{
    const auto found = std::find(m_titles.begin(), m_titles.end(), title);
    if (found == m_titles.end())
        RTE_THROW(RTE::InvalidRequest, QObject::tr("Dimension of title: %1 was not found.").arg(title));
    return static_cast<std::uint32_t>(found - m_titles.begin());
}

QList<QPointF> ScatterPlot::getPoints(unsigned int xDimension, unsigned int yDimension) const
{
    QList<QPointF> pairs;
    pairs.reserve(static_cast<qsizetype>(m_points.size()));
    for (const ScatterPlotPoint& point : m_points)
    {
        // Points may differ in length because the constructors and SetPoint do not compare them,
        // so each one is tested before it is indexed.
        if (xDimension >= point.values.size() || yDimension >= point.values.size())
            continue;
        const ScatterPlotValue& x = point.values[xDimension];
        const ScatterPlotValue& y = point.values[yDimension];
        // Skipped points leave no gap, so a position in the result need not be the index of the
        // point.
        if (x.valid && y.valid)
            pairs.append(QPointF(x.value, y.value));
    }
    return pairs;
}

void ScatterPlot::MatchScaleSizeToPointDimension()
{
    if (m_points.empty())
        return;
    // The leading scales are kept: three scales with two-value points lose the third, and one
    // scale gains a second.
    m_scales.resize(m_points.front().values.size());
}

GlobalAndFrameAttributes ScatterPlot::getAllAttributes() const
{
    GlobalAndFrameAttributes attributes;
    attributes.globalAttributes = m_attributes;
    return attributes;
}

QString ScatterPlot::getTypeIdentifier() const
{
    return TypeIdentifier::ScatterPlot;
}

std::unique_ptr<Variant> ScatterPlot::createCopy() const
{
    return std::make_unique<ScatterPlot>(*this);
}

void ScatterPlot::checkPointIndex(unsigned int index) const
{
    if (index >= m_points.size())
        RTE_THROW(RTE::OutOfRangeError, QStringLiteral("Point index %1 is beyond the %2 points of the scatter plot.")
                                            .arg(index)
                                            .arg(m_points.size()));
}

void ScatterPlot::checkScaleIndex(unsigned int index) const
{
    if (index >= m_scales.size())
        RTE_THROW(RTE::OutOfRangeError, QStringLiteral("Scale index %1 is beyond the %2 scales of the scatter plot.")
                                            .arg(index)
                                            .arg(m_scales.size()));
}
} // namespace DataObjects
