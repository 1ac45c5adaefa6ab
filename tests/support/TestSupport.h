#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <string>
#include <vector>

namespace TestSupport
{
//! The fresh temporary folder that HOME points at for this test process.
QString homeFolder();

//! A fresh, empty temporary folder below the process's temporary root; removed at exit.
QString makeTempFolder();

//! Bytes from a text of hexadecimal pairs, blanks ignored: "80 E8 03".
std::vector<std::uint8_t> fromHex(const std::string& hex);

//! Hexadecimal pairs separated by blanks, for readable assertion messages.
std::string toHex(const std::uint8_t* data, std::size_t size);
inline std::string toHex(const std::vector<std::uint8_t>& bytes)
{
    return toHex(bytes.data(), bytes.size());
}
} // namespace TestSupport
