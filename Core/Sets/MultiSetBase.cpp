/*
 * Forwards the wide-index accessors to their narrower counterparts and derives free titles and
 * scan information from the set itself, keeping no state of its own.
 */
#include "Core/Sets/MultiSetBase.h"

#include "Core/Sets/DeviceDataScanInfo.h"
#include "Core/Sets/SetIndexLimit.h"

namespace SetApi
{
MultiSetBase::~MultiSetBase() = default;

QString MultiSetBase::getSubSetName(unsigned long index) const
{
    return GetSubSetName(narrowSetIndex(index, "Sub-set index"));
}

std::shared_ptr<I_Set> MultiSetBase::getSubSetAt(unsigned long index) const
{
    return GetSubSetAt(narrowSetIndex(index, "Sub-set index"));
}

// Nothing is reserved: a second call before a sub set takes the title returns the same one.
QString MultiSetBase::CreateUniqueSubSetTitle(const QString& title) const
{
    if (!Contains(title))
        return title;
    for (unsigned long n = 1;; ++n)
    {
        // Width 2 is a minimum, zero-filled: n = 7 gives _07, n = 100 gives _100.
        const QString candidate = QStringLiteral("%1_%2").arg(title).arg(n, 2, 10, QLatin1Char('0'));
        if (!Contains(candidate))
            return candidate;
    }
}

std::unique_ptr<I_ScanInfo> MultiSetBase::GetScanInfo() const
{
    return std::make_unique<DeviceDataScanInfo>(*this);
}
} // namespace SetApi
