/*
 * Clamps progress to percent and passes it on: ActivityFeedback emits it as a signal, while
 * SubActivityFeedback rescales it and calls its parent directly, emitting nothing itself.
 * Sub-feedbacks can therefore be nested, each scaling into the range of the one above. The parent
 * is held by reference and must outlive them.
 */
#include "Core/Common/ActivityFeedback.h"

#include "Core/Common/Exception.h"

#include <algorithm>
#include <cmath>

namespace RTE
{
namespace
{
double clampPercent(double value)
{
    return std::clamp(value, 0.0, 100.0);
}

// Written as a text stream writes a double: six significant digits, no trailing zeros.
QString streamText(double value)
{
    return QString::number(value, 'g', 6);
}

void verifyRange(double clampedStart, double clampedEnd, double start, double end)
{
    // Equal bounds pass: 120 and 150 both clamp to 100, giving a stage that reports 100
    // throughout.
    const bool valid = !std::isnan(clampedStart) && !std::isnan(clampedEnd) && clampedEnd >= clampedStart;
    RTE_VERIFY(valid, QStringLiteral("parentProgressMinValue '%1' is greater than parentProgressMaxValue '%2'")
                          .arg(streamText(start), streamText(end)));
}
} // namespace

I_ActivityFeedback::~I_ActivityFeedback() = default;

ActivityFeedback::~ActivityFeedback() = default;

void ActivityFeedback::reportProgress(double progress)
{
    emit progressReported(clampPercent(progress));
}

void ActivityFeedback::reportMessage(const QString& message)
{
    emit messageReported(message);
}

SubActivityFeedback::SubActivityFeedback(I_ActivityFeedback& parent, double start, double end) : m_parent(parent)
{
    SetProgressRange(start, end);
}

SubActivityFeedback::~SubActivityFeedback() = default;

void SubActivityFeedback::SetProgressRange(double start, double end)
{
    m_start = clampPercent(start);
    m_end = clampPercent(end);
    verifyRange(m_start, m_end, start, end);
}

void SubActivityFeedback::reportProgress(double progress)
{
    // With a range of 20 to 60, a report of 50 becomes 50 * 0.4 + 20 = 40.
    m_parent.reportProgress(clampPercent(progress) * ((m_end - m_start) / 100.0) + m_start);
}

void SubActivityFeedback::reportMessage(const QString& message)
{
    m_parent.reportMessage(message);
}
} // namespace RTE
