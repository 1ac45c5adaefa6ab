#include "Core/Sets/StreamSetRescaler.h"

#include "Core/Common/Exception.h"
#include "Core/Sets/ReaderWriter/ContentPurpose.h"
#include "Core/Sets/ReaderWriter/ScaleWriter.h"
#include "Core/Sets/StreamSetIndex.h"

#include <QFile>

#include <set>

namespace SetApi
{
namespace
{
const QString scalesSuffix = QStringLiteral(".scales");
} // namespace

StreamSetRescaler::StreamSetRescaler(const QString& setPath) : m_setPath(setPath)
{
    RTE_VERIFY(!setPath.isEmpty(), QStringLiteral("Destination specification is empty"));
}

void StreamSetRescaler::SetFrameScales(unsigned frame, const Hn::LinearScale& x, const Hn::LinearScale& y,
                                       const Hn::LinearScale& z, const Hn::LinearScale& i)
{
    m_frameScales.push_back(FrameScales{frame, x, y, z, i});
}

void StreamSetRescaler::Write()
{
    const QString indexFile = getStreamSetConfigurationName(m_setPath);
    StreamSetIndex index = StreamSetIndex::load(indexFile);
    RTE_VERIFY(!index.empty(), QStringLiteral("Reader count is zero."));

    const QString scaleFamily = C_ScaleWriter::GetCorrespondingReaderType();
    std::vector<QString> oldPrefixes;
    for (std::size_t i = index.size(); i-- > 0;)
    {
        const ReaderInfo reader = index.readerAt(i);
        if (reader.type() != scaleFamily)
            continue;
        oldPrefixes.push_back(reader.filePrefix());
        index.removeReaderAt(i);
    }

    // The new files first: each replaces the file of its name only once it is complete.
    std::set<QString> newPrefixes;
    for (const FrameScales& scales : m_frameScales)
    {
        const QString prefix = QStringLiteral("FrameScales%1").arg(scales.frame);
        C_ScaleWriter writer(m_setPath + QLatin1Char('/') + prefix);
        writer.WriteScalesForAllImages(scales.x, scales.y, scales.z, scales.intensity);
        index.append(ReaderInfo(C_ScaleWriter::GetCorrespondingReaderName(), scaleFamily, prefix,
                                C_ScaleWriter::GetFormatDescription(),
                                ContentPurpose(true, false, true, scales.frame, scales.frame)));
        newPrefixes.insert(prefix);
    }

    index.save(indexFile);

    // Only now that the index names the new files are the old ones no longer needed. A
    // prefix is turned into a path to delete only when it names a file inside the folder.
    for (const QString& prefix : oldPrefixes)
    {
        if (newPrefixes.count(prefix) != 0 || !isValidStreamFilePrefix(prefix))
            continue;
        // A file that cannot be deleted stays behind; the index no longer names it.
        QFile::remove(m_setPath + QLatin1Char('/') + prefix + scalesSuffix);
    }
}
} // namespace SetApi
