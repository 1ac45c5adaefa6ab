/*
 * Saves a variable's value on construction and puts it back on destruction, so nested overrides of
 * one variable must end in reverse order.
 */
#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <optional>

namespace TestSupport
{
//! Sets or unsets an environment variable for the lifetime of the object.
class EnvironmentOverride
{
public:
    EnvironmentOverride(const char* name, std::optional<QByteArray> value) : m_name(name)
    {
        // An unset variable leaves m_previous without a value, which tells it from one set to
        // empty.
        if (qEnvironmentVariableIsSet(name))
            m_previous = qgetenv(name);
        if (value)
            qputenv(name, *value);
        else
            qunsetenv(name);
    }
    ~EnvironmentOverride()
    {
        if (m_previous)
            qputenv(m_name, *m_previous);
        else
            qunsetenv(m_name);
    }
    EnvironmentOverride(const EnvironmentOverride&) = delete;
    EnvironmentOverride& operator=(const EnvironmentOverride&) = delete;

private:
    // Not a copy: the name must outlive the object.
    const char* m_name;
    std::optional<QByteArray> m_previous;
};
} // namespace TestSupport
