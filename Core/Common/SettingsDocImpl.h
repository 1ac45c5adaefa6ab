#pragma once

// Private to Wexbase: the pugixml document behind a settings document, and the
// writers that print pugixml documents into Qt strings and files.

#include "Core/Common/SettingsDomElem.h"

#include <QByteArray>
#include <QString>

#include <pugixml.hpp>

#include <memory>

class QFile;
class QIODevice;

namespace Storage::Private
{
//! Collects the UTF-8 output of pugixml; decoded as a whole, so that a character
//! split between two chunks survives.
class PugiXmlWriterToQString : public pugi::xml_writer
{
public:
    void write(const void* data, size_t size) override;
    QString text() const { return QString::fromUtf8(m_bytes); }

private:
    QByteArray m_bytes;
};

//! Passes the output of pugixml to an open file and remembers whether every byte was written.
class PugiXmlWriterToQFile : public pugi::xml_writer
{
public:
    explicit PugiXmlWriterToQFile(QIODevice& file) : m_file(file) {}
    void write(const void* data, size_t size) override;
    bool failed() const { return m_failed; }

private:
    QIODevice& m_file;
    bool m_failed = false;
};

//! pugixml flags of the settings file format when parsing.
inline constexpr unsigned int settingsParseFlags = pugi::parse_cdata | pugi::parse_escapes | pugi::parse_eol;

//! Writes the document to path indented with one tab per level, in UTF-8. The text
//! goes to a temporary file beside the target that is renamed over it only when
//! complete, so a failed write (full disk, crash) leaves the previous file whole.
//! False when the file cannot be written completely; the folder must exist.
bool saveXmlDocument(const pugi::xml_document& document, const QString& path);

class SettingsDocImpl
{
public:
    SettingsDocImpl();
    SettingsDocImpl(const SettingsDocImpl&) = delete;
    SettingsDocImpl& operator=(const SettingsDocImpl&) = delete;
    virtual ~SettingsDocImpl();

    //! The declaration and an empty element "root".
    void CreateEmptyDocument();
    //! Exactly one declaration, version "1.0" and encoding "UTF-8", as first node.
    void SetXMLDeclaration();
    //! Replaces the tree by the file's content; on any failure by the empty document.
    bool Read(QFile& file);
    //! Replaces the tree by the text's content; on any failure by the empty document.
    bool Read(const QString& xml);
    //! See saveXmlDocument.
    bool WriteToFile(const QString& path) const;
    //! The whole document with its declaration, without surrounding white space.
    QString ToString() const;

    SettingsDomElem& GetRoot() const { return *m_root; }
    bool HasReports() const { return m_reportsFlag; }

private:
    bool ReadUtf8(const QByteArray& bytes);

    pugi::xml_document m_document;
    std::unique_ptr<SettingsDomElem> m_root;
    bool m_reportsFlag = false;
};
} // namespace Storage::Private
