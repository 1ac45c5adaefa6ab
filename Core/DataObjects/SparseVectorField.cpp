/*
 * Keeps a list of vectors and answers which one starts nearest to a point in x and y. A query
 * locks the field, rebuilds the tree from the list if a change has marked it stale, and asks the
 * index for one neighbour; a linear scan takes over when the index accepts none. The tree works on
 * its own copy of the coordinates, so editing the list does not disturb an index already built but
 * can make its answers outdated. The tree has no lock of its own and relies on the field's mutex.
 */
#include "Core/DataObjects/SparseVectorField.h"

#include "Core/DataObjects/NearestFloat.h"

#include <nanoflann.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace DataObjects
{
//! The k-d tree library's index over one point list, with the adaptor through which the
//! library reads the list. The adaptor refers to the list without copying it.
class SparseVectorKdTreeIndexHolder
{
public:
    // The kdtree_ member names and signatures are the interface nanoflann calls on a data set, so
    // they have to stay as they are.
    class DataAdaptor
    {
    public:
        explicit DataAdaptor(const std::vector<SparseVectorKdTree::Point>& points) : m_points(points) {}

        std::size_t kdtree_get_point_count() const { return m_points.size(); }
        double kdtree_get_pt(std::uint64_t index, std::size_t dimension) const
        {
            // The index type is declared with two dimensions, so dimension is 0 for x or 1 for y.
            const SparseVectorKdTree::Point& point = m_points[index];
            return dimension == 0 ? point.x : point.y;
        }
        //! No precomputed bounding box: the library computes it from the points.
        template <class BoundingBox>
        bool kdtree_get_bbox(BoundingBox&) const
        {
            return false;
        }

    private:
        const std::vector<SparseVectorKdTree::Point>& m_points;
    };

    using Metric = nanoflann::L2_Simple_Adaptor<double, DataAdaptor, double, std::uint64_t>;
    using Index = nanoflann::KDTreeSingleIndexAdaptor<Metric, DataAdaptor, 2, std::uint64_t>;

    //! Builds the index at once (leaf size 10).
    explicit SparseVectorKdTreeIndexHolder(const std::vector<SparseVectorKdTree::Point>& points)
        : m_adaptor(std::make_shared<DataAdaptor>(points)),
          m_index(std::make_shared<Index>(2, *m_adaptor, nanoflann::KDTreeSingleIndexAdaptorParams(10)))
    {
    }

    const Index& index() const { return *m_index; }

private:
    // The index refers to the adaptor: it is declared after it and so destroyed first.
    std::shared_ptr<DataAdaptor> m_adaptor;
    std::shared_ptr<Index> m_index;
};

namespace
{
// Components (3, 4, 0) give 5. The squares are formed in single precision, so components of about
// 2e19 can already overflow to infinity.
float componentsLength(const Math::Vector3T<float>& c)
{
    return std::sqrt((c.x * c.x + c.y * c.y) + c.z * c.z);
}

Math::Vector3T<float> nearestFloats(const Math::Vector3T<double>& components)
{
    return {Private::NearestFloat(components.x), Private::NearestFloat(components.y),
            Private::NearestFloat(components.z)};
}

//! Truncated toward zero; NaN gives 0 and values beyond the 64-bit range saturate (a plain
//! cast of those is undefined).
std::int64_t truncateSaturated(double value)
{
    // NaN has to be caught first: both range comparisons below are false for it, and it would
    // reach the cast.
    if (std::isnan(value))
        return 0;
    // 2^63 is exact as a double, whereas the largest 64-bit integer, 2^63 - 1, is not. Hence the
    // upper test includes the bound, while the lower one lets -2^63 itself through to the cast.
    // Within the range -2.7 becomes -2.
    if (value >= 0x1p63)
        return std::numeric_limits<std::int64_t>::max();
    if (value < -0x1p63)
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(value);
}
} // namespace

// VectorData

VectorData::VectorData(const Math::Point3T<float>& position, const Math::Vector3T<float>& components,
                       unsigned long long identifier)
    : m_position(position), m_identifier(identifier), m_components(components), m_length(componentsLength(components))
{
}

void VectorData::setComponents(const Math::Vector3T<float>& components)
{
    m_components = components;
    // The length is a cache that getLength and the comparison read, so it has to change together
    // with the components.
    m_length = componentsLength(components);
}

// Taking the smaller and larger end on each axis keeps the extents from going negative when
// components do: position (5, 5) with components (-3, 2) gives left 2, top 5, width 3, height 2.
QRectF VectorData::getVectorRect() const
{
    const float x = m_position.x;
    const float y = m_position.y;
    const float endX = x + m_components.x;
    const float endY = y + m_components.y;
    const float left = std::min(x, endX);
    const float top = std::min(y, endY);
    const float width = std::max(x, endX) - left;
    const float height = std::max(y, endY) - top;
    return QRectF(double(left), double(top), double(width), double(height));
}

// SparseVectorKdTree

SparseVectorKdTree::SparseVectorKdTree() : m_points(std::make_unique<std::vector<Point>>()) {}

SparseVectorKdTree::~SparseVectorKdTree() = default;

std::shared_ptr<SparseVectorKdTreeIndexHolder> SparseVectorKdTree::makeIndex(const std::vector<Point>& points) const
{
    return std::make_shared<SparseVectorKdTreeIndexHolder>(points);
}

void SparseVectorKdTree::build(std::vector<Point> points)
{
    // A non-finite coordinate can send the library's splitting into endless recursion
    // (a NaN split value puts every point on one side), so such points stay out.
    std::erase_if(points, [](const Point& p) { return !std::isfinite(p.x) || !std::isfinite(p.y); });
    // The list reaches its final heap address before makeIndex sees it; the swap below exchanges
    // owners and leaves that address alone.
    auto newPoints = std::make_unique<std::vector<Point>>(std::move(points));
    std::shared_ptr<SparseVectorKdTreeIndexHolder> newHolder = makeIndex(*newPoints);
    // Nothing below throws: the previous index is released first (newHolder is destroyed
    // before newPoints), then the points it referred to.
    m_points.swap(newPoints);
    m_holder.swap(newHolder);
}

std::optional<std::uint64_t> SparseVectorKdTree::findNearest(const QPointF& position) const
{
    // The holder is null until the first build; after a build whose points were all filtered out
    // it exists, but the list is empty.
    if (!m_holder || m_points->empty())
        return std::nullopt;
    const double query[2] = {position.x(), position.y()};
    if (!std::isfinite(query[0]) || !std::isfinite(query[1]))
        return std::nullopt;
    std::uint64_t found = 0;
    double squaredDistance = 0.0;
    // Room for one neighbour. The result set writes straight into found and squaredDistance, and
    // its size stays 0 when no candidate is accepted.
    nanoflann::KNNResultSet<double, std::uint64_t> result(1);
    result.init(&found, &squaredDistance);
    // The middle argument is the allowed error; 0 asks for the exact nearest point.
    m_holder->index().findNeighbors(result, query, nanoflann::SearchParams(32, 0, true));
    if (result.size() == 0)
        return nearestByScan(query[0], query[1]);
    // found is a place in the filtered list, not in the field's. If entry 0 was dropped for a NaN
    // coordinate, found 0 stands for entry 1, which is why each point carries its own index.
    return (*m_points)[found].index;
}

std::optional<std::uint64_t> SparseVectorKdTree::nearestByScan(double x, double y) const
{
    // Only reached for queries so far out that every squared distance overflows to
    // infinity, which the index never accepts as a neighbour; std::hypot does not overflow.
    std::optional<std::uint64_t> nearest;
    double best = std::numeric_limits<double>::infinity();
    for (const Point& point : *m_points)
    {
        const double distance = std::hypot(point.x - x, point.y - y);
        // The first point is taken whatever its distance, so a list with points gives an answer.
        // The strict comparison keeps the earlier point on a tie, which is common this far out:
        // seen from x = 1e200, points at x = 1 and x = 2 are equally distant.
        if (!nearest || distance < best)
        {
            nearest = point.index;
            best = distance;
        }
    }
    return nearest;
}

// SparseVectorField

SparseVectorField::SparseVectorField() = default;

SparseVectorField::SparseVectorField(const SparseVectorField& other) : Variant(other)
{
    // The new field is not reachable by anybody else yet; only the source needs its lock.
    std::scoped_lock lock(other.m_mutex);
    m_value = other.m_value;
    m_vectors = other.m_vectors;
}

// The base part is copied, since other is an lvalue inside the constructor; only the list is taken
// over.
SparseVectorField::SparseVectorField(SparseVectorField&& other) : Variant(other)
{
    std::scoped_lock lock(other.m_mutex);
    m_value = other.m_value;
    // The exchange puts an empty list into the source explicitly, where a plain move would promise
    // only a valid state. Queries on the source then return at their empty check and do not
    // consult its old tree.
    m_vectors = std::exchange(other.m_vectors, {});
}

SparseVectorField& SparseVectorField::operator=(const SparseVectorField& other)
{
    if (this == &other)
        return *this;
    // Both mutexes are acquired with deadlock avoidance, so a = b on one thread and b = a on
    // another cannot block each other for good.
    std::scoped_lock lock(m_mutex, other.m_mutex);
    Variant::operator=(other);
    m_value = other.m_value;
    m_vectors = other.m_vectors;
    // The tree is not assigned along with the list: it still indexes the previous entries, and its
    // results could lie beyond the end of the new list.
    m_treeStale = true;
    return *this;
}

SparseVectorField& SparseVectorField::operator=(SparseVectorField&& other)
{
    if (this == &other)
        return *this;
    std::scoped_lock lock(m_mutex, other.m_mutex);
    Variant::operator=(other);
    m_value = other.m_value;
    m_vectors = std::exchange(other.m_vectors, {});
    m_treeStale = true;
    return *this;
}

SparseVectorField::~SparseVectorField() = default;

QString SparseVectorField::getTypeIdentifier() const
{
    return TypeIdentifier::SparseVectorField;
}

GlobalAndFrameAttributes SparseVectorField::getAllAttributes() const
{
    return GlobalAndFrameAttributes();
}

std::unique_ptr<Variant> SparseVectorField::createCopy() const
{
    return std::make_unique<SparseVectorField>(*this);
}

void SparseVectorField::addVector(const VectorData& vector)
{
    std::scoped_lock lock(m_mutex);
    m_vectors.push_back(vector);
    m_treeStale = true;
}

void SparseVectorField::addVector(const Math::Point3T<float>& position, const Math::Vector3T<float>& components,
                                  unsigned long long identifier)
{
    // The entry is built before the lock is taken, which happens in the VectorData overload
    // together with marking the tree stale.
    addVector(VectorData(position, components, identifier));
}

void SparseVectorField::addVector(const Math::Point3T<float>& position, const Math::Vector3T<double>& components,
                                  unsigned long long identifier)
{
    // Rounding comes before construction, so the cached length belongs to the stored floats and
    // not to the original doubles.
    addVector(VectorData(position, nearestFloats(components), identifier));
}

void SparseVectorField::setVector(unsigned long index, const VectorData& vector)
{
    std::scoped_lock lock(m_mutex);
    m_vectors[index] = vector;
    m_treeStale = true;
}

void SparseVectorField::setVector(unsigned long index, const Math::Point3T<float>& position,
                                  const Math::Vector3T<float>& components, unsigned long long identifier)
{
    setVector(index, VectorData(position, components, identifier));
}

void SparseVectorField::setVector(unsigned long index, const Math::Point3T<float>& position,
                                  const Math::Vector3T<double>& components, unsigned long long identifier)
{
    setVector(index, VectorData(position, nearestFloats(components), identifier));
}

void SparseVectorField::resize(unsigned long count)
{
    std::scoped_lock lock(m_mutex);
    m_vectors.resize(count);
    m_treeStale = true;
}

// The lock is held from the empty check to the end of the search, so no other thread can change
// the list through the locking methods between rebuild and answer.
std::optional<std::uint64_t> SparseVectorField::findVectorAroundPosition(const QPointF& position) const
{
    std::scoped_lock lock(m_mutex);
    if (m_vectors.empty())
        return std::nullopt;
    // buildKdTree locks the same mutex again on this thread, which works only because the mutex is
    // recursive.
    if (m_treeStale)
        buildKdTree();
    return m_tree.findNearest(position);
}

// Const because it changes only the mutable tree and flag; that lets const queries rebuild on
// demand.
void SparseVectorField::buildKdTree() const
{
    std::scoped_lock lock(m_mutex);
    std::vector<SparseVectorKdTree::Point> points;
    points.reserve(m_vectors.size());
    for (std::uint64_t i = 0; i < m_vectors.size(); ++i)
    {
        const Math::Point3T<float>& position = m_vectors[i].getPosition();
        // The list index travels with the coordinates because build may drop entries, after which
        // places in the two lists no longer agree.
        points.push_back({double(position.x), double(position.y), i});
    }
    m_tree.build(std::move(points));
    // Cleared only after the build has succeeded: if it throws, the flag stays set and the next
    // query tries again.
    m_treeStale = false;
}

bool SparseVectorField::isKdTreeStale() const
{
    std::scoped_lock lock(m_mutex);
    return m_treeStale;
}

// For an empty field begin and end return equal pointers, so a range-based loop does not run.
VectorData* SparseVectorField::begin()
{
    std::scoped_lock lock(m_mutex);
    return m_vectors.data();
}

VectorData* SparseVectorField::end()
{
    std::scoped_lock lock(m_mutex);
    return m_vectors.data() + m_vectors.size();
}

const VectorData* SparseVectorField::begin() const
{
    std::scoped_lock lock(m_mutex);
    return m_vectors.data();
}

const VectorData* SparseVectorField::end() const
{
    std::scoped_lock lock(m_mutex);
    return m_vectors.data() + m_vectors.size();
}

VectorData& SparseVectorField::operator[](unsigned long index)
{
    std::scoped_lock lock(m_mutex);
    return m_vectors[index];
}

const VectorData& SparseVectorField::operator[](unsigned long index) const
{
    std::scoped_lock lock(m_mutex);
    return m_vectors[index];
}

std::uint64_t SparseVectorField::getVectorCount() const
{
    std::scoped_lock lock(m_mutex);
    return m_vectors.size();
}

QRectF SparseVectorField::getDataRect() const
{
    std::scoped_lock lock(m_mutex);
    if (m_vectors.empty())
        return QRectF(0.0, 0.0, 0.0, 0.0);
    // Starting from the first entry and not from zeros keeps the origin out of the result: a
    // single vector from (10, 10) with components (2, 2) gives (10, 10, 2, 2), not (0, 0, 12, 12).
    const QRectF first = m_vectors.front().getVectorRect();
    double left = first.left();
    double top = first.top();
    double right = first.left() + first.width();
    double bottom = first.top() + first.height();
    for (const VectorData& vector : m_vectors)
    {
        const QRectF rect = vector.getVectorRect();
        // The running value has to stay the first argument: std::min and std::max return it when
        // the other is NaN, so a NaN edge in a later entry is passed over, while one in the first
        // entry remains to the end.
        left = std::min(left, rect.left());
        top = std::min(top, rect.top());
        right = std::max(right, rect.left() + rect.width());
        bottom = std::max(bottom, rect.top() + rect.height());
    }
    return QRectF(left, top, right - left, bottom - top);
}

// An extent of 7.9 gives 7. The rectangle is not cached, so each call walks the whole list;
// callers that need both extents can take them from one getDataRect.
std::int64_t SparseVectorField::getWidth() const
{
    return truncateSaturated(getDataRect().width());
}

std::int64_t SparseVectorField::getHeight() const
{
    return truncateSaturated(getDataRect().height());
}
} // namespace DataObjects
