/*
 * Tries locale names in turn until one gives a decimal comma. Where none does, the old state is
 * put back and active() is false, so a test must check it before relying on the comma.
 */
#pragma once

#include <QLocale>

#include <clocale>
#include <locale>
#include <stdexcept>
#include <string>

namespace TestSupport
{
// Switches the C locale, the global std::locale and Qt's default locale to a
// locale with a decimal comma, and restores all three afterwards.
class DecimalCommaLocale
{
public:
    // Copied into a string, because later setlocale calls may overwrite the buffer this query
    // returns.
    DecimalCommaLocale() : m_cLocale(std::setlocale(LC_ALL, nullptr)), m_global(std::locale()), m_qtDefault(QLocale())
    {
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "de_DE@euro", "fr_FR.UTF-8", "fr_FR.utf8"})
        {
            try
            {
                std::locale::global(std::locale(name));
            }
            catch (const std::runtime_error&)
            {
                continue;
            }
            if (std::setlocale(LC_ALL, name) != nullptr && *std::localeconv()->decimal_point == ',')
            {
                m_name = name;
                QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
                return;
            }
        }
        // A name that loaded but failed the comma check has already changed the global locale.
        restore();
    }
    ~DecimalCommaLocale() { restore(); }

    bool active() const { return !m_name.empty(); }
    const std::string& name() const { return m_name; }

private:
    void restore()
    {
        // Goes before setlocale, as setting a named global locale also sets the C locale.
        std::locale::global(m_global);
        std::setlocale(LC_ALL, m_cLocale.c_str());
        QLocale::setDefault(m_qtDefault);
    }

    std::string m_cLocale;
    std::locale m_global;
    QLocale m_qtDefault;
    std::string m_name;
};

} // namespace TestSupport
