/*
 * Adds attribute streams to existing stream sets and filters attributes on their way into a sink.
 * AppendAttributesToStreamSet() checks the set type and passes the set's folder to
 * appendAttributeStream(), which finds an unused name, opens the file and lists it in the index.
 * The writer is handed out only when the index has been saved. Copying a container is independent
 * of this: lists go to the sink as arrays and scalars as text.
 */
#include "Core/Sets/ReaderWriter/StreamSetTools.h"

#include "Core/Common/Attr.h"
#include "Core/Common/AttributesSink.h"
#include "Core/Common/Exception.h"
#include "Core/Common/OperatingSystem/SystemAttributes.h"
#include "Core/DataObjects/AttributesContainer.h"
#include "Core/Sets/ReaderWriter/AttributeWriter.h"
#include "Core/Sets/ReaderWriter/ContentPurpose.h"
#include "Core/Sets/StreamSet.h"
#include "Core/Sets/StreamSetIndex.h"

#include <QFile>
#include <QFileInfo>

#include <set>
#include <string>
#include <vector>

namespace SetApi::Private
{
namespace
{
//! Attributes the set layer keeps for its own bookkeeping; they are never stored.
const std::set<std::string>& bookkeepingNames()
{
    // Built on the first call and not at program start, when constants defined in other source
    // files might not be constructed yet.
    static const std::set<std::string> names = {
        static_cast<const std::string&>(Attr::sourceFileExp),  static_cast<const std::string&>(Attr::sourceSet),
        static_cast<const std::string&>(Attr::sourceSetIndex), static_cast<const std::string&>(Attr::loadSet),
        static_cast<const std::string&>(Attr::loadSetIndex),   static_cast<const std::string&>(Attr::loadSetType),
        SystemAttributes::SoftwareVersion.toStdString(),
    };
    return names;
}

template <typename T>
void addList(RTE::I_AttributesSink& sink, const QString& name, const DataObjects::AttributeValue& value)
{
    // The local copy keeps the elements alive while the sink reads them through a plain pointer.
    // An empty list is passed on with a count of 0.
    const std::vector<T> list = value.value<std::vector<T>>();
    sink.AddArray(name, static_cast<unsigned long>(list.size()), list.data());
}

// Anything in the folder under that name, dangling links included.
bool taken(const QString& path)
{
    const QFileInfo info(path);
    // exists() follows a link to its target and is false for a dangling one, so the link itself is
    // asked for too.
    return info.exists() || info.isSymLink();
}

bool listed(const StreamSetIndex& index, const QString& prefix)
{
    for (std::size_t i = 0; i < index.size(); ++i)
        if (index.readerAt(i).filePrefix() == prefix)
            return true;
    return false;
}

// The writer of a new stream and its file, which is removed unless the writer is handed on.
struct NewStream
{
    std::unique_ptr<AttributeWriter> writer = std::make_unique<AttributeWriter>();
    QString file;

    ~NewStream()
    {
        // Moving the writer out empties this pointer, which marks the stream as handed on and its
        // file as one to keep.
        if (!writer)
            return;
        // The writer goes first because some platforms refuse to delete a file that is still open.
        writer.reset();
        QFile::remove(file);
    }
};
} // namespace

std::unique_ptr<AttributeWriter> appendAttributeStream(const QString& folder, int frame, const QDateTime& now)
{
    const QString indexPath = getStreamSetConfigurationName(folder);
    StreamSetIndex index = StreamSetIndex::load(indexPath);

    // Frame 0 ends the name in "_0", any negative frame in "_global".
    const QString base = QStringLiteral("AppendedAttributes_%1_%2")
                             .arg(now.toString(QStringLiteral("yyyyMMdd_hhmmss")),
                                  frame < 0 ? QStringLiteral("global") : QString::number(frame));
    QString name = base;
    const auto path = [&](const QString& prefix) { return folder + QLatin1Char('/') + prefix; };
    // Index and folder are both asked, since an entry can outlive its file and a file can exist
    // unlisted. Each try starts from the base name, so "_2" is followed by "_3" and not by "_2_3".
    for (unsigned int n = 2; listed(index, name) || taken(path(name) + QStringLiteral(".attr")); ++n)
        name = base + QLatin1Char('_') + QString::number(n);

    NewStream stream;
    // Set before Open(), so that the destructor knows which file to remove when Open() throws.
    stream.file = path(name) + QStringLiteral(".attr");
    stream.writer->Open(path(name));
    const ContentPurpose purpose =
        frame < 0 ? createGlobalAttributesLink() : createFrameLink(static_cast<unsigned int>(frame));
    // The entry holds the bare name without the folder, the same form that listed() compares.
    index.append(ReaderInfo(AttributeWriter::GetCorrespondingReaderName(),
                            AttributeWriter::GetCorrespondingReaderType(), name,
                            AttributeWriter::GetFormatDescription(), purpose));
    // Saving comes last: when opening the stream or adding the entry fails, the index file has not
    // been touched.
    index.save(indexPath);
    // A member is not moved implicitly on return. The explicit move also empties stream.writer,
    // which keeps the file.
    return std::move(stream.writer);
}

void storeAttributesContainerIntoAttributeSink(const DataObjects::AttributesContainer& attributes,
                                               RTE::I_AttributesSink& sink)
{
    const std::vector<DataObjects::Attribute> all = attributes.toStdVector();
    const std::map<QString, QString>& system = SystemAttributes::Get();
    for (const DataObjects::Attribute& attribute : all)
    {
        if (bookkeepingNames().count(attribute.name) != 0)
            continue;
        const QString name = QString::fromLatin1(attribute.name.data(), static_cast<qsizetype>(attribute.name.size()));
        // Names known as system attributes are left out as well, in addition to the bookkeeping
        // names.
        if (system.count(name) != 0)
            continue;
        const DataObjects::AttributeValue& value = attribute.value;
        using Type = DataObjects::AttributeValue::Type;
        switch (value.GetType())
        {
        case Type::UInt16List:
            addList<unsigned short>(sink, name, value);
            break;
        case Type::Int32List:
            addList<int>(sink, name, value);
            break;
        case Type::FloatList:
            addList<float>(sink, name, value);
            break;
        case Type::DoubleList:
            addList<double>(sink, name, value);
            break;
        default:
            // A list type without a case above is refused rather than dropped. Attributes copied
            // before it are already in the sink by then.
            if (!value.IsScalar())
                RTE_THROW(
                    RTE::Exception,
                    QStringLiteral("Can't store attributes of type %1 yet").arg(static_cast<int>(value.GetType())));
            sink.Add(name, value.value<QString>());
            break;
        }
    }
}
} // namespace SetApi::Private

namespace SetApi
{
bool IsRepairedStreamSet(std::shared_ptr<I_Set> set)
{
    // The cast gives null for an empty pointer as well as for another set type, so both end in
    // false.
    const auto* streamSet = dynamic_cast<const Private::StreamSet*>(set.get());
    return streamSet && streamSet->HasBeenRepaired();
}

std::unique_ptr<AttributeWriter> AppendAttributesToStreamSet(I_Set* set, int frame)
{
    if (!dynamic_cast<Private::StreamSet*>(set))
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("No set in stream format given."));
    return Private::appendAttributeStream(set->GetPath(), frame, QDateTime::currentDateTime());
}
} // namespace SetApi
