#pragma once

// Stream output of Qt's size, point and rectangle types, for diagnostics. Numbers
// use the stream's current number formatting.

#include "Core/Common/WexbaseExport.h"

#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QSize>

#include <ostream>

//! "QSize(w, h)".
WEXBASE_EXPORT std::ostream& operator<<(std::ostream& stream, const QSize& size);
//! "QPoint(x, y)".
WEXBASE_EXPORT std::ostream& operator<<(std::ostream& stream, const QPoint& point);
//! "QPointF(x, y)".
WEXBASE_EXPORT std::ostream& operator<<(std::ostream& stream, const QPointF& point);
//! "QRect(QPoint(left, top), QPoint(right, bottom))" with Qt's inclusive bottom-right corner.
WEXBASE_EXPORT std::ostream& operator<<(std::ostream& stream, const QRect& rect);
//! "QRectF(QPointF(x, y), QPointF(x + width, y + height))".
WEXBASE_EXPORT std::ostream& operator<<(std::ostream& stream, const QRectF& rect);
