#pragma once

#include "Core/DataObjects/AttributesContainer.h"
#include "Core/DataObjects/GlobalAndFrameAttributes.h"
#include "Core/DataObjects/Variant.h"

#include "Core/Common/WexbaseExport.h"

#include "Utils/LinearScale.h"

#include <QList>
#include <QPointF>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

namespace DataObjects
{
//! One value of a scatter-plot point: raw (the dimension's scale not applied), and
//! whether it is present.
struct WEXBASE_EXPORT ScatterPlotValue
{
    double value = 0.0;
    bool valid = false;
};

//! The values of one scatter-plot point, in dimension order: a vector of ScatterPlotValue
//! with the operations of std::vector that points need. Up to `InlineCapacity` values (the
//! points of planes and volumes) lie inside the object itself, more in a block of their
//! own; a plot of a million such points is then one allocation, not a million.
class WEXBASE_EXPORT ScatterPlotValues
{
public:
    using value_type = ScatterPlotValue;
    using size_type = std::size_t;
    using difference_type = std::ptrdiff_t;
    using reference = ScatterPlotValue&;
    using const_reference = const ScatterPlotValue&;
    using pointer = ScatterPlotValue*;
    using const_pointer = const ScatterPlotValue*;
    using iterator = ScatterPlotValue*;
    using const_iterator = const ScatterPlotValue*;

    static constexpr size_type InlineCapacity = 3;

    ScatterPlotValues() noexcept {}
    //! `count` missing values (0, not valid).
    explicit ScatterPlotValues(size_type count) { resize(count); }
    ScatterPlotValues(size_type count, const ScatterPlotValue& value) { resize(count, value); }
    ScatterPlotValues(std::initializer_list<ScatterPlotValue> values) { assign(values.begin(), values.end()); }
    ScatterPlotValues(const std::vector<ScatterPlotValue>& values)
    {
        assign(values.data(), values.data() + values.size());
    }
    ScatterPlotValues(const ScatterPlotValues& other) { assign(other.begin(), other.end()); }
    //! The moved-from values are empty.
    ScatterPlotValues(ScatterPlotValues&& other) noexcept { take(other); }
    ScatterPlotValues& operator=(const ScatterPlotValues& other);
    ScatterPlotValues& operator=(ScatterPlotValues&& other) noexcept;
    ScatterPlotValues& operator=(std::initializer_list<ScatterPlotValue> values);
    ~ScatterPlotValues() { release(); }

    //! A copy as a plain vector.
    operator std::vector<ScatterPlotValue>() const { return std::vector<ScatterPlotValue>(begin(), end()); }

    size_type size() const noexcept { return m_size; }
    bool empty() const noexcept { return m_size == 0; }
    size_type capacity() const noexcept { return m_capacity; }
    static constexpr size_type max_size() noexcept { return UINT32_MAX; }

    ScatterPlotValue* data() noexcept { return onHeap() ? m_storage.heap : m_storage.local; }
    const ScatterPlotValue* data() const noexcept { return onHeap() ? m_storage.heap : m_storage.local; }
    iterator begin() noexcept { return data(); }
    iterator end() noexcept { return data() + m_size; }
    const_iterator begin() const noexcept { return data(); }
    const_iterator end() const noexcept { return data() + m_size; }
    const_iterator cbegin() const noexcept { return begin(); }
    const_iterator cend() const noexcept { return end(); }

    ScatterPlotValue& operator[](size_type index) noexcept { return data()[index]; }
    const ScatterPlotValue& operator[](size_type index) const noexcept { return data()[index]; }
    ScatterPlotValue& front() noexcept { return data()[0]; }
    const ScatterPlotValue& front() const noexcept { return data()[0]; }
    ScatterPlotValue& back() noexcept { return data()[m_size - 1]; }
    const ScatterPlotValue& back() const noexcept { return data()[m_size - 1]; }

    void push_back(const ScatterPlotValue& value)
    {
        if (m_size == m_capacity)
        {
            // The value may lie inside this vector's own block, which growing frees.
            const ScatterPlotValue copy = value;
            grow(static_cast<size_type>(m_size) + 1);
            std::construct_at(data() + m_size, copy);
        }
        else
        {
            std::construct_at(data() + m_size, value);
        }
        ++m_size;
    }
    ScatterPlotValue& emplace_back(double value, bool valid)
    {
        push_back(ScatterPlotValue{value, valid});
        return back();
    }
    ScatterPlotValue& emplace_back()
    {
        push_back(ScatterPlotValue{});
        return back();
    }
    void pop_back() noexcept { --m_size; }
    //! New values are missing ones (0, not valid).
    void resize(size_type count) { resize(count, ScatterPlotValue{}); }
    void resize(size_type count, const ScatterPlotValue& value)
    {
        // The value may lie inside this vector's own block, which growing frees.
        const ScatterPlotValue fill = value;
        reserve(count);
        ScatterPlotValue* values = data();
        for (size_type i = m_size; i < count; ++i)
            std::construct_at(values + i, fill);
        m_size = static_cast<std::uint32_t>(count);
    }
    void reserve(size_type count)
    {
        if (count > m_capacity)
            grow(count);
    }
    //! Removes the values; the capacity stays.
    void clear() noexcept { m_size = 0; }
    void assign(const ScatterPlotValue* first, const ScatterPlotValue* last);
    void assign(std::initializer_list<ScatterPlotValue> values) { assign(values.begin(), values.end()); }

private:
    bool onHeap() const noexcept { return m_capacity > InlineCapacity; }
    //! Room for at least `count` values, the present ones kept.
    void grow(size_type count);
    void release() noexcept
    {
        if (onHeap())
            ::operator delete(m_storage.heap);
        m_capacity = InlineCapacity;
    }
    //! Takes over the values of `other`, which is left empty; this holds none before.
    void take(ScatterPlotValues& other) noexcept;

