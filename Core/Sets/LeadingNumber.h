#pragma once

#include <QByteArray>
#include <QString>

#include <limits>

namespace SetApi::Detail
{
//! The number that leads the text as C's atoi reads it: optional blanks and sign, then
//! decimal digits; 0 without digits. Saturates instead of overflowing.
inline long long leadingNumber(const QString& text)
{
    const QByteArray latin = text.toLatin1();
    qsizetype i = 0;
    while (i < latin.size() && (latin[i] == ' ' || (latin[i] >= '\t' && latin[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < latin.size() && (latin[i] == '+' || latin[i] == '-'))
        negative = latin[i++] == '-';
    long long value = 0;
    for (; i < latin.size() && latin[i] >= '0' && latin[i] <= '9'; ++i)
    {
        if (value < std::numeric_limits<int>::max())
            value = value * 10 + (latin[i] - '0');
    }
    return negative ? -value : value;
}
} // namespace SetApi::Detail
