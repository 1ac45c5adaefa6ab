#pragma once

// Which part of a multi set a processing run covers: a range of sub-sets, a range of
// images within each sub-set, whether each is the full range, and the direction of
// the walk through the sets.

#include "Core/Common/IndexRange.h"
#include "Core/Common/WexbaseExport.h"

#include <cstdint>

namespace Processing
{
enum E_MultiSetProcessingDirection : std::int32_t
{
    Horizontal = 0,
    Vertical = 1
};

class WEXBASE_EXPORT ProcessingRange
{
public:
    //! Both ranges empty (0, 0, 0), both full, horizontal.
    ProcessingRange();
    //! Images start..end by increment; all sub-sets; horizontal.
    ProcessingRange(unsigned int start, unsigned int end, unsigned int increment);
    //! Both ranges given (images first); neither is full.
    ProcessingRange(const RTE::IndexRange& imageRange, const RTE::IndexRange& subSetRange,
                    const E_MultiSetProcessingDirection& direction);
    virtual ~ProcessingRange();

    RTE::IndexRange GetImageRange() const { return m_imageRange; }
    RTE::IndexRange GetSubSetRange() const { return m_subSetRange; }
    //! Stores the range; the image range is then no longer full.
    void SetImageRange(const RTE::IndexRange& range);
    //! Stores the range; the sub-set range is then no longer full.
    void SetSubSetRange(const RTE::IndexRange& range);
    bool IsFullImageRange() const { return m_fullImageRange; }
    bool IsFullSetRange() const { return m_fullSetRange; }
    //! The range itself stays as it is.
    void SetFullImageRange(bool full) { m_fullImageRange = full; }
    void SetFullSetRange(bool full) { m_fullSetRange = full; }
    E_MultiSetProcessingDirection GetProcessingDirection() const { return m_processingDirection; }
    void SetProcessingDirection(E_MultiSetProcessingDirection direction) { m_processingDirection = direction; }

    //! Equal ranges, directions and full flags.
    bool operator==(const ProcessingRange& other) const;
    bool operator!=(const ProcessingRange& other) const { return !(*this == other); }

private:
    bool m_fullSetRange = true;
    bool m_fullImageRange = true;
    RTE::IndexRange m_subSetRange{0, 0, 0};
    RTE::IndexRange m_imageRange{0, 0, 0};
    E_MultiSetProcessingDirection m_processingDirection = Horizontal;
};
} // namespace Processing
