/*
 * Holds the image and sub-set ranges of a run; setting a range also clears its full flag.
 */
#include "Core/Common/ProcessingRange.h"

namespace Processing
{
ProcessingRange::ProcessingRange() = default;

// The sub-set range keeps its default 0, 0, 0 and stays flagged full, so read the flag before the
// range.
ProcessingRange::ProcessingRange(unsigned int start, unsigned int end, unsigned int increment)
    : m_fullImageRange(false), m_imageRange(start, end, increment)
{
}

ProcessingRange::ProcessingRange(const RTE::IndexRange& imageRange, const RTE::IndexRange& subSetRange,
                                 const E_MultiSetProcessingDirection& direction)
    : m_fullSetRange(false), m_fullImageRange(false), m_subSetRange(subSetRange), m_imageRange(imageRange),
      m_processingDirection(direction)
{
}

ProcessingRange::~ProcessingRange() = default;

void ProcessingRange::SetImageRange(const RTE::IndexRange& range)
{
    m_imageRange = range;
    m_fullImageRange = false;
}

void ProcessingRange::SetSubSetRange(const RTE::IndexRange& range)
{
    m_subSetRange = range;
    m_fullSetRange = false;
}

// Stored ranges count even under a full flag: two objects with both flags set differ if one still
// holds an earlier range.
bool ProcessingRange::operator==(const ProcessingRange& other) const
{
    return m_subSetRange == other.m_subSetRange && m_imageRange == other.m_imageRange &&
           m_processingDirection == other.m_processingDirection && m_fullImageRange == other.m_fullImageRange &&
           m_fullSetRange == other.m_fullSetRange;
}
} // namespace Processing
