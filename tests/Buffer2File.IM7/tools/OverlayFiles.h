#pragma once

#include <QString>

namespace Im7Tool
{
//! im7tool overlay DIR: writes DIR/overlay.im7, a buffer whose global and frame attributes
//! hold "Overlay" records built from random values, and DIR/manifest.json with the
//! arguments of every record under the name of its attribute in the file ("Overlay" for
//! the buffer, "Overlay<f>" for frame f).
int writeOverlayFile(const QString& folder);
} // namespace Im7Tool
