#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>

namespace TestSupport
{
namespace
{
//! The root of the test process that started this one, for the processes it starts.
constexpr const char* RootVariable = "WEX_TEST_ROOT";

// Every folder handed out lives below one root that is removed when the process ends. A test
// binary that a test runs again (the child of a death test, which ends by a crash or an
// exit that removes nothing) makes its root inside the root of the process that started
// it, which removes it with its own even where the child could not.
QTemporaryDir& root()
{
    static QTemporaryDir dir = [] {
        const QString parent = qEnvironmentVariable(RootVariable);
        if (!parent.isEmpty() && QFileInfo(parent).isDir())
        {
            QTemporaryDir inside(parent + QStringLiteral("/child-XXXXXX"));
            if (inside.isValid())
                return inside;
        }
        return QTemporaryDir(QDir::tempPath() + QStringLiteral("/wex-test-XXXXXX"));
    }();
    static const bool announced = qputenv(RootVariable, QFile::encodeName(dir.path()));
    (void)announced;
    return dir;
}
} // namespace

QString homeFolder()
{
    static const QString home = [] {
        const QString path = root().path() + QStringLiteral("/home");
        QDir().mkpath(path);
        return path;
    }();
    return home;
}

QString makeTempFolder()
{
    static int counter = 0;
    const QString path = root().path() + QStringLiteral("/t%1").arg(++counter);
    QDir().mkpath(path);
    return path;
}

std::vector<std::uint8_t> fromHex(const std::string& hex)
{
    std::vector<std::uint8_t> bytes;
    std::string digits;
    for (char c : hex)
        if (c != ' ' && c != '\n' && c != '\t')
            digits.push_back(c);
    if (digits.size() % 2 != 0)
        throw std::invalid_argument("odd number of hex digits");
    for (std::size_t i = 0; i < digits.size(); i += 2)
        bytes.push_back(static_cast<std::uint8_t>(std::stoul(digits.substr(i, 2), nullptr, 16)));
    return bytes;
}

std::string toHex(const std::uint8_t* data, std::size_t size)
{
    std::string text;
    char buffer[4];
    for (std::size_t i = 0; i < size; ++i)
    {
        std::snprintf(buffer, sizeof buffer, "%02X", data[i]);
        if (i)
            text.push_back(' ');
        text += buffer;
    }
    return text;
}
} // namespace TestSupport
