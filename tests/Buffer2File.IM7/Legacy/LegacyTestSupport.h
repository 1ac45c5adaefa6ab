#pragma once

// Legacy IMG/IMX/VEC files built byte by byte at the header's offsets, independent of
// the library's own header code, and reading them back through ImportBuffer.

#include "Buffer2File.IM7/Container/DamagedFile.h"
#include "Buffer2File.IM7/IM7TestSupport.h"

#include "Core/Common/Exception.h"

#include <QFileInfo>

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <utility>

namespace LegacyTest
{
using namespace IM7Test;

//! A legacy file: the 256-byte header, then the bytes behind it.
struct LegacyBytes
{
    Bytes header = Bytes(256, 0);
    Bytes body;

    LegacyBytes& u16(std::size_t at, std::uint16_t value)
    {
        putU16(header, at, value);
        return *this;
    }
    LegacyBytes& u32(std::size_t at, std::uint32_t value)
    {
        putU32(header, at, value);
        return *this;
    }
    LegacyBytes& text(std::size_t at, const std::string& value)
    {
        std::memcpy(header.data() + at, value.data(), value.size());
        return *this;
    }
    LegacyBytes& type(std::int16_t value) { return u16(0, std::uint16_t(value)); }
    LegacyBytes& rows(std::int16_t value) { return u16(10, std::uint16_t(value)); }
    LegacyBytes& columns(std::int16_t value) { return u16(12, std::uint16_t(value)); }
    LegacyBytes& format(std::int16_t value) { return u16(14, std::uint16_t(value)); }
    LegacyBytes& planeRows(std::int16_t value) { return u16(16, std::uint16_t(value)); }
    LegacyBytes& frames(std::int16_t value) { return u16(18, std::uint16_t(value)); }
    LegacyBytes& grid(std::int16_t value) { return u16(20, std::uint16_t(value)); }
    LegacyBytes& version(std::uint8_t value)
    {
        header[33] = value;
        return *this;
    }
    LegacyBytes& rowsLong(std::uint32_t value) { return u32(228, value); }
    LegacyBytes& columnsLong(std::uint32_t value) { return u32(232, value); }
    LegacyBytes& planes(std::uint32_t value) { return u32(236, value); }
    LegacyBytes& extraPlanes(std::int16_t value) { return u16(240, std::uint16_t(value)); }

    //! `count` little-endian words i * step + start.
    LegacyBytes& words(std::size_t count, std::uint16_t start = 1, std::uint16_t step = 3)
    {
        for (std::size_t i = 0; i < count; ++i)
        {
            body.resize(body.size() + 2);
            putU16(body, body.size() - 2, static_cast<std::uint16_t>(start + i * step));
        }
        return *this;
    }

    Bytes bytes() const
    {
        Bytes all = header;
        all.insert(all.end(), body.begin(), body.end());
        return all;
    }
};

//! Reads the bytes as a file of the extension.
inline BufferPtr importAs(const Bytes& bytes, const QString& extension)
{
    return importBytes(bytes, false, QStringLiteral("legacy.") + extension);
}

//! The RTE message of reading the bytes as a file of the extension, or nothing.
inline std::optional<QString> importFailureAs(const Bytes& bytes, const QString& extension)
{
    return importFailure(bytes, QStringLiteral("legacy.") + extension);
}

//! What a damaged file reports: its message, the file it names and the whole text.
struct Damage
{
    QString message;
    QString fileName;
    QString text;
};

//! The damaged-file exception of reading the bytes as a file of the extension, together
//! with the path of that file; nothing when the read succeeds or fails otherwise.
inline std::pair<std::optional<Damage>, QString> damageAs(const Bytes& bytes, const QString& extension)
{
    const QString path = tempPath(QStringLiteral("legacy.") + extension);
    writeFile(path, bytes);
    const QString canonical = QFileInfo(path).canonicalFilePath();
    try
    {
        BufferPtr(BufferApi::ImportBuffer(path, {}));
    }
    catch (const IM7Container::DamagedFile& e)
    {
        return {Damage{e.message(), e.fileName(), QString::fromLatin1(e.what())}, canonical};
    }
    catch (const RTE::Exception&)
    {
    }
    return {std::nullopt, canonical};
}

//! Writes the buffer with ExportBuffer under the file name and returns the file's bytes.
inline Bytes exportAs(const BufferApi::I_Buffer* buffer, const QString& name, BufferApi::FileParameters parameters = {})
{
    const QString path = tempPath(name);
    BufferApi::ExportBuffer(buffer, path, std::move(parameters));
    return readFile(path);
}
} // namespace LegacyTest
