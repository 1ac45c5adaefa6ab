#include "Core/Common/OperatingSystem/StreamPath.h"

#include <QFile>

#include <string>

#include <unistd.h>

namespace RTE::FileSystem
{
QString PathOfStream(FILE* stream)
{
    const int descriptor = stream != nullptr ? ::fileno(stream) : -1;
    if (descriptor < 0)
        return QString();
    const std::string link = "/proc/self/fd/" + std::to_string(descriptor);
    char target[4096];
    const ssize_t length = ::readlink(link.c_str(), target, sizeof target);
    // An answer that fills the buffer may have been cut; pipes and sockets have no path.
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof target || target[0] != '/')
        return QString();
    return QFile::decodeName(QByteArray(target, length));
}
} // namespace RTE::FileSystem
