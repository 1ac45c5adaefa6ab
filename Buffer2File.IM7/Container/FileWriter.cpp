#include "Buffer2File.IM7/Container/FileWriter.h"

#include "Core/Common/Exception.h"
#include "Core/Common/FileSystem.h"

namespace IM7Container
{
std::uint64_t FileWriter::position() const
{
    return RTE::FileSystem::GetPosition(m_file);
}

void FileWriter::seek(std::uint64_t position)
{
    RTE::FileSystem::SetPosition(m_file, position);
}

void FileWriter::write(const void* data, std::uint64_t size, const char* message)
{
    if (size != 0 && std::fwrite(data, 1, static_cast<std::size_t>(size), m_file) != size)
        RTE_THROW(RTE::Exception, QString::fromLatin1(message));
}
} // namespace IM7Container