    union Storage {
        Storage() noexcept {}
        ~Storage() {}
        ScatterPlotValue local[InlineCapacity];
        ScatterPlotValue* heap;
    } m_storage;
    std::uint32_t m_size = 0;
    std::uint32_t m_capacity = InlineCapacity;
};

//! One point of a scatter plot: a value per dimension, in dimension order.
struct WEXBASE_EXPORT ScatterPlotPoint
{
    ScatterPlotValues values;
};

//! The data object of an n-dimensional scatter plot: points that share one dimension, a
//! linear scale and a title per dimension, and attributes.
//!
//! The dimension is the number of values of the first point. `AddPoint` refuses a point
//! of another dimension; the constructors and `SetPoint` take points as they come. Titles
//! may be fewer or more than the dimensions: a missing title reads as the scale's
//! description. Indices of points, scales and titles are tested: one beyond its list is
//! refused with RTE::OutOfRangeError and nothing changes.
class WEXBASE_EXPORT ScatterPlot : public Variant
{
public:
    //! No titles, scales, points or attributes.
    ScatterPlot();
    //! `dimension` empty titles and identity scales.
    explicit ScatterPlot(std::uint32_t dimension);
    //! The scales, and a title per scale from its description.
    explicit ScatterPlot(const std::vector<Hn::LinearScale>& scales);
    explicit ScatterPlot(const std::vector<QString>& titles);
    ScatterPlot(const std::vector<Hn::LinearScale>& scales, const std::vector<QString>& titles);
    //! The constructors with points size the scales to the points' dimension; no titles
    //! are added.
    ScatterPlot(const std::vector<ScatterPlotPoint>& points, const std::vector<Hn::LinearScale>& scales);
    ScatterPlot(const std::vector<ScatterPlotPoint>& points, const std::vector<Hn::LinearScale>& scales,
                const std::vector<QString>& titles);
    ScatterPlot(std::vector<ScatterPlotPoint>&& points, const std::vector<Hn::LinearScale>& scales,
                const std::vector<QString>& titles);
    ScatterPlot(const ScatterPlot& other);
    //! The moved-from plot has no points, scales or titles.
    ScatterPlot(ScatterPlot&& other) noexcept;
    ScatterPlot& operator=(const ScatterPlot& other);
    ScatterPlot& operator=(ScatterPlot&& other) noexcept;
    ~ScatterPlot() override;

    //! The number of values of the first point; 0 without points.
    unsigned int GetDimensionOfPoints() const;
    std::uint32_t GetPointCount() const { return static_cast<std::uint32_t>(m_points.size()); }
    //! Appends a copy. The first point sizes the scales to its dimension; a later point of
    //! another dimension is refused with RTE::VerificationFailed, the plot unchanged.
    void AddPoint(const ScatterPlotPoint& point);
    //! RTE::OutOfRangeError for an index beyond the points.
    const ScatterPlotPoint& GetPoint(unsigned int index) const;
    //! Replaces the values of the point, whatever their number; RTE::OutOfRangeError for
    //! an index beyond the points.
    void SetPoint(unsigned int index, const ScatterPlotPoint& point);
    //! Removes the points; titles, scales and attributes stay.
    void clearPoints() { m_points.clear(); }

    const std::vector<Hn::LinearScale>& GetScales() const { return m_scales; }
    //! RTE::OutOfRangeError for an index beyond the scales.
    const Hn::LinearScale& GetScale(unsigned int index) const;
    //! Assigns the scale; grows the titles to reach the index and gives an empty title the
    //! scale's description. RTE::OutOfRangeError for an index beyond the scales.
    void SetScale(unsigned int index, const Hn::LinearScale& scale);

    const std::vector<QString>& GetTitles() const { return m_titles; }
    //! The title, else the description of the scale, else empty.
    QString GetTitle(unsigned int index) const;
    //! RTE::OutOfRangeError for an index beyond the titles.
    void setTitle(unsigned int index, const QString& title);
    bool HasTitle(const QString& title) const;
    //! The index of the first title equal to the text; RTE::InvalidRequest
    //! "Dimension of title: <text> was not found." when none is.
    std::uint32_t GetDimensionOfTitle(const QString& title) const;

    //! The raw (x, y) pairs of the points whose values in both dimensions are present;
    //! points without a value in either dimension, or too few values to reach it, are
    //! skipped.
    QList<QPointF> getPoints(unsigned int xDimension, unsigned int yDimension) const;

    //! Appends identity scales or removes surplus ones so that there is one per dimension
    //! of the first point; nothing without points. Titles stay.
    void MatchScaleSizeToPointDimension();

    DataObjects::Attributes& Attributes() { return m_attributes; }
    const DataObjects::Attributes& Attributes() const { return m_attributes; }

    //! Global attributes: a copy of the plot's attributes; no frames.
    GlobalAndFrameAttributes getAllAttributes() const override;
    //! "ScatterPlot".
    QString getTypeIdentifier() const override;
    std::unique_ptr<Variant> createCopy() const override;

private:
    void checkPointIndex(unsigned int index) const;
    void checkScaleIndex(unsigned int index) const;

    std::vector<QString> m_titles;
    std::vector<Hn::LinearScale> m_scales;
    std::vector<ScatterPlotPoint> m_points;
    AttributesContainer m_attributes;
};
} // namespace DataObjects
