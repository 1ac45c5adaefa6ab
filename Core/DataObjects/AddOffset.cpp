#include "Core/DataObjects/AddOffset.h"

#include "Core/Common/Exception.h"
#include "Core/Common/SettingsDocument.h"
#include "Core/DataObjects/FrameProcessingAttributes.h"

#include <QFileInfo>

#include <algorithm>

namespace DataObjects
{
namespace
{
const QString className = QStringLiteral("AddOffset");
const QString offsetKey = QStringLiteral("offset");
const unsigned int fileVersion = 1;

QString sideFilePath(const QString& prefix)
{
    return prefix + QStringLiteral("-offset.xml");
}

// Pixels added to an offset beyond +-65536 all end at the same limit, so the offset is
// first brought into that range, where the 32-bit sum of a pixel cannot wrap.
// A sum can leave the 16-bit range on one side only, so each sign has its own loop with one
// limit, which the compiler turns into saturating vector adds and subtractions.
void addLimited(std::uint16_t* pixel, std::uint16_t* end, int offset)
{
    if (offset >= 0)
        for (; pixel != end; ++pixel)
            *pixel = static_cast<std::uint16_t>(std::min(int(*pixel) + offset, 65535));
    else
        for (; pixel != end; ++pixel)
            *pixel = static_cast<std::uint16_t>(std::max(int(*pixel) + offset, 0));
}

const int registered = frameTransformers().registerTransformer<AddOffset>();
} // namespace

AddOffset::AddOffset(int offset) : m_offset(offset) {}

FrameData AddOffset::transformed(FrameData&& frame) const
{
    addLimited(frame.begin(), frame.end(), std::clamp(m_offset, -65536, 65536));
    return std::move(frame);
}

void AddOffset::update(Attributes& attributes) const
{
    updateFrameProcessing(attributes, 7);
}

QString AddOffset::id() const
{
    return QStringLiteral("add-offset");
}

QVersionNumber AddOffset::minimalZentuVersion() const
{
    return QVersionNumber(10, 2, 0);
}

QString AddOffset::label() const
{
    return QStringLiteral("Add fixed pixel offset");
}

void AddOffset::store(const QString& prefix) const
{
    const QString path = sideFilePath(prefix);
    if (QFileInfo::exists(path))
        RTE_THROW(RTE::LogicError, QStringLiteral("File for offset adjustment already exists: %1").arg(path));
    Storage::SettingsDocument document(path, Storage::NoSync);
    document.SetClass(className);
    document.SetVersion(fileVersion);
    document.Set(offsetKey, m_offset);
    if (!document.Save())
        RTE_THROW(RTE::FileWriteError, path);
}

void AddOffset::load(const QString& prefix)
{
    const QString path = sideFilePath(prefix);
    if (!QFileInfo::exists(path))
        RTE_THROW(RTE::LogicError, QStringLiteral("No file for offset adjustment found: %1").arg(path));
    const Storage::SettingsDocument document(path, Storage::LoadOnly);
    if (document.GetClass() != className)
        RTE_THROW(RTE::LogicError, QStringLiteral("Offset configuration file has wrong class name."));
    if (!document.Contains(offsetKey))
        RTE_THROW(RTE::LogicError, QStringLiteral("No offset value found in configuration file."));
    m_offset = document.Get<int>(offsetKey, 0);
}

std::unique_ptr<FrameTransformer> AddOffset::clone() const
{
    return std::make_unique<AddOffset>(*this);
}
} // namespace DataObjects
