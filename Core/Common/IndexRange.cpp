/*
 * Turns range texts such as "1-10,5,!7" into sorted index ranges or per-index flags, and walks and
 * stores the resulting selection. A text is first split into inclusions, lone indices and
 * exclusions; from these parts one path computes ranges directly for Indices, while
 * ParseRangeString fills flag vectors that ConvertBoolVectorToRangeVector can turn into ranges.
 * Both paths let exclusions win and keep a lone index as a range of its own, so a change to one
 * must be matched in the other. Indices holds ascending ranges plus a step that restarts at each
 * range, and its iterator and size() rely on that. Texts parsed and written by Indices count from
 * 1, the stored indices from 0.
 */
#include "Core/Common/IndexRange.h"

#include "Core/Common/Exception.h"
#include "Core/Common/Settings.h"

#include <QStringList>

#include <algorithm>
#include <limits>
#include <optional>
#include <stdexcept>

namespace RTE
{
namespace
{
using Range = RangeT<unsigned int>;

// Shared by two kinds of failure: an inclusion outside the limits throws it as OutOfRangeError, a
// part that cannot be read throws it as Exception.
const QString invalidStatements = QStringLiteral("ParseRangeString: Range string contains invalid range statements");

//! What a range text selects, before it is turned into flags or ranges.
struct RangeText
{
    std::vector<Range> inclusions; //!< may begin below min ("-n" starts at 0)
    // Each of these is also in inclusions as a one-element range; this list only records that the
    // index was named alone and must not melt into its neighbours.
    std::vector<unsigned int> singles;
    std::vector<unsigned int> exclusions;
};

//! An unsigned decimal of ASCII digits; a value of 2^32 or more reads as 0.
std::optional<unsigned int> number(QStringView digits)
{
    // Without this test a bare "-" or "!" would read as 0 instead of failing.
    if (digits.isEmpty())
        return std::nullopt;
    unsigned long long value = 0;
    for (const QChar c : digits)
    {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
        // Capping at 2^32 keeps digit strings of any length from overflowing: the largest
        // intermediate value is 2^32 * 10 + 9, and a capped value stays capped at every further
        // digit.
        value = std::min<unsigned long long>(value * 10 + (c.unicode() - '0'), 1ull << 32);
    }
    return value > std::numeric_limits<unsigned int>::max() ? 0u : static_cast<unsigned int>(value);
}

void checkInclusion(unsigned int index, unsigned int min, unsigned int max)
{
    if (index < min || index > max)
        RTE_THROW(OutOfRangeError, invalidStatements);
}

//! Parses the text; the first failing part ends the parse, inclusions first.
RangeText parseRangeText(const QString& text, unsigned int min, unsigned int max, bool oneBased)
{
    if (max < min)
        RTE_THROW(VerificationFailed, QStringLiteral("ParseRangeString: Min index must be smaller than max index."));
    // The top value must stay free: in a one-based text the number 0 becomes 0 - 1, which wraps to
    // 4294967295, and it is rejected only because that lies above max.
    if (max == std::numeric_limits<unsigned int>::max())
        RTE_THROW(InvalidArgumentError, QStringLiteral("ParseRangeString: Max index must be below 4294967295."));
    const unsigned int offset = oneBased ? 1 : 0;

    // White space goes everywhere, even between digits, so "1 2" reads as 12. Semicolons become
    // commas and then separate parts in the same way.
    QString compact;
    compact.reserve(text.size());
    for (const QChar c : text)
        if (!c.isSpace())
            compact.append(c == QLatin1Char(';') ? QLatin1Char(',') : c);

    QStringList inclusionParts;
    QStringList exclusionParts;
    // Empty parts are dropped, so an empty text or stray commas select nothing and raise no error.
    for (const QString& part : compact.split(QLatin1Char(','), Qt::SkipEmptyParts))
    {
        // Sorting the parts into two lists makes their order in the text irrelevant: "!3,1-5"
        // selects the same as "1-5,!3".
        if (part.startsWith(QLatin1Char('!')))
            exclusionParts.append(QString(part).remove(QLatin1Char('!')));
        else
            inclusionParts.append(part);
    }

    RangeText result;
    for (const QString& part : inclusionParts)
    {
        // Only the first dash splits a part. In "1-2-3" the right side is "2-3", which is not a
        // number, so the part fails.
        const qsizetype dash = part.indexOf(QLatin1Char('-'));
        const QStringView view(part);
        if (dash < 0)
        {
            if (const auto n = number(view))
            {
                const unsigned int index = *n - offset;
                checkInclusion(index, min, max);
                result.inclusions.push_back({index, index});
                result.singles.push_back(index);
                continue;
            }
        }
        else if (dash == 0)
        {
            if (const auto n = number(view.mid(1)))
            {
                const unsigned int index = *n - offset;
                checkInclusion(index, min, max);
                // An open start means 0 and not min: one-based "-5" gives 0 to 4, and only the
                // upper end is checked against the limits.
                result.inclusions.push_back({0, index});
                continue;
            }
        }
        else if (dash == part.size() - 1)
        {
            if (const auto n = number(view.left(dash)))
            {
                const unsigned int index = *n - offset;
                checkInclusion(index, min, max);
                // An open end runs to max: one-based "3-" with max 9 gives 2 to 9.
                result.inclusions.push_back({index, max});
                continue;
            }
        }
        else
        {
            const auto a = number(view.left(dash));
            const auto b = number(view.mid(dash + 1));
            if (a && b)
            {
                // The ends may come in either order: one-based "7-3" gives 2 to 6, just as "3-7"
                // does.
                const unsigned int low = std::min(*a, *b) - offset;
                const unsigned int high = std::max(*a, *b) - offset;
                checkInclusion(low, min, max);
                checkInclusion(high, min, max);
                result.inclusions.push_back({low, high});
                continue;
            }
        }
        // Reached only when no branch could read its numbers; each branch that succeeds continues
        // with the next part.
        RTE_THROW(Exception, invalidStatements);
    }
    for (const QString& part : exclusionParts)
    {
        // An exclusion names one index. "!5-7" fails here because the dash is not a digit.
        const auto n = number(part);
        if (!n || *n - offset < min || *n - offset > max)
            RTE_THROW(Exception, invalidStatements);
        result.exclusions.push_back(*n - offset);
    }
    return result;
}

//! The ranges that ConvertBoolVectorToRangeVector gives for the flags of the text
//! over 0 … max, computed from the parts alone, without one flag per index.
std::vector<Range> rangesOf(RangeText text)
{
    // Selected runs: inclusions merged where they overlap or touch.
    std::sort(text.inclusions.begin(), text.inclusions.end(),
              [](const Range& a, const Range& b) { return a.min < b.min; });
    std::vector<Range> runs;
    for (const Range& range : text.inclusions)
    {
        // Touching ranges merge too: 0-3 and 4-6 become 0-6, since 4 <= 3 + 1. The runs that
        // result are ascending with a gap between them, which lets the cutting below pass over
        // them once. Taking the larger end keeps a range nested inside the run from shortening it.
        if (!runs.empty() && static_cast<unsigned long long>(range.min) <= runs.back().max + 1ull)
            runs.back().max = std::max(runs.back().max, range.max);
        else
            runs.push_back(range);
    }
    // Excluded indices and selected singles cut the runs; a single stays a range of its own.
    std::sort(text.exclusions.begin(), text.exclusions.end());
    std::sort(text.singles.begin(), text.singles.end());
    std::vector<Range> result;
    // Both positions carry over from run to run. They only move forward, because the lists are
    // sorted and start never decreases.
    auto excluded = text.exclusions.begin();
    auto single = text.singles.begin();
    for (const Range& run : runs)
    {
        // Start is the first index of the run not yet dealt with. One-based "1-10,5,!7" gives the
        // run 0-9 with single 4 and exclusion 6: the single yields 0-3 and 4-4, the exclusion
        // yields 5-5, and the rest is 7-9.
        unsigned long long start = run.min;
        // Appends [start, stop - 1] unless it is empty.
        const auto closeBefore = [&](unsigned long long stop) {
            if (start < stop)
                result.push_back({static_cast<unsigned int>(start), static_cast<unsigned int>(stop - 1)});
        };
        while (true)
        {
            // Searching from start also skips duplicates and a single that was excluded at the
            // same index.
            excluded = std::lower_bound(excluded, text.exclusions.end(), start);
            single = std::lower_bound(single, text.singles.end(), start);
            const bool hasExcluded = excluded != text.exclusions.end() && *excluded <= run.max;
            const bool hasSingle = single != text.singles.end() && *single <= run.max;
            if (!hasExcluded && !hasSingle)
                break;
            // On a tie the exclusion goes first and moves start past the index, so a lone index
            // that is also excluded disappears.
            if (hasExcluded && (!hasSingle || *excluded <= *single))
            {
                closeBefore(*excluded);
                start = *excluded + 1ull;
            }
            else
            {
                closeBefore(*single);
                result.push_back({*single, *single});
                start = *single + 1ull;
            }
        }
        // When the last index of the run was cut out, start already equals this stop and nothing
        // is appended.
        closeBefore(run.max + 1ull);
    }
    return result;
}
} // namespace

// IndexRange ------------------------------------------------------------------

void IndexRange::SerializeTo(Storage::Settings& node) const
{
    node.SetClass(QStringLiteral("IndexRange"));
    node.Set("Start", m_start);
    node.Set("End", m_end);
    node.Set("Increment", m_increment);
}

void IndexRange::DeserializeFrom(const Storage::Settings& node)
{
    // Settings of another class leave the object unchanged.
    if (!node.IsClass(QStringLiteral("IndexRange")))
        return;
    m_start = node.Get("Start", 0u);
    m_end = node.Get("End", 0u);
    m_increment = node.Get("Increment", 1u);
}

// Indices -----------------------------------------------------------------------

Indices::Indices(const QString& rangeText, unsigned int maxIndex, unsigned int stepSize)
    : m_stepSize(stepSize), m_maxIndex(maxIndex)
{
    // A step of 0 would divide by zero in size() and in the iterator's step check.
    RTE_CHECK_ARGUMENT(stepSize >= 1);
    m_ranges = rangesOf(parseRangeText(rangeText, 0, maxIndex, true));
}

// Start and end may come in either order; the stored range needs the smaller one first, because
// size() subtracts min from max.
Indices::Indices(const IndexRange& range)
    : m_ranges({{std::min(range.GetStart(), range.GetEnd()), std::max(range.GetStart(), range.GetEnd())}}),
      m_stepSize(range.GetIncrement()), m_maxIndex(range.GetEnd())
{
    RTE_CHECK_ARGUMENT(range.GetIncrement() >= 1);
}

Indices::iterator Indices::begin() const
{
    // The iterator constructor throws when there are no ranges, so an empty selection must go
    // straight to end().
    return m_ranges.empty() ? end() : iterator(*this, m_ranges.front().min);
}

unsigned int Indices::size() const
{
    // Each range counts from its own first index, as iteration does: 0-9 with step 4 visits 0, 4
    // and 8, and 9 / 4 + 1 = 3.
    unsigned int count = 0;
    for (const Range& range : m_ranges)
        count += (range.max - range.min) / m_stepSize + 1;
    return count;
}

IndexRange Indices::indexRange() const
{
    // With several ranges or none the result is 0, 0, 1, the same as for index 0 alone with step
    // 1.
    if (m_ranges.size() != 1)
        return IndexRange(0, 0, 1);
    return IndexRange(m_ranges.front().min, m_ranges.front().max, m_stepSize);
}

QString Indices::toString() const
{
    QStringList parts;
    for (const Range& range : m_ranges)
    {
        // Adds back the 1 that parsing subtracts. Widening first lets index 4294967295 print as
        // 4294967296 instead of wrapping to 0.
        const QString first = QString::number(static_cast<qulonglong>(range.min) + 1);
        parts.append(range.min == range.max
                         ? first
                         : first + QLatin1Char('-') + QString::number(static_cast<qulonglong>(range.max) + 1));
    }
    return parts.join(QLatin1Char(','));
}

void Indices::SerializeTo(Storage::Settings& node) const
{
    node.SetClass(QStringLiteral("Indices"));
    node.SetVersion(1);
    // The text carries neither step nor limit, so both are stored beside it; the limit is needed
    // to parse the text again.
    node.Set("RangeString", toString());
    node.Set("StepSize", m_stepSize);
    node.Set("Max", m_maxIndex);
}

void Indices::DeserializeFrom(const Storage::Settings& node)
{
    if (!node.IsClass(QStringLiteral("Indices")) || node.GetVersion() != 1)
    {
        Storage::ReportNotSupportedVersion(node);
        return;
    }
    const QString rangeText = node.Get<QString>("RangeString", QString());
    const unsigned int stepSize = node.Get("StepSize", 1u);
    const unsigned int maxIndex = node.Get("Max", 1u);
    // Checked before any member is assigned, so refused settings leave the object as it was.
    if (stepSize == 0 || maxIndex == std::numeric_limits<unsigned int>::max())
    {
        node.Report(QStringLiteral("Indices: step size 0 or maximum index 4294967295 cannot be used."));
        return;
    }
    m_stepSize = stepSize;
    m_maxIndex = maxIndex;
    try
    {
        m_ranges = rangesOf(parseRangeText(rangeText, 0, maxIndex, true));
    }
    catch (const Exception&)
    {
    }
}

// Indices::iterator -------------------------------------------------------------

Indices::iterator::iterator(const Indices& indices)
    : m_indices(&indices), m_range(std::numeric_limits<std::size_t>::max()),
      m_current(std::numeric_limits<unsigned int>::max())
{
}

// Finds the range that holds currentIndex, relying on ascending ranges, and throws when the index
// lies outside them or off the step.
Indices::iterator::iterator(const Indices& indices, unsigned int currentIndex)
    : m_indices(&indices), m_range(0), m_current(currentIndex)
{
    const std::vector<Range>& ranges = indices.m_ranges;
    if (ranges.empty())
        throw std::out_of_range("Indices::iterator: no ranges");
    if (currentIndex < ranges.front().min)
        RTE_THROW(Exception, QStringLiteral("Indices::iterator: currentIndex must be more than minimum."));
    while (ranges[m_range].max < currentIndex)
    {
        ++m_range;
        // The end test must come first, since m_range may now be one past the last range. An index
        // below the new range's start fell into a gap.
        if (m_range == ranges.size() || ranges[m_range].min > currentIndex)
            RTE_THROW(Exception, QStringLiteral("Indices::iterator: currentIndex must be in one of the ranges."));
    }
    // Steps are measured from the start of the range, not from 0: in 2-10 with step 4 the valid
    // indices are 2, 6 and 10.
    if ((currentIndex - ranges[m_range].min) % indices.m_stepSize != 0)
        RTE_THROW(Exception, QStringLiteral("Indices::iterator: currentIndex does not fit the stepSize."));
}

Indices::iterator& Indices::iterator::operator++()
{
    const std::vector<Range>& ranges = m_indices->m_ranges;
    // An end iterator has the largest possible m_range, so advancing it changes nothing.
    if (m_range >= ranges.size())
        return *this;
    // Computed in 64 bits so that a large step cannot wrap round to an index inside the range.
    const unsigned long long next = static_cast<unsigned long long>(m_current) + m_indices->m_stepSize;
    if (next <= ranges[m_range].max)
    {
        m_current = static_cast<unsigned int>(next);
    }
    else if (m_range + 1 < ranges.size())
    {
        // The step starts afresh here and any remainder is dropped: 0-4 and 10-12 with step 3 give
        // 0, 3, 10.
        ++m_range;
        m_current = ranges[m_range].min;
    }
    else
    {
        *this = iterator(*m_indices);
    }
    return *this;
}

Indices::iterator Indices::iterator::operator++(int)
{
    iterator before = *this;
    ++*this;
    return before;
}

// Range texts, flags and ranges ---------------------------------------------------

std::vector<bool> ParseRangeString(const QString& text, unsigned int min, unsigned int max, std::vector<bool>& singles,
                                   bool oneBased)
{
    const RangeText parsed = parseRangeText(text, min, max, oneBased);
    // Flags are indexed from 0 whatever min is, so position and index agree; a part like "-n" can
    // therefore set flags below min.
    std::vector<bool> flags(static_cast<std::size_t>(max) + 1, false);
    singles.assign(static_cast<std::size_t>(max) + 1, false);
    for (const Range& range : parsed.inclusions)
        std::fill(flags.begin() + range.min, flags.begin() + range.max + 1, true);
    for (const unsigned int index : parsed.singles)
        singles[index] = true;
    // Must follow the inclusions, or they would set the flag again. The mark in singles stays, so
    // readers have to test both vectors.
    for (const unsigned int index : parsed.exclusions)
        flags[index] = false;
    return flags;
}

std::vector<bool> ParseRangeString(const QString& text, unsigned int min, unsigned int max, bool oneBased)
{
    std::vector<bool> singles;
    return ParseRangeString(text, min, max, singles, oneBased);
}

// Collects selected indices into runs, with each selected single as its own range. For flags
// 1,1,1,0,1 and a single at 1 the result is 0-0, 1-1, 2-2, 4-4.
std::vector<Range> ConvertBoolVectorToRangeVector(const std::vector<bool>& flags, unsigned int first, unsigned int last,
                                                  const std::vector<bool>& singles)
{
    std::vector<Range> ranges;
    if (first > last)
        return ranges;
    RTE_CHECK_ARGUMENT(last < flags.size() && last < singles.size());
    // The start of the run of selected indices being collected, while inRun.
    bool inRun = false;
    unsigned int runStart = 0;
    // The 64-bit counter lets the loop end even when last is 4294967295.
    for (unsigned long long position = first; position <= last; ++position)
    {
        const auto a = static_cast<unsigned int>(position);
        if (flags[a] && singles[a])
        {
            // A single closes the run before it. An open run began at an earlier index, so a - 1
            // cannot wrap.
            if (inRun)
                ranges.push_back({runStart, a - 1});
            ranges.push_back({a, a});
            inRun = false;
        }
        else if (flags[a])
        {
            if (!inRun)
            {
                runStart = a;
                inRun = true;
            }
            // No later index will close a run that reaches last, so it is closed here.
            if (a == last)
                ranges.push_back({runStart, last});
        }
        else if (inRun)
        {
            ranges.push_back({runStart, a - 1});
            inRun = false;
        }
    }
    return ranges;
}

std::vector<Range> ConvertBoolVectorToRangeVector(const std::vector<bool>& flags, unsigned int first, unsigned int last)
{
    // With no singles marked, neighbouring selected indices always join into one range.
    return ConvertBoolVectorToRangeVector(flags, first, last, std::vector<bool>(flags.size(), false));
}
} // namespace RTE
