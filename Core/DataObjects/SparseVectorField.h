#pragma once

// The sparse vector field: vectors at scattered positions, kept as a list in insertion
// order, with a lookup of the vector whose position lies nearest to a point of the x-y
// plane. The lookup runs on a two-dimensional k-d tree over the positions' x and y, which
// is rebuilt lazily: changes only mark it stale, and the next query rebuilds it.
//
// Every operation holds the field's own recursive mutex, const queries included (a query
// may rebuild the tree). The accessors that hand out references or pointers into the list
// (operator[], begin, end) hold it only while they read the list's address; what is
// changed through them is not seen by queries until an operation that marks the tree
// stale runs (addVector, setVector, resize, assignment).

#include "Core/Common/Point.h"
#include "Core/Common/Vector.h"
#include "Core/Common/WexbaseExport.h"
#include "Core/DataObjects/GlobalAndFrameAttributes.h"
#include "Core/DataObjects/Variant.h"

#include <QPointF>
#include <QRectF>
#include <QString>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace DataObjects
{
//! One vector of a sparse field: where it starts, its components, a caller-defined
//! identifier and the cached length of the components. A default entry is all zeros.
class WEXBASE_EXPORT VectorData
{
public:
    VectorData() = default;
    //! Stores the three and computes the length.
    VectorData(const Math::Point3T<float>& position, const Math::Vector3T<float>& components,
               unsigned long long identifier);

    const Math::Point3T<float>& getPosition() const { return m_position; }
    void setPosition(const Math::Point3T<float>& position) { m_position = position; }
    unsigned long long getIdentifier() const { return m_identifier; }
    void setIdentifier(unsigned long long identifier) { m_identifier = identifier; }

    Math::Vector3T<float> getComponents() const { return m_components; }
    //! Replaces the components and recomputes the length.
    void setComponents(const Math::Vector3T<float>& components);
    //! sqrt((u² + v²) + w²) in single precision, as computed when the components were set.
    float getLength() const { return m_length; }

    //! The axis-aligned rectangle of the segment from the position to the position plus
    //! the components in the x-y plane, computed in single precision.
    QRectF getVectorRect() const;

    //! Every field equal, the cached length included (NaN never equals).
    bool operator==(const VectorData& other) const = default;

private:
    Math::Point3T<float> m_position;
    unsigned long long m_identifier = 0;
    Math::Vector3T<float> m_components;
    float m_length = 0.0f;
};

class SparseVectorKdTreeIndexHolder;

//! The k-d tree over the x and y of a list of points. Points whose x or y is not finite
//! are left out of the index: they are never found.
class WEXBASE_EXPORT SparseVectorKdTree
{
public:
    struct Point
    {
        double x = 0.0;
        double y = 0.0;
        //! The entry's index in the field's list.
        std::uint64_t index = 0;
    };

    SparseVectorKdTree();
    SparseVectorKdTree(const SparseVectorKdTree&) = delete;
    SparseVectorKdTree& operator=(const SparseVectorKdTree&) = delete;
    virtual ~SparseVectorKdTree();

    //! Takes the points over and builds a new index on them. The new points and index are
    //! complete before they replace the previous ones, so a build that fails (allocation)
    //! leaves the previous points and index as they were.
    void build(std::vector<Point> points);

    //! The `index` of the point nearest to `position` by Euclidean distance in x and y.
    //! Empty before the first build, for an index without points and for a position whose
    //! x or y is not finite.
    std::optional<std::uint64_t> findNearest(const QPointF& position) const;

protected:
    //! Makes the index over the given list, which stays where it is while the index lives.
    virtual std::shared_ptr<SparseVectorKdTreeIndexHolder> makeIndex(const std::vector<Point>& points) const;

private:
    //! The nearest point by a scan of every point, for queries the index cannot answer.
    std::optional<std::uint64_t> nearestByScan(double x, double y) const;

    //! Held through a pointer so that its address, to which the index refers, stays put
    //! while a new list and index are made beside it.
    std::unique_ptr<std::vector<Point>> m_points;
    std::shared_ptr<SparseVectorKdTreeIndexHolder> m_holder;
};

class WEXBASE_EXPORT SparseVectorField : public Variant
{
public:
    using SPtr = std::shared_ptr<SparseVectorField>;
    using ConstSPtr = std::shared_ptr<const SparseVectorField>;

    //! An empty field with a stale tree.
    SparseVectorField();
    // Copies and moves take the source's lock (assignments take both locks together);
    // the target's tree is stale afterwards, and copies never share a tree.
    //! Copies the list.
    SparseVectorField(const SparseVectorField& other);
    //! Takes the list over; the source is left with an empty list.
    SparseVectorField(SparseVectorField&& other);
    //! Assignment to itself changes nothing.
    SparseVectorField& operator=(const SparseVectorField& other);
    SparseVectorField& operator=(SparseVectorField&& other);
    ~SparseVectorField() override;

    // Variant
    QString getTypeIdentifier() const override;
    //! Empty: the field carries no attributes.
    GlobalAndFrameAttributes getAllAttributes() const override;
    std::unique_ptr<Variant> createCopy() const override;

    // The list. Each of these marks the tree stale. `index` must be below
    // getVectorCount(); it is not checked.
    //! Appends a copy, the cached length included.
    void addVector(const VectorData& vector);
    void addVector(const Math::Point3T<float>& position, const Math::Vector3T<float>& components,
                   unsigned long long identifier);
    //! The components are rounded to the nearest floats first.
    void addVector(const Math::Point3T<float>& position, const Math::Vector3T<double>& components,
                   unsigned long long identifier);
    //! Overwrites the entry with a copy, the cached length included.
    void setVector(unsigned long index, const VectorData& vector);
    void setVector(unsigned long index, const Math::Point3T<float>& position, const Math::Vector3T<float>& components,
                   unsigned long long identifier);
    void setVector(unsigned long index, const Math::Point3T<float>& position, const Math::Vector3T<double>& components,
                   unsigned long long identifier);
    //! Truncates, or appends all-zero entries; marks the tree stale also for the same count.
    void resize(unsigned long count);

    //! The index of the entry whose position's x and y lie nearest to the point (z, the
    //! components and the vector ends take no part; among equally near entries any one).
    //! Rebuilds a stale tree first. Empty for an empty field (which builds nothing), for a
    //! point whose x or y is not finite, and when no entry has finite x and y.
    std::optional<std::uint64_t> findVectorAroundPosition(const QPointF& position) const;
    //! Rebuilds the tree from the current list and clears the stale flag.
    void buildKdTree() const;
    //! True until the tree has been built over the current list (not told of changes made
    //! through operator[], begin or end).
    bool isKdTreeStale() const;

    // Direct access. The lock is held only while the list's address is read; the pointers
    // and references become invalid when the list grows or shrinks. Changes made through
    // them are not seen by findVectorAroundPosition until addVector, setVector, resize or
    // an assignment marks the tree stale (marking it here would rebuild the tree on every
    // query of a loop that finds and then inspects entries): move entries with setVector.
    VectorData* begin();
    VectorData* end();
    const VectorData* begin() const;
    const VectorData* end() const;
    //! See begin(); `index` must be below getVectorCount(), it is not checked.
    VectorData& operator[](unsigned long index);
    const VectorData& operator[](unsigned long index) const;

    std::uint64_t getVectorCount() const;
    //! The smallest rectangle that holds every entry's getVectorRect; (0, 0, 0, 0) when empty.
    QRectF getDataRect() const;
    // The data rectangle's width and height truncated toward zero; a NaN extent gives 0
    // and one beyond the 64-bit range saturates.
    std::int64_t getWidth() const;
    std::int64_t getHeight() const;

private:
    //! Carried with copies and moves; nothing reads it.
    double m_value = 1.0;
    std::vector<VectorData> m_vectors;
    mutable SparseVectorKdTree m_tree;
    mutable bool m_treeStale = true;
    mutable std::recursive_mutex m_mutex;
};
} // namespace DataObjects
