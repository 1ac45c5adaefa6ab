#pragma once

// Settings forms of Qt value types. Each SerializeTo writes a class name (and
// for some a version) and one child per component; each DeserializeFrom always
// assigns the value: a node of another class, or of an unsupported version
// (which is reported), gives the type's empty value, a missing key a zero part.
// Found by argument-dependent lookup, so Settings::Set, Get and Read take these
// types once this header is included.

#include "Core/Common/Settings.h"
#include "Core/Common/WexbaseExport.h"

#include <QByteArray>
#include <QChar>
#include <QDateTime>
#include <QFileInfo>
#include <QLine>
#include <QLineF>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <QUuid>
#include <QVariant>

namespace Storage
{
WEXBASE_EXPORT Settings& SerializeTo(Settings& node, const QSize& value);
WEXBASE_EXPORT void DeserializeFrom(const Settings& node, QSize& value);
WEXBASE_EXPORT Settings& SerializeTo(Settings& node, const QSizeF& value);
WEXBASE_EXPORT void DeserializeFrom(const Settings& node, QSizeF& value);
WEXBASE_EXPORT Settings& SerializeTo(Settings& node, const QPoint& value);
WEXBASE_EXPORT void DeserializeFrom(const Settings& node, QPoint& value);
WEXBASE_EXPORT Settings& SerializeTo(Settings& node, const QPointF& value);
WEXBASE_EXPORT void DeserializeFrom(const Settings& node, QPointF& value);
WEXBASE_EXPORT Settings& SerializeTo(Settings& node, const QRect& value);
WEXBASE_EXPORT void DeserializeFrom(const Settings& node, QRect& value);
WEXBASE_EXPORT Settings& SerializeTo(Settings& node, const QRectF& value);
WEXBASE_EXPORT void DeserializeFrom(const Settings& node, QRectF& value);
WEXBASE_EXPORT Settings& SerializeTo(Settings& node, const QLine& value);
WEXBASE_EXPORT void DeserializeFrom(const Settings& node, QLine& value);
WEXBASE_EXPORT Settings& SerializeTo(Settings& node, const QLineF& value);
WEXBASE_EXPORT void DeserializeFrom(const Settings& node, QLineF& value);
//! The object form of a text (class "qstring"); Settings::Set stores a text as a plain leaf.
WEXBASE_EXPORT Settings& SerializeTo(Settings& node, const QString& value);
WEXBASE_EXPORT void DeserializeFrom(const Settings& node, QString& value);
WEXBASE_EXPORT Settings& SerializeTo(Settings& node, const QChar& value);
WEXBASE_EXPORT void DeserializeFrom(const Settings& node, QChar& value);
WEXBASE_EXPORT Settings& SerializeTo(Settings& node, const QFileInfo& value);
WEXBASE_EXPORT void DeserializeFrom(const Settings& node, QFileInfo& value);
WEXBASE_EXPORT Settings& SerializeTo(Settings& node, const QByteArray& value);
WEXBASE_EXPORT void DeserializeFrom(const Settings& node, QByteArray& value);
WEXBASE_EXPORT Settings& SerializeTo(Settings& node, const QUuid& value);
WEXBASE_EXPORT void DeserializeFrom(const Settings& node, QUuid& value);
WEXBASE_EXPORT Settings& SerializeTo(Settings& node, const QVariant& value);
WEXBASE_EXPORT void DeserializeFrom(const Settings& node, QVariant& value);
WEXBASE_EXPORT Settings& SerializeTo(Settings& node, const QDateTime& value);
WEXBASE_EXPORT void DeserializeFrom(const Settings& node, QDateTime& value);
} // namespace Storage
