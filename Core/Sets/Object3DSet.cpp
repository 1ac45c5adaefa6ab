/*
 * Keeps a sequence of 3D objects either in memory or in a set folder on disk and gives them back
 * by index. On disk, an object is spread over a numbered data file, a file of fixed-size
 * transformation records and an attribute stream, while a configuration file holds the place of
 * its data. A set is made by one of the static factories, which then prepare it for reading or
 * writing. Appending fills the first three stores object by object but collects the positions in
 * memory, and Close writes them together with the count. Loading looks up the position, reads the
 * data, then overlays the stored transformation and attributes.
 */
#include "Core/Sets/Object3DSet.h"
#include "Core/Sets/SetDoor.h"
#include "Core/Sets/SetNames.h"
#include "Core/Sets/SetReplace.h"
#include "Core/Sets/SetStagedCreate.h"
#include "Core/Sets/PlotSetRecords.h"
#include "Core/Sets/RegularFile.h"

#include "Core/Common/Attr.h"
#include "Core/Common/Exception.h"
#include "Core/Common/FileSystem.h"
#include "Core/DataObjects/AttributesContainer.h"
#include "Core/DataObjects/DataObjectAttributeSink.h"
#include "Core/DataObjects/Object3D.h"
#include "Core/Sets/C_SetFactory.h"
#include "Core/Sets/C_SetUtilities.h"
#include "Core/Sets/ReaderWriter/AttributeReader.h"
#include "Core/Sets/ReaderWriter/AttributeWriter.h"
#include "Core/Sets/ReaderWriter/StreamSetTools.h"
#include "Core/Sets/SetFileDesc.h"
#include "Core/Sets/SetIndexLimit.h"
#include "Core/Sets/SetLogger.h"
#include "Core/Sets/Tools.h"

#include <QDir>
#include <QFileInfo>

#include <limits>
#include <stdexcept>

