#pragma once

#include "Core/DataObjects/AreaShapeBase.h"
#include "Core/DataObjects/Attributes.h"

#include "Core/Common/WexbaseExport.h"

namespace DataObjects
{
//! Appends the record of a closed shape to the attribute "Overlay", with the default
//! name: a polygon as a polygon record closed by its first point again (when it has at
//! least two points), an ellipse as an ellipse record (radii and angle in single
//! precision), a rectangle as a rectangle record of its two stored corners. The colours
//! and the width are written as signed 32-bit numbers.
//!
//! A polygon, ellipse or rectangle type id on a shape of another class throws
//! RTE::VerificationFailed; any other shape RTE::Exception "Shape type not supported".
//! A failed call leaves "Overlay" as it was.
WEXBASE_EXPORT void AddShapeToOverlayAttribute(Attributes& attributes, const AreaShapeBase& shape,
                                               unsigned int penColor, unsigned int lineWidth, int fillColor);
} // namespace DataObjects
