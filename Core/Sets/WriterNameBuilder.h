#pragma once

// Hands out the file prefixes of the streams and stored frame transformers of one stream
// set: a word chosen by the reader family of the stream, followed by a running number.

#include "Core/Common/WexbaseExport.h"

#include <QString>

#include <cstdint>
#include <map>

namespace SetApi
{
class WEXBASE_EXPORT WriterNameBuilder
{
public:
    //! Index base 1; Camera, CameraScale, MetaData, ADC, Mask, ScalarField per family and
    //! Writer for every family outside the table.
    WriterNameBuilder();

    //! The family's word followed by index base + the number of names the family's key
    //! got before. Families outside the table share one counter.
    QString nextName(const QString& readerFamily);
    //! "Transformer" followed by index base + the number of transformer names before.
    QString nextTransformerName();

    //! The word of the frame family becomes `prefix`, that of the scale family `prefix`
    //! followed by "Scales".
    void setFrameFilePrefix(const QString& prefix);
    //! Names handed out stay; later names of every key count from the new base.
    void setIndexBase(unsigned int base);

private:
    QString next(const QString& key, const QString& word);

    std::uint32_t m_indexBase = 1;
    std::map<QString, std::uint32_t> m_counters;
    std::map<QString, QString> m_prefixes;
};
} // namespace SetApi