namespace SetApi
{
// Must stay above the registration object at the end: within one source file, globals are
// initialised in the order of their definition, and the registration reads this string.
const QString SET_TYPE_IDENTIFIER_OBJECT3D = SET_TYPE_ID_OBJECT3D;

namespace
{
// The transformation file is a plain array of these records, so the record of object n starts at n
// times this size. Changing the struct's size makes existing files unreadable.
constexpr std::uint64_t TransformationRecordBytes = sizeof(PlotSetRecords::RandomAccessTransformation);

// Plain functions for the factory, which works with I_Set pointers; the pointer to the concrete
// set converts to the base on return.
std::unique_ptr<I_Set> createObject3DSet(const QString& path, const QString& title)
{
    return Object3DSet::create(path, title);
}

std::unique_ptr<I_Set> openObject3DSet(const QString& path)
{
    return Object3DSet::open(path);
}

[[noreturn]] void throwInvalidIndex()
{
    RTE_THROW(RTE::VerificationFailed, QStringLiteral("Invalid index"));
}

[[noreturn]] void throwInvalidSetIndex()
{
    RTE_THROW(RTE::VerificationFailed, QStringLiteral("Invalid set index"));
}

[[noreturn]] void throwReadMode()
{
    RTE_THROW(RTE::VerificationFailed, QStringLiteral("Can't append a new Object3D in read-mode."));
}

//! Writes all bytes; false when they could not all be written.
bool writeAll(QFile& file, const void* data, qint64 size)
{
    return file.write(static_cast<const char*>(data), size) == size;
}
} // namespace

// The configuration file gets its name in the body because configFileName builds on m_path, which
// the delegated constructor has set by then. In-memory sets leave that name empty, and
// initForWriting uses this to skip the file.
Object3DSet::Object3DSet(const QString& path) : Object3DSet(Mode::OnDisk, C_SetUtilities::PrepareSetName(path), {})
{
    m_configFile.setFileName(configFileName());
}

// The vector is copied but its shared pointers are not cloned, so the set shares these objects
// with the caller: updateTransformation changes the caller's object too. Objects appended later
// are copies.
Object3DSet::Object3DSet(const std::vector<std::shared_ptr<DataObjects::Object3D>>& objects)
    : Object3DSet(Mode::InMemory, SET_TYPE_ID_OBJECT3D, objects)
{
}

Object3DSet::Object3DSet(Mode mode, const QString& path,
                         const std::vector<std::shared_ptr<DataObjects::Object3D>>& objects)
    : m_path(path), m_mode(mode), m_objects(objects)
{
    m_parameter.Add("SetIdentifier", SET_TYPE_ID_OBJECT3D);
}

// A destructor must not let an exception out, so a failing close is only logged here. Callers that
// need to know whether the positions were stored have to call Close themselves.
Object3DSet::~Object3DSet()
{
    try
    {
        Close();
    }
    catch (const std::exception& error)
    {
        logCaughtException(error);
    }
}

// Reading happens at once: a missing, short or inconsistent configuration file makes this throw,
// so a returned set has its count and positions loaded.
std::unique_ptr<Object3DSet> Object3DSet::open(const QString& path)
{
    if (path.isEmpty())
        RTE_THROW(RTE::VerificationFailed, QString{});
    auto set = std::make_unique<Object3DSet>(EnterSetOpen(SetEntryPoint::FactoryOpen, path));
    set->initForReading();
    return set;
}

std::unique_ptr<Object3DSet> Object3DSet::create(const QString& path, const QString& title)
{
    if (path.isEmpty())
        RTE_THROW(RTE::VerificationFailed, QString{});
    const QString target = CheckedCreateTarget(path, SET_TYPE_ID_OBJECT3D, OverASet::ReplacesAnyKind);
    // Held until the function returns, so that it covers the constructor and all the files that
    // initForWriting makes.
    const auto door = EnterSetCreate(SetEntryPoint::CreateObject3D, target);
    auto set = std::make_unique<Object3DSet>(target);
    set->initForWriting(title);
    return set;
}

// Has a path and a title, but the constructor used here sets no configuration file name.
// initForWriting therefore makes the folder and the parameter file, and leaves out the
// configuration file and the tie to the folder.
std::unique_ptr<Object3DSet> Object3DSet::createInMemory(const QString& path, const QString& title)
{
    if (path.isEmpty())
        RTE_THROW(RTE::VerificationFailed, QString{});
    auto set =
        std::make_unique<Object3DSet>(Mode::InMemory, path, std::vector<std::shared_ptr<DataObjects::Object3D>>{});
    set->initForWriting(title);
    return set;
}

std::unique_ptr<Object3DSet> Object3DSet::createInMemory(
    const std::vector<std::shared_ptr<DataObjects::Object3D>>& objects)
{
    return std::make_unique<Object3DSet>(objects);
}

bool Object3DSet::isObject3DSet(const I_Set& set)
{
    return set.GetTypeIdentifier() == SET_TYPE_ID_OBJECT3D;
}

QString Object3DSet::GetTypeIdentifier() const
{
    return SET_TYPE_ID_OBJECT3D;
}

QString Object3DSet::GetPath() const
{
    return m_path;
}

// In memory the path itself serves as the title. On disk the stored title wins, and an empty or
// absent one falls back to the last part of the path, so "a/b/scan" gives "scan".
QString Object3DSet::GetTitle() const
{
    if (!onDisk() || m_path.isEmpty())
        return m_path;
    QString title;
    m_parameter.GetValue("SetTitle", title);
    if (title.isEmpty())
        title = QFileInfo(m_path).fileName();
    return title;
}

bool Object3DSet::IsOpen() const
{
    return onDisk() ? m_isOpen : true;
}

// Works for sets on disk only; in memory loadObject3DIntern throws, and callers have to use
// loadObject3D.
std::unique_ptr<DataObjects::Variant> Object3DSet::load(unsigned int index) const
{
    return loadObject3DIntern(index);
}

// The index is checked as in the other getters, but the result carries no details: an object has
// no buffer layout to report.
DataObjects::BufferStructureInformation Object3DSet::GetBufferStructureInformation(unsigned int index) const
{
    if (!onDisk() && index >= m_objects.size())
        throwInvalidIndex();
    if (onDisk() && index >= m_count)
        throwInvalidSetIndex();
    return {};
}

// In memory the object's own attributes are returned as they are. On disk they come from the
// attribute stream, with the attributes describing this set and its source set added afterwards.
DataObjects::GlobalAndFrameAttributes Object3DSet::GetAttributes(unsigned int index) const
{
    DataObjects::GlobalAndFrameAttributes result;
    if (!onDisk())
    {
        if (index >= m_objects.size())
            throwInvalidIndex();
        result.globalAttributes = m_objects[index]->getAttributes();
        return result;
    }
    if (index >= m_count)
        throwInvalidSetIndex();
    if (!m_attributeReader)
    {
        // Opened on first use and stored in the member only after Open has succeeded. If Open
        // throws, the member stays null and the next call tries again instead of using a
        // half-opened reader.
        auto reader = std::make_unique<Private::C_AttributeReader>();
        reader->Open(attributeStreamName());
        m_attributeReader = std::move(reader);
    }
    DataObjects::DataObjectAttributeSink sink(result.globalAttributes);
    m_attributeReader->ReadAttributes(index, sink);
    AssignCurrentSetAttributes(result.globalAttributes, m_path, index, GetTypeIdentifier());
    AssignSourceSetAttributes(result.globalAttributes, SetFileDesc(GetSourceSet(), 0));
    return result;
}

bool Object3DSet::isEmpty() const
{
    return onDisk() ? m_count == 0 : m_objects.empty();
}

// On disk this is the count read from the configuration file or set by Close. Appending does not
// change it, so objects just appended are not counted until the set is closed.
unsigned int Object3DSet::getSize() const
{
    return onDisk() ? m_count : static_cast<unsigned int>(m_objects.size());
}

// An empty set and a set of one object both give first 0 and last 0, so callers have to look at
// count. Five objects give 0 and 4.
void Object3DSet::GetInfo(unsigned int& count, unsigned int& first, unsigned int& last) const
{
    count = getSize();
    first = 0;
    last = count == 0 ? 0 : count - 1;
}

I_Set::E_SetType Object3DSet::GetSetType() const
{
    return SET_TYPE_NONE;
}

// Can be called again: after the first call the configuration file is closed, the set is not
// writable and the writer is gone, so nothing is written twice. A failure is reported only at the
// end, once both files are dealt with, and names the first file that failed.
void Object3DSet::Close()
{
    if (!onDisk())
        return;
    // The set's lock for the close's writes, and never into another set at this name.
    std::unique_ptr<SetDoor> door;
    // Comes before any write, since its callback may close the configuration file and clear
    // m_isWritable; the checks below then find nothing to store.
    if (m_isWritable)
        door = verifySameSet();
    QString failedFile;
    if (m_configFile.isOpen())
    {
        if (m_isWritable)
        {
            // The vector is the truth while writing. From here on getSize and the load methods see
            // the appended objects.
            m_count = static_cast<std::uint32_t>(m_filePositions.size());
            const PlotSetRecords::Object3DConfigHeader header{m_version, m_count};
            std::vector<PlotSetRecords::Object3DFilePositionRecord> records;
            records.reserve(m_filePositions.size());
            for (const auto& position : m_filePositions)
                records.push_back({position.fileIndex, 0, position.offset});
            // Starts at 0 to overwrite the header with count 0 from the creation. Header and
            // positions lie back to back, the layout initForReading expects.
            const bool written =
                m_configFile.seek(0) && writeAll(m_configFile, &header, sizeof(header)) &&
                writeAll(m_configFile, records.data(), static_cast<qint64>(records.size() * sizeof(records[0])));
            // The flush stands first so that it runs even after a failed write, and because
            // buffered data may only fail when it reaches the disk.
            if (!m_configFile.flush() || !written)
                failedFile = m_configFile.fileName();
        }
        m_configFile.close();
    }
    // Whatever happened, the set takes no more objects: their positions would not be stored.
    m_isWritable = false;
    if (m_attributeWriter)
    {
        try
        {
            m_attributeWriter->Close();
        }
        catch (const RTE::Exception&)
        {
            if (failedFile.isEmpty())
                failedFile = attributeStreamName() + QStringLiteral(".attr");
        }
        m_attributeWriter.reset();
    }
    if (!failedFile.isEmpty())
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Can't write file ") + failedFile);
}

// Accepts a set when the parameter file or the configuration file can be read, but the positions
// come from the latter alone. With only the parameter file there, headerBytes is 0 and one of the
// checks below throws.
void Object3DSet::initForReading()
{
    m_isOpen = C_SetUtilities::ReadSetGroupVariables(m_path + QStringLiteral(".set"), m_parameter);
    const bool configOpen = openRegularFile(m_configFile);
    m_isOpen = m_isOpen || configOpen;
    if (!m_isOpen)
        RTE_THROW(RTE::VerificationFailed, QString{});

    PlotSetRecords::Object3DConfigHeader header;
    const qint64 headerBytes =
        configOpen ? m_configFile.read(reinterpret_cast<char*>(&header), sizeof(header)) : qint64(0);
    m_version = header.version;
    m_count = header.count;
    const QString corrupt = QStringLiteral("Corrupt Object3D configuration file ") + m_configFile.fileName();
    // Checked before the size, because the layout behind the header is only known for this
    // version.
    if (m_version != PlotSetRecords::Object3DConfigVersion)
    {
        m_configFile.close();
        m_count = 0;
        RTE_THROW(RTE::VerificationFailed,
                  QStringLiteral("Can't read Object3DSet of version ") + QString::number(m_version));
    }
    // The position count must fit into the file before anything is allocated for it.
    const qint64 left = m_configFile.size() - qint64(sizeof(header));
    // The header test has to come first: for a file shorter than the header, left is negative and
    // would become a huge number as unsigned. Dividing instead of multiplying avoids overflow.
    // With room for 3 records, a count of 3 passes and 4 is corrupt.
    if (headerBytes != qint64(sizeof(header)) ||
        std::uint64_t(m_count) > std::uint64_t(left) / sizeof(PlotSetRecords::Object3DFilePositionRecord))
    {
        m_configFile.close();
        m_count = 0;
        RTE_THROW(RTE::VerificationFailed, corrupt);
    }
    // A count of 0 is valid: no bytes are asked for, the read returns 0 and the set opens empty.
    std::vector<PlotSetRecords::Object3DFilePositionRecord> records(m_count);
    const auto bytes = static_cast<qint64>(records.size() * sizeof(records[0]));
    const bool complete = m_configFile.read(reinterpret_cast<char*>(records.data()), bytes) == bytes;
    m_configFile.close();
    if (!complete)
    {
        m_count = 0;
        RTE_THROW(RTE::VerificationFailed, corrupt);
    }
    m_filePositions.clear();
    m_filePositions.reserve(records.size());
    for (const auto& record : records)
        m_filePositions.push_back({record.fileIndex, record.offset});
}

// Takes one of two ways. Replacing a set on disk goes through a staging folder when
// StagedReplaceFolder names one; otherwise the files are written in place. Both end with a
// configuration file open for Close, the guard released and the set tied to its folder.
void Object3DSet::initForWriting(const QString& title)
{
    m_parameter.Add("SetType", 32768);
    m_parameter.Add("SetTime", C_SetUtilities::GetCurrentSetTime());
    m_parameter.Add("SetTitle", title);
    // A create that fails removes the folders and files it made.
    SetCreateGuard made(m_path, {m_configFile.fileName()});
    // A set that replaces one there is made whole in its staging folder and moved in through
    // the journal: a kill leaves the old set or the new one, never the new parameter file
    // beside the old set's data files.
    const QString setFile = m_path + QStringLiteral(".set");
    // An empty result means the direct way below. That is so for in-memory sets, when no parameter
    // file exists yet, and when StagedReplaceFolder returns nothing.
    if (const QString real = onDisk() && !m_configFile.fileName().isEmpty() && QFileInfo(setFile).isFile()
                                 ? StagedReplaceFolder(m_path)
                                 : QString();
        !real.isEmpty())
    {
        m_version = PlotSetRecords::Object3DConfigVersion;
        const PlotSetRecords::Object3DConfigHeader header{m_version, 0};
        CreatePlotSetStaged(real, m_path, m_parameter, m_configFile.fileName(),
                            QByteArrayView(reinterpret_cast<const char*>(&header), sizeof(header)));
        // No Truncate here, unlike below: the header with count 0 was already handed to
        // CreatePlotSetStaged and has to survive, so that the set reads as empty until Close.
        m_isOpen = m_configFile.open(QIODevice::ReadWrite);
        if (!m_isOpen)
            RTE_THROW(RTE::VerificationFailed,
                      QStringLiteral("Can't open file '") + m_configFile.fileName() + QStringLiteral("' for writing"));
        made.keep();
        m_isWritable = true;
        // Records which set was created here; verifySameSet checks against it before each append
        // and before the close.
        m_tie.tie(m_path);
        return;
    }
    MakeSetFolder(m_path, m_path);
    // Records are placed by the sizes of the data files: none may be left from before. What
    // the old set owns is listed while its parameter file still says so, and goes once the
    // new parameter file is written, so that a create that fails leaves the folder as it was.
    const QStringList toClear =
        onDisk() ? C_SetUtilities::SetFilesToClear(m_path, SET_TYPE_ID_OBJECT3D) : QStringList();
    if (!C_SetUtilities::WriteSettings(setFile, m_parameter, ""))
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Can't write set file ") + setFile);
    C_SetUtilities::RemoveSetFiles(m_path, toClear);

    if (!m_configFile.fileName().isEmpty())
    {
        m_isOpen = m_configFile.open(QIODevice::ReadWrite | QIODevice::Truncate);
        if (!m_isOpen)
            RTE_THROW(RTE::VerificationFailed,
                      QStringLiteral("Can't open file '") + m_configFile.fileName() + QStringLiteral("' for writing"));
        m_version = PlotSetRecords::Object3DConfigVersion;
        // The count starts at 0, so if the process ends before Close, the file still describes a
        // valid set without objects.
        const PlotSetRecords::Object3DConfigHeader header{m_version, 0};
        const bool written = writeAll(m_configFile, &header, sizeof(header));
        if (!m_configFile.flush() || !written)
        {
            m_configFile.close();
            m_isOpen = false;
            RTE_THROW(RTE::VerificationFailed, QStringLiteral("Can't write file ") + m_configFile.fileName());
        }
    }
    made.keep();
    m_isWritable = true;
    if (onDisk())
        m_tie.tie(m_path);
}

// The returned door has to be kept in a local variable for as long as the caller writes; dropping
// it early would end the lock before the write is done.
std::unique_ptr<SetDoor> Object3DSet::verifySameSet()
{
    // Nothing more goes into the other set: the configuration file and the attribute
    // stream are closed without writing what they still buffer.
    return m_tie.enter([this] {
        closeUnwritten(m_configFile);
        m_isWritable = false;
        if (m_attributeWriter)
            m_attributeWriter->discard();
        m_attributeWriter.reset();
    });
}

// On disk the transformation is stored as given and is multiplied with the first one when read
// back. In memory the object is copied, so later changes to the argument do not reach the set.
std::uint64_t Object3DSet::appendWithRelativeTransformation(const DataObjects::Object3D& object)
{
    if (onDisk())
        return appendOnDisk(object);
    if (m_objects.empty())
        updateCache(0, object.getTransformation(), object.getScaling());
    m_objects.push_back(object.createCopyAsObject3D());
    // An empty map means "not computed", so clearing it makes the next getIndex build it anew with
    // the new object included. The other append paths do the same.
    m_timestampIndexMap.clear();
    return m_objects.size() - 1;
}

// An index of an object already on disk reuses its data and stores just a new transformation and
// attributes. Any other index appends the whole object, as does every call in memory, where
// m_filePositions stays empty.
std::uint64_t Object3DSet::appendWithRelativeTransformation(const DataObjects::Object3D& object, unsigned long index)
{
    if (index < m_filePositions.size())
        return appendWithRelativeTransformation(index, object.getTransformation(), object.getScaling(),
                                                object.getAttributes());
    return appendWithRelativeTransformation(object);
}

std::uint64_t Object3DSet::appendWithRelativeTransformation(unsigned long index, const Math::Euclidean& transformation,
                                                            double scaling, const DataObjects::Attributes& attributes)
{
    if (onDisk())
        return appendReusingOnDisk(index, transformation, scaling, attributes);
    if (index >= m_objects.size())
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Invalid object index ") + QString::number(index));
    std::shared_ptr<DataObjects::Object3D> copy = m_objects[index]->createCopyAsObject3D();
    copy->setTransformation(transformation);
    if (&attributes != &copy->getAttributes())
    {
        // The attributes may belong to the original, which the copy does not touch.
        const DataObjects::AttributesContainer newAttributes(attributes);
        copy->getAttributes().clear();
        copy->getAttributes().addAttributes(newAttributes, true);
    }
    m_objects.push_back(std::move(copy));
    m_timestampIndexMap.clear();
    return m_objects.size() - 1;
}

std::uint64_t Object3DSet::appendWithAbsoluteTransformation(const DataObjects::Object3D& object)
{
    return makeAbsolute(appendWithRelativeTransformation(object), object);
}

std::uint64_t Object3DSet::appendWithAbsoluteTransformation(const DataObjects::Object3D& object, unsigned long index)
{
    return makeAbsolute(appendWithRelativeTransformation(object, index), object);
}

// Relies on the relative append having run before: it stored the absolute transformation, which is
// replaced here by one relative to object 0. Reading multiplies with the first again, so the
// absolute one comes back. With pure shifts along one axis, first 10 and absolute 15 store 5, and
// reading gives 5 + 10 = 15.
std::uint64_t Object3DSet::makeAbsolute(std::uint64_t index, const DataObjects::Object3D& object)
{
    // In memory every object keeps its own transformation, which already is the absolute one.
    if (index == 0 || !onDisk())
        return index;
    if (!m_hasFirstTransformation)
        RTE_THROW(RTE::VerificationFailed,
                  QStringLiteral("Object3DSet::appendWithAbsoluteTransformation missing first transformation"));
    updateTransformation(index, object.getTransformation() * m_firstTransformation.GetInverted(), object.getScaling());
    return index;
}

// Writes the object's data first, then its transformation and attributes. The position counts only
// if all three succeed; data left by a failed append stays in the file without a position pointing
// to it, and the next record is placed behind it.
std::uint64_t Object3DSet::appendOnDisk(const DataObjects::Object3D& object)
{
    if (!m_isWritable)
        throwReadMode();
    // The set's lock for the write, and never into another set at this name.
    const std::unique_ptr<SetDoor> door = verifySameSet();
    m_timestampIndexMap.clear();

    std::uint32_t fileIndex = 0;
    if (!m_filePositions.empty())
    {
        const std::uint32_t last = m_filePositions.back().fileIndex;
        QFile lastFile(getFileName(last));
        if (!openRegularFile(lastFile))
            RTE_THROW(RTE::VerificationFailed, QStringLiteral("Can't open file for reading: ") + lastFile.fileName());
        const auto size = static_cast<std::uint64_t>(lastFile.size());
        // The limit is tested before writing, so a file may exceed it by one record. With a limit
        // of 100 and a file of 90, a record of 50 still goes there and makes it 140; the next
        // append then moves on to the following file.
        fileIndex = size > m_maxFileSize ? last + 1 : last;
    }

    QFile data(getFileName(fileIndex));
    if (!data.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Can't open file for writing: ") + data.fileName());
    // The record starts where the file ends now.
    const auto offset = static_cast<std::uint64_t>(data.size());
    writeObject3DToFile(data, object);
    data.close();

    // Has to come before updateTransformation, which rejects an index not yet covered by
    // m_filePositions.
    m_filePositions.push_back({fileIndex, offset});
    const std::uint64_t index = m_filePositions.size() - 1;
    try
    {
        updateTransformation(index, object.getTransformation(), object.getScaling());
        storeAttributes(object.getAttributes());
    }
    catch (...)
    {
        // Close must not record an object whose transformation or attributes are missing.
        m_filePositions.pop_back();
        throw;
    }
    return index;
}

// Adds an entry pointing to data already written, so no data file grows. If entry 0 is file 0,
// offset 0, reusing it as object 2 gives entry 2 the same file and offset, with its own
// transformation and attributes.
std::uint64_t Object3DSet::appendReusingOnDisk(unsigned long index, const Math::Euclidean& transformation,
                                               double scaling, const DataObjects::Attributes& attributes)
{
    if (!m_isWritable)
        throwReadMode();
    // The set's lock for the write, and never into another set at this name.
    const std::unique_ptr<SetDoor> door = verifySameSet();
    if (index >= m_filePositions.size())
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Invalid object index ") + QString::number(index));
    m_timestampIndexMap.clear();
    // Appending a vector's own element is allowed by the standard even when the vector has to
    // reallocate.
    m_filePositions.push_back(m_filePositions[index]);
    const std::uint64_t newIndex = m_filePositions.size() - 1;
    try
    {
        updateTransformation(newIndex, transformation, scaling);
        storeAttributes(attributes);
    }
    catch (...)
    {
        m_filePositions.pop_back();
        throw;
    }
    return newIndex;
}

// Called once for each appended object, in the same order as the positions, since GetAttributes
// looks the entry up by the object's index. The writer is created by the first append and closed
// by Close.
void Object3DSet::storeAttributes(const DataObjects::Attributes& attributes)
{
    if (!m_attributeWriter)
    {
        auto writer = std::make_unique<AttributeWriter>();
        writer->Open(attributeStreamName());
        m_attributeWriter = std::move(writer);
    }
    const DataObjects::AttributesContainer container(attributes);
    Private::storeAttributesContainerIntoAttributeSink(container, *m_attributeWriter);
    // Needed even for an object without attributes; leaving it out would shift the entries of all
    // later objects.
    m_attributeWriter->NextImage();
}

// Serves both new and existing objects. The cache is updated first, so a new transformation for
// object 0 also changes what relative ones are combined with on later reads.
void Object3DSet::updateTransformation(unsigned long index, const Math::Euclidean& transformation, double scaling)
{
    updateCache(index, transformation, scaling);
    if (!onDisk())
    {
        if (index >= m_objects.size())
            throwInvalidIndex();
        m_objects[index]->setTransformation(transformation);
        return;
    }
    if (index >= m_filePositions.size())
        throwInvalidIndex();

    QFile file(getTransformationFileName());
    if (!file.open(QIODevice::ReadWrite))
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Can't store file ") + file.fileName());
    // With records of size S, object 3 lies at 3 * S and the file must reach 4 * S. It only ever
    // grows here, so rewriting an early record keeps the later ones.
    const auto position = static_cast<qint64>(TransformationRecordBytes * index);
    const qint64 needed = position + qint64(TransformationRecordBytes);
    if (file.size() < needed && !file.resize(needed))
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Failed to resize file ") + file.fileName());
    if (!file.seek(position))
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Seek failed for file ") + file.fileName());
    const PlotSetRecords::RandomAccessTransformation record(transformation, scaling);
    const bool written = writeAll(file, &record, sizeof(record));
    if (!file.flush() || !written)
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Can't write file ") + file.fileName());
}

// Only object 0 matters, because the others on disk are relative to it. The members are changed in
// a const method since readTransformation fills the same cache while loading.
void Object3DSet::updateCache(unsigned long index, const Math::Euclidean& transformation, double /*scaling*/) const
{
    if (index != 0)
        return;
    m_firstTransformation = transformation;
    m_hasFirstTransformation = true;
}

// Takes effect with the next append; files already written are left as they are.
void Object3DSet::setMaxFileSize(unsigned long long size)
{
    m_maxFileSize = size;
}

// The two modes treat a large index differently. On disk it throws, while in memory it is brought
// down to the last object: with 3 objects, index 7 returns object 2. An empty in-memory set throws
// std::out_of_range.
std::unique_ptr<DataObjects::Object3D> Object3DSet::loadObject3D(unsigned int index) const
{
    if (onDisk())
        return loadObject3DIntern(index);
    if (m_objects.empty())
        throw std::out_of_range("Invalid index");
    if (index >= m_objects.size())
        index = static_cast<unsigned int>(m_objects.size() - 1);
    return m_objects[index]->createCopyAsObject3D();
}

std::unique_ptr<DataObjects::Object3D> Object3DSet::loadObject3D(unsigned long index) const
{
    return loadObject3D(narrowSetIndex(index));
}

std::unique_ptr<DataObjects::Object3D> Object3DSet::loadObject3DIntern(unsigned int index) const
{
    if (!onDisk())
        RTE_THROW(RTE::Exception, QStringLiteral("Object3DSet in memory doesn't support unique ptr yet."));
    // Both limits are needed: during writing m_filePositions is ahead of m_count, so an object
    // appended but not yet closed cannot be loaded.
    if (index >= m_count || index >= m_filePositions.size())
        throwInvalidSetIndex();

    const Object3DFilePosition position = m_filePositions[index];
    QFile file(getFileName(position.fileIndex));
    if (!openRegularFile(file))
        throwSetFileFailed(QStringLiteral("Can't open file for reading: ") + file.fileName(), file.fileName());
    // A position must lie inside its data file.
    if (position.offset >= static_cast<std::uint64_t>(file.size()) || !file.seek(static_cast<qint64>(position.offset)))
        throwSetFileFailed(QStringLiteral("Can't access Object3D ") + QString::number(index) +
                               QStringLiteral(" in file ") + file.fileName(),
                           file.fileName());
    auto object = readObject3DFromFile(file);
    file.close();

    // The data file holds the object as it was when first written. An entry that reuses the data
    // differs in transformation and attributes, so both are replaced here.
    readTransformation(index, *object);
    const DataObjects::GlobalAndFrameAttributes attributes = GetAttributes(index);
    object->getAttributes().clear();
    object->getAttributes().addAttributes(attributes.globalAttributes, true);
    return object;
}

// Leaves the object's transformation as it is when the file is absent, too short for this index or
// unreadable; none of these is treated as an error.
void Object3DSet::readTransformation(unsigned long index, DataObjects::Object3D& object) const
{
    QFile file(getTransformationFileName());
    if (!openRegularFile(file))
        return;
    const auto size = static_cast<std::uint64_t>(file.size());
    // Integer division counts whole records only: a file of two and a half records has indexes 0
    // and 1, and the cut-off rest is never read.
    if (index >= size / TransformationRecordBytes)
        return;
    auto readRecord = [&file](std::uint64_t i, PlotSetRecords::RandomAccessTransformation& record) {
        return file.seek(static_cast<qint64>(i * TransformationRecordBytes)) &&
               file.read(reinterpret_cast<char*>(&record), sizeof(record)) == qint64(sizeof(record));
    };
    // Record 0 is needed for every other index, so it is read once and kept. During writing,
    // updateCache has normally set it already.
    if (!m_hasFirstTransformation)
    {
        PlotSetRecords::RandomAccessTransformation first;
        if (!readRecord(0, first))
            return;
        m_firstTransformation = first.getTransformation();
        m_hasFirstTransformation = true;
    }
    if (index == 0)
    {
        object.setTransformation(m_firstTransformation);
        return;
    }
    PlotSetRecords::RandomAccessTransformation record;
    if (!readRecord(index, record))
        return;
    // Undoes the inverse applied by makeAbsolute. The order of the factors matters, since such
    // transformations do not commute in general.
    object.setTransformation(record.getTransformation() * m_firstTransformation);
}

void Object3DSet::loadTransformation(unsigned long index, Math::Euclidean& transformation, double& scaling) const
{
    if (!onDisk())
    {
        if (index >= m_objects.size())
            throwInvalidIndex();
        transformation = m_objects[index]->getTransformation();
        scaling = m_objects[index]->getScaling();
        return;
    }
    // Checks the positions rather than m_count, so this also works for objects appended before
    // Close.
    if (index >= m_filePositions.size())
        throwInvalidIndex();
    // A default object serves as the target, so without a stored record the caller gets its
    // default transformation.
    DataObjects::Object3D object;
    readTransformation(index, object);
    transformation = object.getTransformation();
    scaling = object.getScaling();
}

// Builds the map on first use after an append. If no object has a timestamp the map stays empty,
// and each call scans all attributes again.
std::optional<std::uint32_t> Object3DSet::getIndex(const std::optional<RTE::TimeStamp>& stamp)
{
    if (!stamp)
        return std::nullopt;
    if (m_timestampIndexMap.empty())
        computeTimestampIndexMap();
    const auto found = m_timestampIndexMap.find(*stamp);
    if (found == m_timestampIndexMap.end())
        return std::nullopt;
    return found->second;
}

// Objects without a timestamp are skipped. emplace does not replace an existing key, so of objects
// 2 and 5 with the same timestamp, 2 is found.
void Object3DSet::computeTimestampIndexMap()
{
    const unsigned int size = getSize();
    for (unsigned int index = 0; index < size; ++index)
    {
        const DataObjects::GlobalAndFrameAttributes attributes = GetAttributes(index);
        const std::string& key = Attr::timestamp;
        if (!attributes.globalAttributes.contains(key))
            continue;
        const QString text = attributes.globalAttributes.attributeValue(key).toUnicode();
        m_timestampIndexMap.emplace(RTE::TimeStamp::FromISO8601String(text), index);
    }
}

// The number is the fileIndex stored with each position, so changing this pattern would cut
// existing sets off from their data.
QString Object3DSet::getFileName(unsigned int n) const
{
    return QStringLiteral("%1/data-%2.object3d").arg(m_path, QString::number(n));
}

QString Object3DSet::getTransformationFileName() const
{
    return QStringLiteral("%1/transformation.object3d").arg(m_path);
}

QString Object3DSet::configFileName() const
{
    return QStringLiteral("%1/config.object3d").arg(m_path);
}

// Names the stream without an extension, as both the attribute reader and writer are opened with
// it; Close adds ".attr" just for its error message.
QString Object3DSet::attributeStreamName() const
{
    return QStringLiteral("%1/attributes").arg(m_path);
}

// Registration with the set factory while the library loads.
class SetRegisterSET_TYPE_IDENTIFIER_OBJECT3D
{
public:
    SetRegisterSET_TYPE_IDENTIFIER_OBJECT3D()
    {
        C_SetFactory::Instance().registerIdentifier(SET_TYPE_IDENTIFIER_OBJECT3D, createObject3DSet, openObject3DSet,
                                                    {});
    }
};
// Exists for its constructor alone, which runs during static initialisation and lets the factory
// create and open sets of this type by identifier.
const SetRegisterSET_TYPE_IDENTIFIER_OBJECT3D registerSET_TYPE_IDENTIFIER_OBJECT3D;
} // namespace SetApi
