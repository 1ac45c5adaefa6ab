#pragma once

// The logger of the set layer: exceptions that set operations catch and do not pass on
// (a failed rescan of a set folder, for example) are handed to it under the name "Set".

#include "Core/Common/WexbaseExport.h"

#include <QString>

#include <exception>
#include <functional>

namespace SetApi
{
class WEXBASE_EXPORT SetLogger
{
public:
    using Handler = std::function<void(const QString& loggerName, const QString& entry)>;

    static SetLogger& instance();

    QString name() const { return QStringLiteral("Set"); }
    //! Installs the function that receives every entry; an empty function drops them.
    //! It has no output unless a host installs one.
    void setHandler(Handler handler);
    void write(const QString& entry) const;

private:
    SetLogger() = default;
    Handler m_handler;
};

//! Hands the text of a caught exception to the set layer's logger. Never throws.
WEXBASE_EXPORT void logCaughtException(const std::exception& error) noexcept;
} // namespace SetApi
