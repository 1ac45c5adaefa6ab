#pragma once

// Import of Tecplot ASCII particle files (two fixed column layouts) into particle-field sets.

#include "Core/Common/WexbaseExport.h"

#include <QString>

namespace SetApi
{
//! Imports tecplotFile into a new particle-field set at setPath. Lines whose time step
//! exceeds lastTimeStep end the import (0: no limit). verbose prints progress lines to
//! standard output.
WEXBASE_EXPORT void ImportParticleFieldSetFromTecplotFile(const QString& tecplotFile, const QString& setPath,
                                                          unsigned int lastTimeStep, bool verbose);
//! The unit inside the first "[...]" of a variable name; empty without "[".
WEXBASE_EXPORT QString VariableGetUnit(QString name);
//! A variable name before its first "[", blanks included.
WEXBASE_EXPORT QString VariableGetDescription(QString name);
} // namespace SetApi
