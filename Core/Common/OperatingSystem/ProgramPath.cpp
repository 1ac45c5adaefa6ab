#include "Core/Common/OperatingSystem/ProgramPath.h"

#include "Core/Common/Exception.h"
#include "Core/Common/FileNameOps.h"

#include <unistd.h>

namespace RTE::FileSystem
{
QString GetProgramPath()
{
    constexpr std::size_t capacity = 1024;
    char buffer[capacity];
    // readlink does not terminate the text, and an answer that fills the buffer may have
    // been cut: only a shorter answer is the whole path.
    const ssize_t length = ::readlink("/proc/self/exe", buffer, capacity);
    if (length <= 0 || static_cast<std::size_t>(length) >= capacity)
        RTE_THROW(RTE::Exception, QStringLiteral("RTE::OperatingSystem::GetProgramPath not successful"));
    return ExtractPathName(QString::fromUtf8(buffer, length));
}
} // namespace RTE::FileSystem
