#pragma once

#include "Core/Common/WexbaseExport.h"

#include <QByteArray>
#include <QString>

//! Writes an unsent e-mail message (EML, MIME, ISO-8859-1) with a plain-text body and at
//! most one attachment, which a mail program opens ready to send.
class WEXBASE_EXPORT EmlFileCreator
{
public:
    //! The attachment's kind: 1 is an XML file, every other value a ZIP file.
    enum ContentType
    {
        Zip = 0,
        Xml = 1
    };

    //! Writes the message to path (beside it first, then renamed into place) and returns
    //! path; returns an empty text, with nothing written, when the recipient, the subject
    //! or the attachment's name holds a line break, when the attachment (if any) cannot
    //! be read, or when the message cannot be written. The body goes quoted-printable;
    //! characters outside ISO-8859-1 become "?".
    static QString createEmlFile(const QString& path, const QString& recipient, const QString& subject,
                                 const QString& body, ContentType type, const QString& attachment);

    //! Quoted-printable (RFC 2045) of ISO-8859-1 text: line breaks (LF or CR LF) become
    //! CR LF, lines are wrapped with soft breaks so that none exceeds 76 characters.
    static QByteArray quotedPrintable(const QByteArray& latin1Text);
};
