/*
 * Hands out numbered writer names, each made of a word for the reader family and a running number.
 * The number is the index base plus a counter kept per key, so families count independently.
 * Prefixes and base can be changed between calls without resetting the counters.
 */
#include "Core/Sets/WriterNameBuilder.h"

#include "Core/Sets/ReaderWriter/RecordingInterfaces.h"

namespace SetApi
{
namespace
{
// Entry used for families missing from the table; nextName dereferences it untested, so it must
// stay in m_prefixes.
const QString unknownFamily = QStringLiteral("__UNKNOWN__");
const QString transformerKey = QStringLiteral("Transformer");
} // namespace

WriterNameBuilder::WriterNameBuilder()
    : m_prefixes{
          {QString::fromLatin1(RecordingFamily::AttributeReader), QStringLiteral("MetaData")},
          {QString::fromLatin1(RecordingFamily::FrameReader), QStringLiteral("Camera")},
          {QString::fromLatin1(RecordingFamily::TraceReader), QStringLiteral("ADC")},
          {QString::fromLatin1(RecordingFamily::ScaleReader), QStringLiteral("CameraScale")},
          {QString::fromLatin1(RecordingFamily::MaskFrameReader), QStringLiteral("Mask")},
          {QString::fromLatin1(RecordingFamily::MaskReader), QStringLiteral("Mask")},
          {QString::fromLatin1(RecordingFamily::ScalarFieldFrameReader), QStringLiteral("ScalarField")},
          {unknownFamily, QStringLiteral("Writer")},
      }
{
}

QString WriterNameBuilder::next(const QString& key, const QString& word)
{
    // A key seen for the first time starts at zero. With base 5 the word "Camera" gives "Camera5",
    // then "Camera6".
    std::uint32_t& counter = m_counters[key];
    const std::uint32_t n = counter++;
    // Unsigned 32-bit arithmetic, as the counters and the base are stored.
    return word + QString::number(static_cast<std::uint32_t>(m_indexBase + n));
}

QString WriterNameBuilder::nextName(const QString& readerFamily)
{
    auto found = m_prefixes.find(readerFamily);
    if (found == m_prefixes.end())
        found = m_prefixes.find(unknownFamily);
    // Counts under the key found, not the one asked for, so all unlisted families share one
    // counter and their "Writer" names do not repeat.
    return next(found->first, found->second);
}

QString WriterNameBuilder::nextTransformerName()
{
    return next(transformerKey, transformerKey);
}

void WriterNameBuilder::setFrameFilePrefix(const QString& prefix)
{
    // The counter goes on: after "Camera0" the prefix "Left" gives "Left1", and scales become
    // "LeftScales" plus their own number.
    m_prefixes[QString::fromLatin1(RecordingFamily::FrameReader)] = prefix;
    m_prefixes[QString::fromLatin1(RecordingFamily::ScaleReader)] = prefix + QStringLiteral("Scales");
}

void WriterNameBuilder::setIndexBase(unsigned int base)
{
    // Added when a name is built, so after two names a new base of 10 continues with 12.
    m_indexBase = base;
}
} // namespace SetApi
