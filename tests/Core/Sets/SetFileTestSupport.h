#pragma once

#include "Core/Sets/C_DataSetParameter.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <csignal>
#include <string>
#include <sys/resource.h>

namespace SetTest
{
inline QByteArray readBytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("<unreadable>");
    return file.readAll();
}

inline bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

//! Limits the size of the files this process writes (the writes beyond it fail), for as
//! long as it lives.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes) : m_oldHandler(std::signal(SIGXFSZ, SIG_IGN))
    {
        getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit limit = m_old;
        limit.rlim_cur = bytes;
        m_active = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    bool active() const { return m_active; }

private:
    rlimit m_old{};
    void (*m_oldHandler)(int);
    bool m_active = false;
};

//! A parameter as "int:7", "double:2.5", "text:abc" or "missing", for readable comparisons.
inline std::string describe(const SetApi::C_DataSetParameter& parameters, const std::string& name)
{
    if (!parameters.Has(name))
        return "missing";
    if (parameters.IsString(name))
    {
        QString value;
        parameters.GetValue(name, value);
        return "text:" + value.toStdString();
    }
    if (parameters.IsDouble(name))
    {
        double value = 0;
        parameters.GetValue(name, value);
        return "double:" + QString::number(value, 'g', 17).toStdString();
    }
    int value = 0;
    parameters.GetValue(name, value);
    return "int:" + std::to_string(value);
}
} // namespace SetTest
