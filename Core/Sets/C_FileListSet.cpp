/*
 * Presents a folder of numbered buffer files as a read-only set. C_FileList scans the folder into
 * a map from index to file name, sorted by index and guarded by a mutex, and C_FileListSet turns
 * an index into a path through GetNext before it calls the file reader. LoadBuffer insists on the
 * exact index, while the header and attribute reads accept the next listed one. The map changes
 * only in UpdateFileList, which the list's constructor and updateSize call.
 */
#include "Core/Sets/C_FileListSet.h"

#include "Core/Sets/SetLogger.h"

#include "Buffer2File.IM7/BufferImportExport.h"

#include "Core/DataObjects/AttributesContainer.h"
#include "Core/DataObjects/BufferAttributes.h"

#include "Core/Buffer/Buffer.h"
#include "Core/Buffer/Frame.h"
#include "Core/Buffer/FrameImage.h"
#include "Core/Buffer/FrameVectorInterface.h"

#include "Core/Common/Exception.h"
#include "Core/Common/FileSystem.h"

#include <QByteArray>
#include <QFileInfo>
#include <QVersionNumber>

#include <climits>
#include <cstdint>
#include <optional>

namespace SetApi
{
namespace
{
const QString notImplementedText = QStringLiteral("The method or operation is not implemented.");

// Being marked noreturn, it lets the functions below that have a return type consist of this call
// alone.
[[noreturn]] void throwNotImplemented()
{
    RTE_THROW(RTE::Exception, notImplementedText);
}

// The number a file name carries at the given position: leading white space and one sign
// are taken, reading stops at the first character that is not a digit, and no digits give
// 0. A number that does not fit a signed 32-bit integer gives nothing.
std::optional<int> numberAt(const QByteArray& name, qsizetype position)
{
    qsizetype i = position;
    // The range from tab to carriage return covers the control characters that count as white
    // space. A position at or past the end skips all the loops and gives 0.
    while (i < name.size() && (name[i] == ' ' || (name[i] >= '\t' && name[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < name.size() && (name[i] == '+' || name[i] == '-'))
    {
        negative = name[i] == '-';
        ++i;
    }
    std::int64_t value = 0;
    for (; i < name.size() && name[i] >= '0' && name[i] <= '9'; ++i)
    {
        value = value * 10 + (name[i] - '0');
        // Testing after each digit keeps the value small enough that the next multiplication by
        // ten cannot overflow 64 bits, however long the digit run is. The limit is one above
        // INT_MAX so that -2147483648 still gets through; the positive 2147483648 is turned away
        // by the last check.
        if (value > std::int64_t(INT_MAX) + 1)
            return std::nullopt;
    }
    if (negative)
        value = -value;
    if (value > INT_MAX || value < INT_MIN)
        return std::nullopt;
    return static_cast<int>(value);
}

// The header-only buffer of a listed file; the reader's errors pass through.
std::unique_ptr<BufferApi::I_Buffer> readHeader(const QString& path, bool withAttributes, unsigned int& sizeX,
                                                unsigned int& sizeY, unsigned int& sizeZ, unsigned int& frameCount,
                                                QVersionNumber& version)
{
    // The unique_ptr takes over the reader's raw pointer at once, so the buffer is freed when the
    // check below throws.
    std::unique_ptr<BufferApi::I_Buffer> buffer(BufferApi::GetImportInformation(
        RTE::FileSystem::FixPath(path), sizeX, sizeY, sizeZ, frameCount, withAttributes, version));
    // Frame 0 is checked here so that the caller can use it without a test of its own.
    if (!buffer || buffer->GetFrameCount() == 0 || buffer->GetFrame(0) == nullptr)
        RTE_THROW(RTE::Exception, QStringLiteral("The buffer file holds no frame: ") + path);
    return buffer;
}
} // namespace

C_FileList::C_FileList(const QString& folder, const QString& prefix, const QString& extension)
    : m_folder(folder), m_prefix(prefix), m_extension(extension)
{
    UpdateFileList();
}

C_FileList::~C_FileList() = default;

void C_FileList::UpdateFileList()
{
    // The listing reads the disk; it runs before the lock so that lookups go on meanwhile,
    // and the list changes in one step.
    const QString pattern = m_prefix + QStringLiteral(".*\\.") + m_extension;
    // With prefix "B" and extension "im7" the pattern is B.*\.im7. The prefix enters it unescaped,
    // while the number is later looked for after the prefix's literal length.
    const std::vector<QString> paths = RTE::FileSystem::GetFiles(m_folder, pattern, false, false);

    std::map<int, QString> files;
    // Starting at the largest value lets the first index found become the minimum. With no file
    // found, both limits are put back to 0 after the loop.
    unsigned int minimum = UINT_MAX;
    unsigned int maximum = 0;
    for (const QString& path : paths)
    {
        const QString name = QFileInfo(path).fileName();
        // Latin-1 has one byte per character, so the prefix length counted in the QString is also
        // the byte offset; UTF-8 would shift it after an umlaut. "B00012.im7" with prefix "B"
        // gives 12 and so index 11, while "Background.im7" has no digits there, gives 0 and is
        // skipped.
        const std::optional<int> number = numberAt(name.toLatin1(), m_prefix.size());
        if (!number || *number <= 0)
            continue;
        const int index = *number - 1;
        // Assignment replaces an earlier entry: "B1.im7" and "B00001.im7" both mean index 0, and
        // the one listed later stays.
        files[index] = name;
        minimum = std::min(minimum, static_cast<unsigned int>(index));
        maximum = std::max(maximum, static_cast<unsigned int>(index));
    }
    if (files.empty())
        minimum = maximum = 0;

    // The map and its limits are replaced under one lock because GetNext relies on m_maximum being
    // the largest key of the map.
    std::lock_guard lock(m_mutex);
    m_files = std::move(files);
    m_minimum = minimum;
    m_maximum = maximum;
}

bool C_FileList::GetNext(unsigned int& index, QString& path) const
{
    std::lock_guard lock(m_mutex);
    // Indices above INT_MAX are never listed: the map's keys are the numbers minus one.
    if (index <= m_maximum && !m_files.empty())
    {
        // Finds the first key not below the index: with 0, 4 and 9 listed, 3 leads to 4 and 4 to
        // itself. The cast is exact because the index is at most m_maximum, which came from an int
        // key.
        const auto found = m_files.lower_bound(static_cast<int>(index));
        if (found != m_files.end())
        {
            index = static_cast<unsigned int>(found->first);
            path = m_folder + QStringLiteral("/") + found->second;
            return true;
        }
    }
    // In a list with files, an index up to the maximum has been found above, so only larger ones
    // arrive here: with maximum 9, 10 becomes 11. The second choice is for index 0 on an empty
    // list, which becomes 1.
    index = index > m_maximum ? index + 1 : m_maximum + 1;
    return false;
}

unsigned int C_FileList::GetSize() const
{
    std::lock_guard lock(m_mutex);
    return static_cast<unsigned int>(m_files.size());
}

unsigned int C_FileList::GetMinimum() const
{
    std::lock_guard lock(m_mutex);
    return m_minimum;
}

unsigned int C_FileList::GetMaximum() const
{
    std::lock_guard lock(m_mutex);
    return m_maximum;
}

QString C_FileList::GetFolderName() const
{
    // The folder is const from construction on, so it is read without the lock.
    return m_folder;
}

C_FileListSet::C_FileListSet(std::unique_ptr<C_FileList> list) : m_list(std::move(list))
{
    // The other methods use m_list without a test and rely on this check.
    if (!m_list)
        RTE_THROW(RTE::InvalidArgumentError, QStringLiteral("A file-list set needs a file list."));
}

C_FileListSet::~C_FileListSet() = default;

QString C_FileListSet::GetTypeIdentifier() const
{
    throwNotImplemented();
}

QString C_FileListSet::GetPath() const
{
    return m_list->GetFolderName();
}

QString C_FileListSet::GetTitle() const
{
    throwNotImplemented();
}

bool C_FileListSet::IsOpen() const
{
    return true;
}

void C_FileListSet::StoreBuffer(const BufferApi::I_Buffer*, unsigned int)
{
    throwNotImplemented();
}

void C_FileListSet::AppendBuffer(const BufferApi::I_Buffer*)
{
    throwNotImplemented();
}

std::unique_ptr<BufferApi::I_Buffer> C_FileListSet::LoadBuffer(unsigned int index) const
{
    // GetNext moves its argument on to the next listed index, so it works on a copy. With 0 and 4
    // listed, a request for 2 comes back as 4 and is rejected, not answered with another buffer.
    unsigned int found = index;
    QString path;
    if (!m_list->GetNext(found, path) || found != index)
        RTE_THROW(RTE::Exception, QStringLiteral("invalid index"));

    // The reason is collected here and thrown after the handlers. Throwing inside the try block
    // for a null buffer would land in the handler below, which would log it as a reader error.
    QString failure;
    try
    {
        std::unique_ptr<BufferApi::I_Buffer> buffer(BufferApi::ImportBuffer(RTE::FileSystem::FixPath(path), {}));
        if (buffer)
            return buffer;
        failure = QStringLiteral("nothing read from ") + path;
    }
    catch (const RTE::Exception& error)
    {
        logCaughtException(error);
        failure = error.message();
    }
    catch (const std::exception& error)
    {
        logCaughtException(error);
        failure = QString::fromLocal8Bit(error.what());
    }
    // The index is listed, so what failed is the file: its reason goes with the message.
    RTE_THROW(RTE::Exception, QStringLiteral("invalid index: ") + failure);
}

DataObjects::BufferStructureInformation C_FileListSet::GetBufferStructureInformation(unsigned int index) const
{
    DataObjects::BufferStructureInformation info;
    QString path;
    // GetNext may raise index, so in a list with gaps the information can describe a later file
    // than the one asked for.
    if (!m_list->GetNext(index, path))
        RTE_THROW(RTE::Exception, QStringLiteral("No buffer found in the set."));

    QVersionNumber version;
    // The reader fills the size fields and the frame count of info directly through its reference
    // parameters; attributes are not requested.
    const std::unique_ptr<BufferApi::I_Buffer> header =
        readHeader(path, false, info.width, info.height, info.depth, info.frameCount, version);
    info.softwareVersion = version;

    // The first frame stands for the whole buffer: type, mask and grid of further frames are not
    // looked at.
    const BufferApi::I_Frame* frame = header->GetFrame(0);
    info.dataType = frame->GetDataType();
    info.hasMask = frame->HasMask();
    if (const auto* vector = dynamic_cast<const BufferApi::I_FrameVector*>(frame))
    {
        info.isImage = false;
        info.isVector = true;
        // The three-component test is made only for vector frames. For other frames this field and
        // the grid fields keep the values info was created with.
        info.is3Component = dynamic_cast<const BufferApi::I_FrameVector3C*>(frame) != nullptr;
        info.gridX = vector->GetVectorGridX();
        info.gridY = vector->GetVectorGridY();
        info.gridZ = vector->GetVectorGridZ();
    }
    else
    {
        // A frame that is neither vector nor image leaves both flags false.
        info.isImage = dynamic_cast<const BufferApi::I_FrameImage*>(frame) != nullptr;
        info.isVector = false;
    }
    return info;
}

DataObjects::GlobalAndFrameAttributes C_FileListSet::GetAttributes(unsigned int index) const
{
    QString path;
    if (!m_list->GetNext(index, path))
        RTE_THROW(RTE::Exception, QStringLiteral("No buffer found in the set."));

    unsigned int sizeX = 0, sizeY = 0, sizeZ = 0, frameCount = 0;
    QVersionNumber version;
    // The call is made directly and not through readHeader, which refuses a buffer with no frames;
    // here such a buffer gives its global attributes and an empty frame list. The sizes are only
    // needed to make the call.
    std::unique_ptr<BufferApi::I_Buffer> header(BufferApi::GetImportInformation(
        RTE::FileSystem::FixPath(path), sizeX, sizeY, sizeZ, frameCount, true, version));
    if (!header)
        RTE_THROW(RTE::Exception, QStringLiteral("The buffer file holds no frame: ") + path);

    DataObjects::GlobalAndFrameAttributes result;
    result.globalAttributes = DataObjects::AttributesContainer(DataObjects::BufferAttributes(*header));
    const unsigned int frames = header->GetFrameCount();
    result.frameAttributes.reserve(frames);
    // One entry is added per frame in order, so frameAttributes[i] belongs to frame i. A null
    // frame ends the call with an error, because skipping it would shift the later entries.
    for (unsigned int i = 0; i < frames; ++i)
    {
        BufferApi::I_Frame* frame = header->GetFrame(i);
        if (frame == nullptr)
            RTE_THROW(RTE::Exception, QStringLiteral("The buffer file holds no frame: ") + path);
        result.frameAttributes.emplace_back(DataObjects::BufferAttributes(*frame));
    }
    return result;
}

bool C_FileListSet::isEmpty() const
{
    return m_list->GetSize() == 0;
}

unsigned int C_FileListSet::getSize() const
{
    return m_list->GetSize();
}

// Files numbered 1, 5 and 10 give count 3, first 0 and last 9, so the count says nothing about
// gaps. An empty list and one holding only index 0 both give 0 for first and last; the count tells
// them apart.
void C_FileListSet::GetInfo(unsigned int& count, unsigned int& first, unsigned int& last) const
{
    count = m_list->GetSize();
    first = m_list->GetMinimum();
    last = m_list->GetMaximum();
}

void C_FileListSet::SetSourceMapping(unsigned int, unsigned int, unsigned int)
{
    throwNotImplemented();
}

void C_FileListSet::SetSourceName(const QString&)
{
    throwNotImplemented();
}

QString C_FileListSet::GetSourceSet() const
{
    throwNotImplemented();
}

unsigned int C_FileListSet::GetSourceIndex(unsigned int) const
{
    throwNotImplemented();
}

I_Set::E_SetType C_FileListSet::GetSetType() const
{
    throwNotImplemented();
}

void C_FileListSet::updateSize()
{
    m_list->UpdateFileList();
}

bool C_FileListSet::WriteSetFile()
{
    throwNotImplemented();
}

// Even this plain query throws, as do GetTitle, GetTypeIdentifier and GetSetType, so code that
// handles sets in general must expect an exception from them.
bool C_FileListSet::IsVirtualDataSet() const
{
    throwNotImplemented();
}

bool C_FileListSet::SetPackTypeWord(BufferApi::BufferPackType_t)
{
    throwNotImplemented();
}

bool C_FileListSet::SetPackTypeFloat(BufferApi::BufferPackType_t)
{
    throwNotImplemented();
}

// Lets a caller find out beforehand that removeItem and removeItemRange would throw.
bool C_FileListSet::supportsRemoveItem() const
{
    return false;
}

void C_FileListSet::removeItem(unsigned int)
{
    throwNotImplemented();
}

void C_FileListSet::removeItemRange(unsigned int, unsigned int)
{
    // The text differs from the shared one used elsewhere, and the header states it as part of
    // this method's behaviour.
    RTE_THROW(RTE::Exception, QStringLiteral("The method is not implemented."));
}

// The list is this class's only member and holds names, not open files, so later loads work as
// before.
void C_FileListSet::Close() {}
} // namespace SetApi
