/*
 * Records in a buffer's attributes which set and buffer it came from, and follows such records and
 * the sets' own source paths back up the chain. Indices are one-based in the attributes and
 * zero-based in SetFileDesc. Where the attributes do not settle the answer, the lookups hand over
 * to GetSourceFile, which opens one set after the other and translates the buffer position at each
 * step. The walks end at a set of the wanted type, at one that does not open, or at one already
 * passed.
 */
#include "Core/Sets/SourceSetTools.h"

#include "Core/Sets/C_NullSet.h"
#include "Core/Sets/C_SetFactory.h"
#include "Core/Sets/C_SetUtilities.h"
#include "Core/Sets/I_MultiSet.h"
#include "Core/Sets/SetIndex.h"
#include "Core/Sets/Tools.h"

#include "Core/DataObjects/Attributes.h"
#include "Core/DataObjects/ImageBufferVariant.h"
#include "Core/DataObjects/RGBImageBuffer.h"
#include "Core/DataObjects/VectorBuffer.h"

#include "Core/Buffer/BufferAttributes.h"

#include "Core/Common/Attr.h"
#include "Core/Common/Exception.h"

#include <QDir>
#include <QFileInfo>

#include <set>

namespace SetApi
{
namespace
{
constexpr I_Set::E_SetType imageType = I_Set::SET_TYPE_IMAGE;
// The type bit that getImageSourceSet accepts beside the image type.
constexpr std::uint32_t recordingBit = 0x1000;

C_SetFactory& factory()
{
    return C_SetFactory::Instance();
}

// A missing attribute gives a null text, so a caller can test for isEmpty().
QString textOf(const DataObjects::Attributes& attributes, const std::string& name)
{
    return attributes.contains(name) ? attributes.attributeValue(name).toString() : QString();
}

//! A one-based index attribute as a zero-based index; none below 1.
std::optional<unsigned int> zeroBased(const DataObjects::Attributes& attributes, const std::string& name)
{
    const int n = attributes.attributeValue(name).value<int>();
    // 1 becomes 0; without this test a 0 would wrap to the largest unsigned index.
    if (n < 1)
        return std::nullopt;
    return static_cast<unsigned int>(n - 1);
}

//! The zero-based buffer index of a numbered file (B00012.im7 and B00012_Left.im7 give
//! 11); none for the number 0. Digits of the extension do not count.
std::optional<unsigned int> indexOfFile(const QString& fileName)
{
    const int index = C_SetUtilities::GetIndexFromFileName(QFileInfo(fileName).completeBaseName());
    // Tested while still signed: the cast below would turn -1 into the valid-looking index
    // 4294967295.
    if (index < 0)
        return std::nullopt;
    return static_cast<unsigned int>(index);
}

QString absoluteFolderOf(const QString& fileName)
{
    return QFileInfo(fileName).absolutePath();
}

//! The name by which a walk remembers the sets it passed.
QString identity(const QString& setPath)
{
    // Absolute and cleaned, so that "/p/a/../b" and "/p/b" are one entry; the walks compare these
    // texts to notice a chain that comes back to a set.
    return QDir::cleanPath(QFileInfo(C_SetUtilities::PrepareSetName(setPath)).absoluteFilePath());
}

//! The set a buffer file lies in, and the buffer's index there.
SetFileDesc setFileDescOfFile(const QString& fileName)
{
    const QString folder = absoluteFolderOf(fileName);
    // A numbered file outside any set gives an empty description, as does a file in a set without
    // a usable number.
    if (!factory().Exists(folder))
        return SetFileDesc();
    const std::optional<unsigned int> index = indexOfFile(fileName);
    return index ? SetFileDesc(folder, *index) : SetFileDesc();
}

//! The image buffer up the chain from a buffer of a set.
SetFileDesc imageSourceOf(const SetFileDesc& desc)
{
    if (!desc.IsValid())
        return SetFileDesc();
    // GetSourceFile tests the type only from the first source upwards, so the set in desc is never
    // its own answer, even when it is an image set.
    return GetSourceFile(desc.path, desc.index, imageType).value_or(SetFileDesc());
}

std::shared_ptr<I_Set> nullSet()
{
    return std::make_shared<C_NullSet>();
}

//! A set on the way up a source chain, opened through the factory. One that cannot be
//! opened (a set that is there but cannot be read) gives a null pointer, and the walk ends
//! without a result; the reason goes to the set log under the name of the walk.
std::shared_ptr<I_Set> openOnTheWay(const QString& path, const char* walk)
{
    try
    {
        return factory().Open(path, true);
    }
    catch (const RTE::Exception& error)
    {
        C_SetUtilities::LogSetNotUsable(QLatin1String(walk), QStringLiteral("no source"), path, error);
        return nullptr;
    }
}
} // namespace

void AssignSourceSetAttributes(DataObjects::Attributes& attributes, const SetFileDesc& source)
{
    attributes.setValue<QString>(Attr::sourceSet, source.path);
    // Widened to 64 bits before the 1 is added: index 11 is written as "12", and the largest
    // unsigned int becomes "4294967296" instead of wrapping to "0".
    attributes.setValue<QString>(Attr::sourceSetIndex, QString::number(quint64(source.index) + 1));
}

void AssignSourceSetAttributes(BufferApi::I_Buffer& buffer, const SetFileDesc& source)
{
    BufferApi::C_BufferAttributes attributes(&buffer);
    attributes.SetString(Attr::sourceSet, source.path);
    attributes.SetString(Attr::sourceSetIndex, QString::number(quint64(source.index) + 1));
}

void AssignSourceSetAttributes(DataObjects::Variant& object, const SetFileDesc& source)
{
    // An object of none of these three types stays as it is, and the caller is not told.
    if (auto* image = dynamic_cast<DataObjects::ImageBufferVariant*>(&object))
        AssignSourceSetAttributes(image->GetGlobalAttributes(), source);
    else if (auto* vectors = dynamic_cast<DataObjects::VectorBuffer*>(&object))
        AssignSourceSetAttributes(vectors->GetGlobalAttributes(), source);
    else if (auto* rgb = dynamic_cast<DataObjects::RGBImageBuffer*>(&object))
        AssignSourceSetAttributes(rgb->GetGlobalAttributes(), source);
}

// Uses a pair of attributes of its own, so that a buffer can carry this record beside the one of
// its source set without either overwriting the other.
void AssignMultiSetAsSingleSetAttributes(DataObjects::Attributes& attributes, const SetFileDesc& multiSet)
{
    attributes.setValue<QString>(Attr::multiSetProcessedAsSingleSet, multiSet.path);
    attributes.setValue<QString>(Attr::multiSetProcessedAsSingleSetIndex, QString::number(quint64(multiSet.index) + 1));
}

void AssignMultiSetAsSingleSetAttributes(BufferApi::I_Buffer& buffer, const SetFileDesc& multiSet)
{
    BufferApi::C_BufferAttributes attributes(&buffer);
    attributes.SetString(Attr::multiSetProcessedAsSingleSet, multiSet.path);
    attributes.SetString(Attr::multiSetProcessedAsSingleSetIndex, QString::number(quint64(multiSet.index) + 1));
}

SetFileDesc GetSetFileDesc(const DataObjects::Attributes& attributes)
{
    // The load set goes before the load file. An index below 1 ends the search at once, even when
    // a load file is recorded, whereas a path that is no set any more falls through to the file.
    if (attributes.contains(Attr::loadSet) && attributes.contains(Attr::loadSetIndex))
    {
        const QString path = textOf(attributes, Attr::loadSet);
        const std::optional<unsigned int> index = zeroBased(attributes, Attr::loadSetIndex);
        if (!index)
            return SetFileDesc();
        if (factory().Exists(path))
            return SetFileDesc(path, *index);
    }
    if (attributes.contains(Attr::loadFile))
    {
        // Numbered names with a title behind the number (B00012_Left.im7) count by the number.
        const QString file = textOf(attributes, Attr::loadFile);
        // A file without a usable number stands for buffer 0. The folder is not checked to be a
        // set here, unlike the path above.
        return SetFileDesc(absoluteFolderOf(file), indexOfFile(file).value_or(0));
    }
    return SetFileDesc();
}

SetFileDesc GetSetFileDesc(const DataObjects::VectorBuffer& buffer)
{
    return GetSetFileDesc(buffer.GetGlobalAttributes());
}

SetFileDesc GetSetFileDesc(const DataObjects::ImageBufferVariant& buffer)
{
    return GetSetFileDesc(buffer.GetGlobalAttributes());
}

SetFileDesc GetSourceSet(const DataObjects::Attributes& attributes)
{
    // A recorded source file decides alone: when it lies in no set the result is empty, and the
    // source set attributes are not looked at.
    if (HasSourceFilename(attributes))
        return setFileDescOfFile(GetFilenameOfSourceBuffer(attributes));
    if (attributes.contains(Attr::sourceSet) && attributes.contains(Attr::sourceSetIndex))
    {
        const QString path = textOf(attributes, Attr::sourceSet);
        // A recorded source set that does not exist is passed over, and the search starts instead
        // from where the buffer was loaded.
        if (factory().Exists(path))
        {
            const std::optional<unsigned int> index = zeroBased(attributes, Attr::sourceSetIndex);
            if (!index)
                return SetFileDesc();
            const SetFileDesc desc(path, *index);
            const std::shared_ptr<I_Set> source = openOnTheWay(path, "GetSourceSet");
            if (!source)
                return SetFileDesc();
            // An image set is the answer with the recorded index. A set of another type is only a
            // step on the way, and the image set is looked for above it.
            if (source->GetSetType() & imageType)
                return desc;
            return imageSourceOf(desc);
        }
    }
    return imageSourceOf(GetSetFileDesc(attributes));
}

SetFileDesc GetSourceSet(const DataObjects::VectorBuffer& buffer)
{
    return GetSourceSet(buffer.GetGlobalAttributes());
}

SetFileDesc GetSourceSet(const DataObjects::ImageBufferVariant& buffer)
{
    const DataObjects::Attributes& attributes = buffer.GetGlobalAttributes();
    if (HasSourceFilename(attributes))
        return setFileDescOfFile(GetFilenameOfSourceBuffer(attributes));
    // The source set attributes are not asked here, unlike in the overload for attributes: without
    // a source file the walk starts at the buffer's own file, whose name must then carry a number.
    return DetectSourceFile(GetFilenameOfBuffer(attributes), imageType).value_or(SetFileDesc());
}

QString GetCurrentSet(const BufferApi::I_Buffer& buffer)
{
    // C_BufferAttributes is built on a non-const buffer, hence the cast; only GetString is called
    // on it.
    const QString file =
        BufferApi::C_BufferAttributes(const_cast<BufferApi::I_Buffer*>(&buffer)).GetString(Attr::loadFile);
    if (file.isEmpty())
        return QString();
    // Both separators count, since a path can mix them: "D:\p\set/B00001.im7" gives "D:\p\set". A
    // name without any comes back whole.
    const qsizetype separator = std::max(file.lastIndexOf(QLatin1Char('/')), file.lastIndexOf(QLatin1Char('\\')));
    return separator < 0 ? file : file.left(separator);
}

std::shared_ptr<I_Set> getCurrentSet(const DataObjects::Attributes& attributes)
{
    QString path = textOf(attributes, Attr::loadSet);
    // The folder of the load file goes before the load set here, the reverse of the order in
    // GetSetFileDesc.
    if (attributes.contains(Attr::loadFile))
        path = absoluteFolderOf(textOf(attributes, Attr::loadFile));
    if (path.isEmpty() || !factory().Exists(path))
        return nullptr;
    // Not opened through openOnTheWay, so an RTE::Exception for a set that cannot be read reaches
    // the caller.
    return factory().Open(path, true);
}

std::optional<SetFileDesc> GetSourceFile(const QString& setPath, unsigned int index, I_Set::E_SetType wanted)
{
    // Holds the start and each set passed since, so that a source chain that closes on itself ends
    // the walk instead of running for ever.
    std::set<QString> passed;
    std::shared_ptr<I_Set> current = openOnTheWay(setPath, "GetSourceFile");
    if (!current)
        return std::nullopt;
    passed.insert(identity(current->GetPath()));
    SetIndex position;
    // For a sub set the chain goes on from its multi set, whose source path is read below. The
    // position is then a pair: buffer 4 of sub set 2 enters as SetIndex(4, 2).
    if (IsSetPartOfAnyMultiSet(current))
    {
        const std::shared_ptr<I_MultiSet> multiSet = GetMultiSetFromSubSet(current);
        const unsigned int subSet = multiSet->GetSubSetIndex(current);
        std::shared_ptr<I_Set> multiSetAsSet = std::dynamic_pointer_cast<I_Set>(multiSet);
        if (!multiSetAsSet)
            return std::nullopt;
        position = GetSourceSetIndex(multiSetAsSet, SetIndex(index, subSet));
        current = multiSetAsSet;
        passed.insert(identity(current->GetPath()));
    }
    else
    {
        position = GetSourceSetIndex(current, SetIndex(index, 0));
    }

    // Up the chain until a set of the wanted type; a set met twice ends the walk.
    current = openOnTheWay(current->GetSourceSet(), "GetSourceFile");
    while (true)
    {
        // The null test has to come first, and insert both records the set and reports whether it
        // was met before.
        if (!current || !current->IsOpen() || !passed.insert(identity(current->GetPath())).second)
            return std::nullopt;
        // One common bit is enough here: a wanted 0x3 is met by the type 0x1. The GetSourceSet
        // overload that takes a set by reference asks for all bits.
        if (static_cast<std::int32_t>(current->GetSetType() & wanted) > 0)
            break;
        // The position must be translated while current is still the lower set; once current has
        // moved up, the new position belongs to it.
        position = GetSourceSetIndex(current, position);
        current = openOnTheWay(current->GetSourceSet(), "GetSourceFile");
    }
    if (IsMultiSet(current))
    {
        // An index that names no sub set is an error; a sub set that cannot be read ends the
        // walk without a result.
        const std::shared_ptr<I_MultiSet> multiSet = CastToMultiSet(current);
        try
        {
            current = multiSet->getSubSetAt(position.subSetIndex);
        }
        catch (const RTE::FileError& error)
        {
            C_SetUtilities::LogSetNotUsable(QStringLiteral("GetSourceFile"), QStringLiteral("no source"),
                                            multiSet->GetPath(), error);
            return std::nullopt;
        }
    }
    // After a multi set, current is the sub set, so the path is the sub set's and the index counts
    // inside it.
    return SetFileDesc(current->GetPath(), static_cast<unsigned int>(position.index));
}

std::optional<SetFileDesc> DetectSourceFile(const QString& fileName, I_Set::E_SetType wanted)
{
    const std::optional<unsigned int> index = indexOfFile(fileName);
    // No number means no result; there is no fallback to buffer 0 as in GetSetFileDesc, because
    // the walk needs the real position.
    if (fileName.isEmpty() || !index)
        return std::nullopt;
    return GetSourceFile(absoluteFolderOf(fileName), *index, wanted);
}

std::shared_ptr<I_Set> GetSourceSet(const I_Set& set, I_Set::E_SetType wanted)
{
    // The start counts as passed, so a set that names itself as its source gives the null set.
    std::set<QString> passed{identity(set.GetPath())};
    QString source = set.GetSourceSet();
    while (true)
    {
        if (source.isEmpty())
            return nullSet();
        std::shared_ptr<I_Set> opened = openOnTheWay(source, "GetSourceSet");
        if (!opened || !opened->IsOpen() || !passed.insert(identity(opened->GetPath())).second)
            return nullSet();
        // All wanted bits must be there: with a wanted 0x3 and the type 0x1, the bit 0x2 is left
        // over and the walk goes on.
        if ((wanted & ~opened->GetSetType()) == 0)
            return opened;
        source = opened->GetSourceSet();
    }
}

std::shared_ptr<I_Set> GetSourceSet(std::shared_ptr<I_Set> set)
{
    if (!set)
        return nullSet();
    const std::shared_ptr<I_Set> source = openOnTheWay(set->GetSourceSet(), "GetSourceSet");
    // One step up, whatever the type. A C_NullSet takes the place of a set that did not open, so
    // the result needs no test for a null pointer.
    return source ? source : nullSet();
}

std::shared_ptr<I_Set> GetSourceSet(std::shared_ptr<I_Set> set, I_Set::E_SetType wanted)
{
    if (!set)
        return nullptr;
    // The walk needs a buffer to start from and gets the zero-based index 1. Only the path of the
    // result is used; where the source is a multi set, that is the sub set this buffer leads to.
    // Finding nothing gives a null pointer here, not a C_NullSet.
    const std::optional<SetFileDesc> found = GetSourceFile(set->GetPath(), 1, wanted);
    if (!found)
        return nullptr;
    return factory().Open(found->path, true);
}

std::shared_ptr<I_Set> getImageSourceSet(const I_Set& set)
{
    // Either bit is enough, so a recording is its own image source. Only a reference is at hand,
    // so the shared pointer comes from the factory by the set's path.
    if (set.GetSetType() & (imageType | recordingBit))
        return factory().Open(set.GetPath(), true);
    return GetSourceSet(set, imageType);
}

QString GetSourceSetPath(const QString& setPath)
{
    const std::shared_ptr<I_Set> set = factory().Open(setPath, false);
    if (set->IsOpen())
        return set->GetSourceSet();
    // Where no set opens, the given path itself comes back, absolute and cleaned, whereas an
    // opened set without a source gives an empty text.
    return QDir::cleanPath(QFileInfo(setPath).absoluteFilePath());
}
} // namespace SetApi
