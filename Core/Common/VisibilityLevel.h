#pragma once

// The process-wide visibility level: which attributes and diagnostic texts are shown
// to the person at the machine. Nothing stores it; every process starts at the
// customer level.

#include "Core/Common/WexbaseExport.h"

#include <QObject>

namespace Service
{
enum VisibilityLevel : qint32
{
    CustomerLevel = 0,
    ServiceLevel = 1,
    DeveloperLevel = 2
};

//! Announces changes of the visibility level. One instance per process, created on
//! first use.
class WEXBASE_EXPORT ServiceLevelChangedSender : public QObject
{
    Q_OBJECT

public:
    static ServiceLevelChangedSender& getInstance();

    void emitVisibilityChanged();

signals:
    void visibilityChanged();

private:
    ServiceLevelChangedSender() = default;
};

//! Makes the level the active one and emits visibilityChanged(), also when the
//! level stays the same.
WEXBASE_EXPORT void SetVisibilityLevel(VisibilityLevel level);
WEXBASE_EXPORT VisibilityLevel GetVisibilityLevel();
//! Whether what is meant for the given level is shown at the active level: the
//! customer level always, the service level at service and developer level, the
//! developer level only there; any other value never.
WEXBASE_EXPORT bool IsVisibilityLevel(VisibilityLevel level);
WEXBASE_EXPORT bool IsDeveloperLevel();
} // namespace Service
