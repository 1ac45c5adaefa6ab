/*
 * Gives GoogleTest a readable text for a parameter value in failed assertions: type number,
 * validity and the entries, as in "type 2 valid [2.5]".
 */
#pragma once

// Readable assertion messages for typed parameter values.

#include "Core/Sets/ParameterValue.h"

#include <QStringList>

#include <ostream>

namespace SetApi
{
// GoogleTest finds this function by argument-dependent lookup, so it must stay in the namespace of
// ParameterValue.
inline void PrintTo(const ParameterValue& value, std::ostream* out)
{
    QStringList parts;
    switch (value.GetType())
    {
    case ParameterValue::IntValue:
        parts.append(QString::number(value.GetInt()));
        break;
    case ParameterValue::DoubleValue:
        // 17 digits tell any two different doubles apart, so a failed comparison never prints the
        // same number twice.
        parts.append(QString::number(value.GetDouble(), 'g', 17));
        break;
    case ParameterValue::StringValue:
        // The quotes make empty texts and outer spaces visible.
        parts.append(u'"' + value.GetString() + u'"');
        break;
    case ParameterValue::IntListValue:
        for (int v : value.GetIntVector())
            parts.append(QString::number(v));
        break;
    case ParameterValue::DoubleListValue:
        for (double v : value.GetDoubleVector())
            parts.append(QString::number(v, 'g', 17));
        break;
    case ParameterValue::StringListValue:
        for (const QString& v : value.GetStringList())
            parts.append(u'"' + v + u'"');
        break;
    // An invalid value has no entries and prints empty brackets.
    default:
        break;
    }
    *out << "type " << value.GetType() << (value.IsValid() ? " valid" : " invalid") << " ["
         << parts.join(QStringLiteral(" | ")).toStdString() << "]";
}
} // namespace SetApi
