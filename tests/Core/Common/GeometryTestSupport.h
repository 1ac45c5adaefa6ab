#pragma once

// Helpers shared by the tests of the geometry values.

#include <clocale>
#include <locale>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>

namespace GeometryTest
{
//! What operator<< writes to a stream with default formatting.
template <typename Value>
std::string text(const Value& value)
{
    std::ostringstream stream;
    stream << value;
    return stream.str();
}

//! Switches the global C and C++ locales to one with a decimal comma for its lifetime,
//! when one is installed; name() is empty otherwise.
class CommaLocale
{
public:
    CommaLocale()
    {
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "fr_FR.UTF-8", "fr_FR.utf8"})
        {
            try
            {
                std::locale locale(name);
                std::ostringstream probe;
                probe.imbue(locale);
                probe << 1.5;
                if (probe.str() != "1,5")
                    continue;
                m_previous = std::locale::global(locale);
                std::setlocale(LC_ALL, name);
                m_name = name;
                return;
            }
            catch (const std::runtime_error&)
            {
            }
        }
    }
    ~CommaLocale()
    {
        if (m_previous)
        {
            std::locale::global(*m_previous);
            std::setlocale(LC_ALL, "C");
        }
    }
    CommaLocale(const CommaLocale&) = delete;
    CommaLocale& operator=(const CommaLocale&) = delete;

    const std::string& name() const { return m_name; }

private:
    std::optional<std::locale> m_previous;
    std::string m_name;
};
} // namespace GeometryTest
