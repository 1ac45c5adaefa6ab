#pragma once

// C++ helpers of the set module: the cross-cast to the multi-set interface, the buffer
// loaded from a set handed over as a raw pointer, and the process's Qt application object.

#include "Core/Buffer/Buffer.h"
#include "Core/Sets/C_SetFactory.h"
#include "Core/Sets/I_MultiSet.h"
#include "Core/Sets/I_Set.h"
#include "Utils/QCoreApplicationForBoostTest.h"

#include <QCoreApplication>

#include <memory>

namespace Ondrek
{
//! The multi-set interface of a set, or null for a single set.
inline SetApi::I_MultiSet* asMultiSet(const std::shared_ptr<SetApi::I_Set>& set)
{
    return dynamic_cast<SetApi::I_MultiSet*>(set.get());
}

//! LoadBuffer's buffer, owned by the caller.
inline BufferApi::I_Buffer* loadBuffer(const SetApi::I_Set& set, unsigned int index)
{
    return set.LoadBuffer(index).release();
}

//! The Qt application object for a process that has none; null when the process already
//! has one (a Qt program on the same Qt), which is then used as it is: Qt allows one.
inline Hn::QCoreApplicationForBoostTest* makeApplicationIfMissing()
{
    if (QCoreApplication::instance())
        return nullptr;
    return new Hn::QCoreApplicationForBoostTest();
}

//! The pack type of the set's later stored word data, then of its float data.
inline void setPackTypes(SetApi::I_Set& set, int packType)
{
    set.SetPackTypeWord(static_cast<BufferApi::BufferPackType_t>(packType));
    set.SetPackTypeFloat(static_cast<BufferApi::BufferPackType_t>(packType));
}

inline bool hasApplication()
{
    return QCoreApplication::instance() != nullptr;
}
} // namespace Ondrek
