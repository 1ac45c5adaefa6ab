#pragma once

// Reductions of vector data with several choices per grid point to one choice: at every
// point the vector of its current choice survives and the other candidates are dropped.
// The reduced fields have active choice 0 everywhere, so processing flags of a
// multi-choice source are not carried over; a one-choice source is copied whole.

#include "Core/Common/WexbaseExport.h"
#include "Core/DataObjects/VectorBuffer.h"
#include "Core/DataObjects/VectorField.h"
#include "Core/DataObjects/VectorFieldData.h"
#include "Core/DataObjects/VectorVolume.h"

namespace DataObjects
{
//! A one-choice field: a copy of a one-choice field; otherwise the current vector of every
//! point that is enabled and valid in the mask, (0, 0, 0) for enabled points invalid in
//! the mask, disabled points disabled; mask, scales, attributes and scalar fields copied.
WEXBASE_EXPORT VectorField CreateSimpleVectorField(const VectorField& field);
//! A one-choice field: all values of a one-choice field (processing flags included);
//! otherwise the current vector of every enabled point whatever the mask says, disabled
//! points disabled; mask, scales, attributes and scalar fields copied.
WEXBASE_EXPORT VectorField createSingleChoiceFromMultiChoice(const VectorField& field);
//! The owning components of the current vectors: choice 0 of a one-choice field, else
//! the current vector of every enabled point and (0, 0, 0) at disabled points.
WEXBASE_EXPORT VectorFieldData createSingleChoiceDataFromMultiChoice(const VectorField& field);

//! A one-choice volume of the same shape, grid, scales and attributes, plane by plane as
//! the field form above, masks and scalar fields copied; a copy of a one-choice volume.
WEXBASE_EXPORT VectorVolume createSingleChoiceFromMultiChoice(const VectorVolume& volume);
//! A one-choice volume is taken over (and left empty); any other is reduced as above and
//! stays unchanged.
WEXBASE_EXPORT VectorVolume createSingleChoiceFromMultiChoice(VectorVolume&& volume);

//! Every frame reduced (a one-choice frame copied) into a new buffer with a copy of the
//! global attributes; the buffer's consistency checks apply.
WEXBASE_EXPORT VectorBuffer createSingleChoiceFromMultiChoice(const VectorBuffer& buffer);
//! A buffer without frames or of one-choice frames only is taken over; any other is
//! reduced as above and stays unchanged.
WEXBASE_EXPORT VectorBuffer createSingleChoiceFromMultiChoice(VectorBuffer&& buffer);
} // namespace DataObjects
