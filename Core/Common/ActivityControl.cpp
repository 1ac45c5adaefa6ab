/*
 * Sets an atomic flag before emitting canceled(), so directly connected slots can already see
 * isCanceled() return true; the flag stays set until reset().
 */
#include "Core/Common/ActivityControl.h"

namespace RTE
{
I_ActivityControl::~I_ActivityControl() = default;

ActivityControl::ActivityControl() = default;
ActivityControl::~ActivityControl() = default;

void ActivityControl::cancel()
{
    m_canceled.exchange(true);
    emit canceled();
}

bool ActivityControl::isCanceled() const
{
    return m_canceled.load();
}

void ActivityControl::reset()
{
    m_canceled.exchange(false);
}

DummyActivityControl::~DummyActivityControl() = default;
} // namespace RTE
