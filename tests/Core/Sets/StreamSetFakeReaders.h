#pragma once

// Reader plug-ins of every recording family whose streams are small text files: the file
// of a stream (prefix + ".fake") states sizes, counts, pixel kind and failures, and the
// readers generate their pixels from the position, so that a test knows every value a
// read must deliver. Registered under the plug-in type "Fake" of each family (and
// "FakeRecording" for frames of an outside format, which are no image frames).

#include "Core/Sets/ReaderWriter/ContentPurpose.h"
#include "Core/Sets/StreamSetIndex.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

namespace StreamSetFakes
{
//! The plug-in types the fakes are registered under.
inline const QString fakeType = QStringLiteral("Fake");
inline const QString fakeRecordingType = QStringLiteral("FakeRecording");

//! Registers the fakes while at least one registration object lives, so that suites that
//! look at the plug-in registry see only the plug-ins of the library.
class FakeReaderRegistration
{
public:
    FakeReaderRegistration();
    ~FakeReaderRegistration();
    //! Each copy holds the registration as well.
    FakeReaderRegistration(const FakeReaderRegistration&) : FakeReaderRegistration() {}
    FakeReaderRegistration& operator=(const FakeReaderRegistration&) { return *this; }
};

//! The value a fake frame stream delivers at a position; `salt` tells streams apart.
inline std::uint32_t fakePixel(unsigned int salt, unsigned int image, unsigned int localFrame, unsigned int plane,
                               unsigned int x, unsigned int y, unsigned int width)
{
    return (1u + salt * 1000u + image * 31u + localFrame * 7u + plane * 3u + y * width + x) % 50000u;
}

//! The mask flag a fake mask stream delivers at a position.
inline bool fakeMask(unsigned int image, unsigned int localFrame, unsigned int plane, unsigned int x, unsigned int y)
{
    return (x + 2 * y + image + localFrame + plane) % 3 != 0;
}

//! A stream set folder written for the fakes: index entries and their ".fake" files.
class FakeSet
{
public:
    //! The set at folder + "/" + name (".set" file and folder of the same name).
    FakeSet(const QString& parent, const QString& name);

    //! Adds a stream: an index entry of the family and type and its ".fake" file.
    void add(const QString& family, const QString& prefix, const SetApi::ContentPurpose& purpose,
             const QMap<QString, QString>& settings, const QString& type = fakeType);
    void addTransformer(const SetApi::TransformerInfo& transformer);
    //! Writes the index ("StreamSet.xml") and an empty ".set" file.
    void write() const;

    QString setPath() const { return m_setPath; }
    QString folder() const { return m_setPath; }
    QString indexPath() const { return m_setPath + QStringLiteral("/StreamSet.xml"); }
    SetApi::StreamSetIndex& index() { return m_index; }

private:
    FakeReaderRegistration m_registration;
    QString m_setPath;
    SetApi::StreamSetIndex m_index;
};
} // namespace StreamSetFakes
