#pragma once

#include "Core/Common/WexbaseExport.h"

#include <QString>
#include <QVariant>

namespace Common
{
//! Preferences that a host application provides to the code it embeds. This
//! library declares the interface only; hosts implement it.
class WEXBASE_EXPORT I_CustomPreferences
{
public:
    virtual ~I_CustomPreferences();

    virtual bool contains(const QString& key) const = 0;
    virtual QVariant value(const QString& key, const QVariant& defaultValue) const = 0;
    virtual void setValue(const QString& key, const QVariant& value) = 0;
    virtual void remove(const QString& key) = 0;
    virtual bool boolValue(const QString& key, bool defaultValue) const = 0;
    virtual int intValue(const QString& key, int defaultValue) const = 0;
    virtual double doubleValue(const QString& key, double defaultValue) const = 0;
    virtual QString stringValue(const QString& key, const QString& defaultValue) const = 0;
    virtual QStringList keys() const = 0;
    virtual void save() = 0;
};
} // namespace Common
