#pragma once

// Selections of elements of a numbered sequence: an index range (start, end,
// increment), a list of index ranges with one step size written as a 1-based
// range text such as "1-5,7,10-", and the conversions between range texts,
// per-index flags and ranges.

#include "Core/Common/Range.h"
#include "Core/Common/WexbaseExport.h"

#include <QString>

#include <cstddef>
#include <iterator>
#include <vector>

namespace Storage
{
class Settings;
}

namespace RTE
{
//! Indices start, start + increment, … up to end inclusive. Nothing is validated.
class WEXBASE_EXPORT IndexRange
{
public:
    IndexRange() = default;
    IndexRange(unsigned int start, unsigned int end, unsigned int increment)
        : m_start(start), m_end(end), m_increment(increment)
    {
    }

    unsigned int GetStart() const { return m_start; }
    unsigned int GetEnd() const { return m_end; }
    unsigned int GetIncrement() const { return m_increment; }

    //! start + n × increment in 32-bit arithmetic; n is not checked against the count.
    unsigned int Map(unsigned int n) const { return m_start + n * m_increment; }
    //! (end − start) / increment + 1; 0 when end is below start or the increment is 0.
    unsigned int GetCount() const
    {
        return m_end < m_start || m_increment == 0 ? 0 : (m_end - m_start) / m_increment + 1;
    }

    bool operator==(const IndexRange&) const = default;

    //! Class "IndexRange" with "Start", "End" and "Increment"; no version.
    void SerializeTo(Storage::Settings& node) const;
    //! Reads a node of class "IndexRange" (missing keys: 0, 0, 1); another class changes nothing.
    void DeserializeFrom(const Storage::Settings& node);

private:
    quint32 m_start = 0;
    quint32 m_end = 0;
    quint32 m_increment = 1;
};

//! A list of inclusive 0-based index ranges, ascending and disjoint, with one
//! step size applied inside each range from its first index, and the highest
//! index that a range text may name.
class WEXBASE_EXPORT Indices
{
public:
    //! Walks the selected indices in ascending order.
    class WEXBASE_EXPORT iterator
    {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = unsigned int;
        using difference_type = std::ptrdiff_t;
        using pointer = const unsigned int*;
        using reference = const unsigned int&;

        //! The end iterator of the list.
        explicit iterator(const Indices& indices);
        //! An iterator at currentIndex, which must be a selected index: std::out_of_range
        //! for a list without ranges, RTE::Exception otherwise.
        iterator(const Indices& indices, unsigned int currentIndex);

        reference operator*() const { return m_current; }
        pointer operator->() const { return &m_current; }
        iterator& operator++();
        iterator operator++(int);

        //! Same list object and same current index.
        bool operator==(const iterator& other) const
        {
            return m_indices == other.m_indices && m_current == other.m_current;
        }

    private:
        const Indices* m_indices;
        std::size_t m_range;
        unsigned int m_current;
    };
    using const_iterator = iterator;

    //! No ranges, step size 1, maximum index 0.
    Indices() = default;
    //! Parses a 1-based range text for indices 0 to maxIndex. The parser's errors
    //! pass through; a step size of 0 or a maximum index of 4294967295 throws
    //! RTE::InvalidArgumentError.
    Indices(const QString& rangeText, unsigned int maxIndex, unsigned int stepSize);
    //! One range between start and end (in either order), the increment as step
    //! size and the end as maximum index. An increment of 0 throws RTE::InvalidArgumentError.
    explicit Indices(const IndexRange& range);

    //! Same ranges and step size; the maximum index is not compared.
    bool operator==(const Indices& other) const { return m_ranges == other.m_ranges && m_stepSize == other.m_stepSize; }

    iterator begin() const;
    iterator end() const { return iterator(*this); }
    iterator cbegin() const { return begin(); }
    iterator cend() const { return end(); }

    unsigned int stepSize() const { return m_stepSize; }
    unsigned int maxIndex() const { return m_maxIndex; }
    const std::vector<RangeT<unsigned int>>& ranges() const { return m_ranges; }

    //! The number of selected indices.
    unsigned int size() const;
    //! At least one index is selected.
    bool isValid() const { return size() != 0; }
    //! Exactly one range.
    bool isIndexRange() const { return m_ranges.size() == 1; }
    //! The one range with the step size; IndexRange(0, 0, 1) unless there is exactly one.
    IndexRange indexRange() const;
    //! The ranges 1-based, joined by ",": "3" for one index, "1-5" for more.
    QString toString() const;

    //! Class "Indices", version 1, "RangeString", "StepSize" and "Max".
    void SerializeTo(Storage::Settings& node) const;
    //! Reads version 1 of class "Indices"; another class or version is reported and
    //! changes nothing. A range text that does not parse keeps the former ranges.
    void DeserializeFrom(const Storage::Settings& node);

private:
    std::vector<RangeT<unsigned int>> m_ranges;
    quint32 m_stepSize = 1;
    quint32 m_maxIndex = 0;
};

//! One flag per index min … max (max + 1 flags, index 0 included), set for the
//! indices that the range text selects; singles is replaced by max + 1 flags set
//! for the indices named as single numbers. Numbers count from 1 when oneBased.
//! Throws RTE::VerificationFailed when max < min, RTE::InvalidArgumentError when
//! max is 4294967295, RTE::OutOfRangeError for an index outside [min, max] and
//! RTE::Exception for a part of no known form.
WEXBASE_EXPORT std::vector<bool> ParseRangeString(const QString& text, unsigned int min, unsigned int max,
                                                  std::vector<bool>& singles, bool oneBased);
WEXBASE_EXPORT std::vector<bool> ParseRangeString(const QString& text, unsigned int min, unsigned int max,
                                                  bool oneBased);

//! The runs of set flags between first and last as ranges; an index flagged in
//! singles stays a range of its own. Flags and singles must hold last + 1 entries
//! (RTE::InvalidArgumentError otherwise).
WEXBASE_EXPORT std::vector<RangeT<unsigned int>> ConvertBoolVectorToRangeVector(const std::vector<bool>& flags,
                                                                                unsigned int first, unsigned int last,
                                                                                const std::vector<bool>& singles);
WEXBASE_EXPORT std::vector<RangeT<unsigned int>> ConvertBoolVectorToRangeVector(const std::vector<bool>& flags,
                                                                                unsigned int first, unsigned int last);
} // namespace RTE
