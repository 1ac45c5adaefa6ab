#pragma once

// The set types that hold images in the image-set sense.

#include "Core/Common/WexbaseExport.h"

#include <QList>
#include <QString>

namespace SetApi
{
//! "SET_TYPE_ID_IMAGE" and "SET_TYPE_ID_RECORDING", in this order.
WEXBASE_EXPORT const QList<QString>& getImageLikeSetTypes();
//! Whether the identifier is one of them (exact text).
WEXBASE_EXPORT bool isImageLikeSetType(const QString& identifier);
} // namespace SetApi
