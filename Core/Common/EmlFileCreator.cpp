/*
 * Builds a complete MIME message in memory and writes it to disk in one go. createEmlFile first
 * rejects header values with line breaks, then reads the attachment, then joins the headers, the
 * quoted-printable body and, if there is an attachment, a base64 part. An empty result reports
 * failure, and as writing comes last, an earlier failure leaves the target path untouched.
 */
#include "Core/Common/EmlFileCreator.h"

#include "Core/Common/SafeFileWriter.h"

#include <QFile>
#include <QFileInfo>

namespace
{
bool hasLineBreak(const QString& text)
{
    return text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n'));
}

//! The text between double quotes of a MIME parameter.
QString quoted(QString text)
{
    // Backslashes go first: done second, this step would also double the ones put before quotes.
    // a"b becomes a\"b here, but a\\"b in the other order.
    text.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    text.replace(QLatin1Char('"'), QLatin1String("\\\""));
    return text;
}

//! Base64 in lines of 76 characters, each followed by CR LF.
QByteArray base64Lines(const QByteArray& data)
{
    const QByteArray encoded = data.toBase64();
    QByteArray lines;
    // 76 is a multiple of 4, so a line never splits a base64 group: 58 bytes encode to 80
    // characters, giving one line of 76 and one of 4. Empty data gives no line at all.
    for (qsizetype start = 0; start < encoded.size(); start += 76)
        lines += encoded.mid(start, 76) + "\r\n";
    return lines;
}
} // namespace

QByteArray EmlFileCreator::quotedPrintable(const QByteArray& latin1Text)
{
    static const char hex[] = "0123456789ABCDEF";
    QByteArray result;
    qsizetype lineLength = 0;
    const auto append = [&](const QByteArray& token) {
        // 75 leaves room for the "=" of a soft break.
        if (lineLength + token.size() > 75)
        {
            result += "=\r\n";
            lineLength = 0;
        }
        result += token;
        lineLength += token.size();
    };
    for (qsizetype i = 0; i < latin1Text.size(); ++i)
    {
        const auto c = static_cast<unsigned char>(latin1Text[i]);
        // A CR counts as a line break just when LF follows; a lone CR falls through and is escaped
        // as =0D.
        const bool crlf = c == '\r' && i + 1 < latin1Text.size() && latin1Text[i + 1] == '\n';
        if (c == '\n' || crlf)
        {
            if (crlf)
                ++i;
            result += "\r\n";
            lineLength = 0;
            continue;
        }
        // A blank right before a line break or the end of the text is escaped, as mail transport
        // may strip trailing blanks: "a " becomes "a=20".
        const bool atLineEnd = i + 1 == latin1Text.size() || latin1Text[i + 1] == '\n' ||
                               (latin1Text[i + 1] == '\r' && i + 2 < latin1Text.size() && latin1Text[i + 2] == '\n');
        const bool blank = c == ' ' || c == '\t';
        // A byte that fails this test becomes = and two hex digits, upper nibble first: 0xE9 gives
        // hex[14] and hex[9], so =E9. It is appended as one token, so a soft break cannot cut it.
        if ((c >= 33 && c <= 126 && c != '=') || (blank && !atLineEnd))
            append(QByteArray(1, static_cast<char>(c)));
        else
            append(QByteArray{"=", 1} + hex[c >> 4] + hex[c & 15]);
    }
    return result;
}

QString EmlFileCreator::createEmlFile(const QString& path, const QString& recipient, const QString& subject,
                                      const QString& body, ContentType type, const QString& attachment)
{
    // A line break would start a header of its own.
    const QString fileName = QFileInfo(attachment).fileName();
    if (hasLineBreak(recipient) || hasLineBreak(subject) || hasLineBreak(fileName))
        return QString();
    QByteArray attached;
    if (!attachment.isEmpty())
    {
        QFile file(attachment);
        if (!QFileInfo(attachment).isFile() || !file.open(QIODevice::ReadOnly))
            return QString();
        attached = file.readAll();
        // readAll() returns what it got even after a failure, so the error state is checked to
        // avoid sending a truncated attachment.
        if (file.error() != QFileDevice::NoError)
            return QString();
    }

    // The two-argument arg() fills both places in one pass, so a "%2" inside the recipient stays
    // as text.
    QString headers = QStringLiteral("Content-Type: multipart/mixed; boundary=\"SimpleBoundary\"\r\n"
                                     "To: %1\r\n"
                                     "Subject: %2\r\n"
                                     "X-Unsent: 1\r\n"
                                     "Mime-Version: 1.0\r\n\r\n"
                                     "--SimpleBoundary\r\n"
                                     "Content-Transfer-Encoding: quoted-printable\r\n"
                                     "Content-Type: text/plain;\r\n"
                                     "        charset=iso-8859-1\r\n\r\n")
                          .arg(recipient, subject);
    QByteArray message = headers.toLatin1() + quotedPrintable(body.toLatin1()) + "\r\n\r\n";
    if (!attachment.isEmpty())
    {
        const QString name = quoted(fileName);
        const QString partHeaders =
            QStringLiteral("\r\n--SimpleBoundary\r\n"
                           "Content-Type: multipart/mixed;\r\n"
                           "        boundary=\"SimpleBoundary\"\r\n\r\n"
                           "--SimpleBoundary\r\n"
                           "Content-Disposition: inline;\r\n"
                           "        filename=\"%1\"\r\n"
                           "Content-Type: %2;\r\n"
                           "        name=\"%1\"\r\n"
                           "Content-Transfer-Encoding: base64\r\n\r\n")
                .arg(name, type == Xml ? QStringLiteral("application/xml") : QStringLiteral("application/zip"));
        message += partHeaders.toLatin1() + base64Lines(attached);
    }
    message += "--SimpleBoundary--\r\n";

    if (!RTE::tryWriteFileSafely(path, message))
        return QString();
    return path;
}
