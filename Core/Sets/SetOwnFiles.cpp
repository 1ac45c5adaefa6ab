#include "Core/Sets/SetOwnFiles.h"

#include "Core/Sets/AdditionalSettings.h"
#include "Core/Sets/C_DataSetParameter.h"
#include "Core/Sets/C_SetUtilities.h"
#include "Core/Sets/I_Set.h"
#include "Core/Sets/LinkedRangedSet.h"
#include "Core/Sets/StreamSet.h"
#include "Core/Sets/StreamSetIndex.h"
#include "Core/Sets/ReaderWriter/ImsFormat.h"
#include "Core/Sets/SubSetParameter.h"

#include "Core/Common/CycleTimestampsFormat.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>

#include <algorithm>
#include <climits>
#include <cstring>
#include <exception>

#include <strings.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace SetApi
{
namespace
{
// The families of set types by the files they write into their folders.
enum class Family
{
    None,          // no readable parameter file: no set
    Native,        // buffer files "B<number>..." and the traces file
    Multi,         // the sub-set list and the sub sets' folders
    Stream,        // the index and the files its streams are named by
    ParticleField, // the particle-field data files
    XYPlot,        // the plot data, attribute, scale and unit files
    ScatterPlot,   // the plot data, attribute and scale files
    Object3D,      // the object data, transformation and configuration files
    Hypersampling, // the time-stamp files
    POD,           // the mode set inside the folder
    Other,         // a type that writes only side settings
};

const QString podModeSetName = QStringLiteral("spatial eigenmodes");

Family familyOfIdentifier(const QString& identifier)
{
    if (identifier.isEmpty() || identifier == SET_IDENTIFIER_DEFAULT || identifier == SET_IDENTIFIER_CL)
        return Family::Native;
    for (const QString& native : {SET_TYPE_ID_RECORDING, SET_TYPE_ID_IMAGE, SET_TYPE_ID_RGB, SET_TYPE_ID_VECTOR,
                                  SET_TYPE_ID_PLOT, SET_TYPE_ID_FOLDER, SET_TYPE_ID_TRASHCAN, SET_TYPE_ID_CALIBRATION,
                                  SET_TYPE_ID_PROPERTIES, SET_TYPE_ID_STRAIN_PLOT})
        if (identifier == native)
            return Family::Native;
    if (identifier == SET_IDENTIFIER_MULTISET)
        return Family::Multi;
    if (identifier == SET_IDENTIFIER_STREAMSET)
        return Family::Stream;
    if (identifier == SET_TYPE_ID_PARTICLE_FIELD)
        return Family::ParticleField;
    if (identifier == SET_TYPE_ID_XY_PLOT)
        return Family::XYPlot;
    if (identifier == SET_TYPE_ID_SCATTER_PLOT)
        return Family::ScatterPlot;
    if (identifier == SET_TYPE_ID_OBJECT3D)
        return Family::Object3D;
    if (identifier == QLatin1String("HyperSamplingSet"))
        return Family::Hypersampling;
    if (identifier == SET_TYPE_ID_POD_IMAGE || identifier == SET_TYPE_ID_POD_VECTOR)
        return Family::POD;
    return Family::Other;
}

Family familyOf(const C_DataSetParameter& parameters)
{
    if (LinkedRangedSet::hasParameter(parameters))
        return Family::Other;
    QString identifier;
    parameters.GetValue("SetIdentifier", identifier);
    return familyOfIdentifier(identifier);
}

bool matches(const QString& pattern, const QString& name)
{
    return QRegularExpression(QRegularExpression::anchoredPattern(pattern)).match(name).hasMatch();
}

// What one set's type names, read once from its parameter file (and, for multi and stream
// sets, from the list or the index in the folder).
class OwnNames
{
public:
    explicit OwnNames(const QString& setPath) : m_path(setPath)
    {
        C_DataSetParameter parameters;
        if (!C_SetUtilities::ReadSetGroupVariables(setPath + QStringLiteral(".set"), parameters))
            return;
        m_family = familyOf(parameters);
        // A set of a type registered by a host that keeps the library's sub-set list in its
        // folder is read as a multi set: its sub sets are the ones the list names.
        if (m_family == Family::Other && !LinkedRangedSet::hasParameter(parameters) &&
            QFileInfo(setPath + QLatin1Char('/') + Private::SubSetParameter::FileName).isFile())
            m_family = Family::Multi;
        // Likewise one that keeps a recording's index is read as a recording.
        else if (m_family == Family::Other && !LinkedRangedSet::hasParameter(parameters) &&
                 QFileInfo(getStreamSetConfigurationName(setPath)).isFile())
            m_family = Family::Stream;
        if (m_family == Family::Multi)
            readSubSets();
        else if (m_family == Family::Stream)
            readPrefixes();
    }

    //! The names a set of the type would write, its parameter file not read.
    OwnNames(const QString& setPath, const QString& identifier)
        : m_path(setPath), m_family(familyOfIdentifier(identifier))
    {
    }

    bool isSet() const { return m_family != Family::None; }

    bool isOwnFile(const QString& name) const
    {
        if (m_family == Family::None || name.isEmpty() || name.startsWith(QLatin1Char('.')) ||
            name.contains(QLatin1Char('/')))
            return false;
        if (AdditionalSettings::isSettingsFileName(name))
            return true;
        switch (m_family)
        {
        case Family::Native:
            return IsNativeBufferFileName(name) || name == QLatin1String("AnalogData.im7") ||
                   name == STRAIN_PLOT_SETTINGS_V2_XML || name == STRAIN_PLOT_SETTINGS_V1_XML;
        case Family::Multi:
            if (name == Private::SubSetParameter::FileName)
                return true;
            for (const QString& subSet : m_subSets)
                if (name == subSet + QLatin1String(".set") || name == subSet + QLatin1String(".hidden"))
                    return true;
            return false;
        case Family::Stream:
            return name == QLatin1String("StreamSet.xml") || name == QLatin1String("ReaderConfiguration.xml") ||
                   isNamedByPrefix(name);
        case Family::ParticleField:
            return matches(
                QStringLiteral("info\\.bin|snapshots(_[0-9]+)?\\.bin|snapshotpositions\\.bin|"
                               "scalars_[0-9]+(_[0-9]+)?\\.bin|shapes(_[0-9]+)?\\.bin|"
                               "tracks(_[0-9]+)?\\.bin|scales\\.xml|attributes(blocks)?(\\.writing)?\\.attr"),
                name);
        case Family::XYPlot:
            return matches(QStringLiteral("data\\.xyplot|attributes[0-9]*\\.attr|scales[0-9]+\\.scales|"
                                          "units[0-9]+\\.units"),
                           name);
        case Family::ScatterPlot:
            return matches(QStringLiteral("data\\.scatterplot|attributes\\.attr|scales[0-9]+\\.scales"), name);
        case Family::Object3D:
            return matches(QStringLiteral("data-[0-9]+\\.object3d|transformation\\.object3d|config\\.object3d|"
                                          "attributes\\.attr"),
                           name);
        case Family::Hypersampling:
            return name == QLatin1String(RTE::CycleTimestampsFormat::Legacy::fileName) ||
                   name == QLatin1String(RTE::CycleTimestampsFormat::OldLegacy::fileName);
        case Family::POD:
            return name == podModeSetName + QLatin1String(".set") || name == podModeSetName + QLatin1String(".hidden");
        case Family::None:
        case Family::Other:
            break;
        }
        return false;
    }

    bool isOwnFolder(const QString& name) const
    {
        if (name.isEmpty() || name.startsWith(QLatin1Char('.')) || name.contains(QLatin1Char('/')))
            return false;
        switch (m_family)
        {
        case Family::Multi:
            return m_subSets.contains(name);
        case Family::POD:
            return name == podModeSetName;
        default:
            return false;
        }
    }

    //! Whether an own folder of the name is a set of its own (a multi set's sub set, a
    //! mode set), with its own rule for the files inside.
    bool isSetFolder(const QString& name) const
    {
        return (m_family == Family::Multi || m_family == Family::POD) && isOwnFolder(name);
    }

private:
    void readSubSets()
    {
        try
        {
            Private::SubSetParameter list(m_path);
            list.Load();
            for (const QString& name : list.getSubSetNames())
                if (!name.isEmpty() && !name.contains(QLatin1Char('/')) && name != QLatin1String(".") &&
                    name != QLatin1String(".."))
                    m_subSets << name;
        }
        catch (const std::exception&)
        {
            // A list that cannot be read names no sub set; the list file itself is the set's.
        }
    }

    void readPrefixes()
    {
        try
        {
            const StreamSetIndex index = StreamSetIndex::load(getStreamSetConfigurationName(m_path));
            for (std::size_t i = 0; i < index.size(); ++i)
                m_prefixes << index.readerAt(i).filePrefix();
            for (const TransformerInfo& transformer : index.transformers())
                m_prefixes << transformer.filePrefix();
        }
        catch (const std::exception&)
        {
            // An index that cannot be read names no stream; the index file itself is the set's.
        }
        m_prefixes.removeAll(QString());
        for (const QString& prefix : m_prefixes)
            m_dataFileNumbers.push_back(ImsFrameDataFileNumbers(m_path + QLatin1Char('/') + prefix));
    }

    // A stream's files by the one rule of IsStreamFileName.
    bool isNamedByPrefix(const QString& name) const
    {
        for (qsizetype i = 0; i < m_prefixes.size(); ++i)
            if (IsStreamFileName(name, m_prefixes[i], m_dataFileNumbers[static_cast<std::size_t>(i)]))
                return true;
        return false;
    }

    QString m_path;
    Family m_family = Family::None;
    QStringList m_subSets;
    QStringList m_prefixes;
    //! Per prefix, the numbers of the frame-data files its stream's table names, ascending.
    std::vector<std::vector<std::uint32_t>> m_dataFileNumbers;
};

QString preparedSetPath(const QString& setPath)
{
    const QString prepared = C_SetUtilities::PrepareSetName(C_SetUtilities::AbsoluteSetPath(setPath));
    return prepared.isEmpty() ? prepared : QFileInfo(prepared).absoluteFilePath();
}

bool entryExists(const QString& path)
{
    struct stat info
    {
    };
    return lstat(QFile::encodeName(path).constData(), &info) == 0;
}

bool isFolder(const QString& path)
{
    struct stat info
    {
    };
    return stat(QFile::encodeName(path).constData(), &info) == 0 && S_ISDIR(info.st_mode);
}
} // namespace

bool IsStreamFileName(const QString& fileName, const QString& prefix, const std::vector<std::uint32_t>& dataFileNumbers)
{
    // Exactly the names the recording's writers, readers and frame transformers make from
    // the stream's prefix ("Frame0-0.ims", "Frame0-decoder.xml", "MetaData0.attr", ...). A
    // user's file that only begins with a prefix ("Frame0.png", "Frame0-export.tif",
    // "MetaData0.attr.orig") is not the stream's. Of the numbered frame-data files
    // "Frame0-<n>.ims" only those that the stream's table names are its own, as its reader
    // reads no other.
    static const QRegularExpression dataFile(
        QRegularExpression::anchoredPattern(QStringLiteral("-([1-9][0-9]{0,9})\\.ims")));
    static const QRegularExpression streamFile(QRegularExpression::anchoredPattern(
        QStringLiteral("-0\\.ims|-0\\.sfn|-decoder\\.xml|\\.scales|\\.attr|\\.units|-meta\\.xml|"
                       "-(0|[1-9][0-9]*)\\.trc|\\.xml|\\.cine|\\.mraw|-offset\\.xml|-binning\\.xml|-dark\\.im7|"
                       "-bgnd\\.im7|-white\\.im7|-scmos-1\\.im7|-scmos-2\\.dat")));
    if (prefix.isEmpty() || fileName.size() <= prefix.size() || !fileName.startsWith(prefix) ||
        fileName.contains(QLatin1Char('/')))
        return false;
    const QStringView rest = QStringView(fileName).mid(prefix.size());
    if (streamFile.match(rest).hasMatch())
        return true;
    const QRegularExpressionMatch numbered = dataFile.match(rest);
    if (!numbered.hasMatch())
        return false;
    const qulonglong number = numbered.capturedView(1).toULongLong();
    return number <= UINT32_MAX &&
           std::binary_search(dataFileNumbers.begin(), dataFileNumbers.end(), static_cast<std::uint32_t>(number));
}

std::optional<int> NativeBufferFileNumber(const char* name, std::size_t length)
{
    // Hidden entries (and "." and "..") are no buffer files.
    if (length < 2 || name[0] == '.' || std::memchr(name, '/', length) != nullptr)
        return std::nullopt;
    const char* dot = static_cast<const char*>(memrchr(name, '.', length));
    if (dot == nullptr || length - static_cast<std::size_t>(dot + 1 - name) != 3)
        return std::nullopt;
    bool knownSuffix = false;
    for (const char* known : {"IMX", "IMG", "IM7", "VEC", "VC7"})
        knownSuffix = knownSuffix || strncasecmp(dot + 1, known, 3) == 0;
    if (!knownSuffix)
        return std::nullopt;
    // A "B" (in any case) somewhere before the dot.
    if (std::none_of(name, dot, [](char c) { return c == 'B' || c == 'b'; }))
        return std::nullopt;
    // The number from the second character on: blanks, an optional sign, decimal digits.
    // A number below 1 or beyond the range of int (which must not wrap into a small one)
    // names no buffer.
    const char* at = name + 1;
    const char* const end = name + length;
    while (at < end && (*at == ' ' || *at == '\t' || *at == '\n' || *at == '\v' || *at == '\f' || *at == '\r'))
        ++at;
    bool negative = false;
    if (at < end && (*at == '+' || *at == '-'))
        negative = *at++ == '-';
    long long number = 0;
    for (; at < end && *at >= '0' && *at <= '9'; ++at)
    {
        number = number * 10 + (*at - '0');
        if (number > INT_MAX)
            return std::nullopt;
    }
    if (negative || number < 1)
        return std::nullopt;
    return static_cast<int>(number);
}

std::optional<int> NativeBufferFileNumber(const QString& fileName)
{
    const QByteArray bytes = QFile::encodeName(fileName);
    return NativeBufferFileNumber(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

bool IsNativeBufferFileName(const QString& fileName)
{
    return NativeBufferFileNumber(fileName).has_value();
}

bool IsWrittenBufferFileName(const QString& fileName)
{
    static const QRegularExpression name(
        QRegularExpression::anchoredPattern(QStringLiteral("B([0-9]{5,})(_[^/]*)?\\.(im7|vc7|imx|img|vec)")),
        QRegularExpression::CaseInsensitiveOption);
    if (!fileName.startsWith(QLatin1Char('B')))
        return false;
    const QRegularExpressionMatch match = name.match(fileName);
    if (!match.hasMatch())
        return false;
    // The buffer numbers begin at 1.
    const QString digits = match.captured(1);
    return std::any_of(digits.begin(), digits.end(), [](QChar c) { return c != QLatin1Char('0'); });
}

QString LinkedSetKind()
{
    return QStringLiteral("LinkedRangedSet");
}

bool IsSetOfKind(const QString& setPath, const QString& typeIdentifier)
{
    const QString prepared = preparedSetPath(setPath);
    if (prepared.isEmpty())
        return false;
    C_DataSetParameter parameters;
    if (!C_SetUtilities::ReadSetGroupVariables(prepared + QStringLiteral(".set"), parameters))
        return false;
    // A linked set names its base's identifier: it is told apart by its link.
    const bool linked = LinkedRangedSet::hasParameter(parameters);
    if (typeIdentifier == LinkedSetKind() || linked)
        return linked && typeIdentifier == LinkedSetKind();
    return familyOf(parameters) == familyOfIdentifier(typeIdentifier);
}

bool IsOwnFileOfSet(const QString& setPath, const QString& fileName)
{
    const QString prepared = preparedSetPath(setPath);
    if (prepared.isEmpty())
        return false;
    return OwnNames(prepared).isOwnFile(fileName);
}

namespace
{
// Whether the set at setPath (a sub set's or a mode set's folder) holds nothing but the
// entries it wrote itself, its own sub sets again so: only then does the set around it
// own the folder as a whole. A folder that cannot be listed is not known to hold only the
// set's own entries.
bool holdsOnlyItsOwn(const QString& setPath, int depth)
{
    const QDir folder(setPath);
    if (!folder.isReadable() || depth > 8)
        return false;
    const OwnNames names(setPath);
    const QStringList entries =
        folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    return std::all_of(entries.begin(), entries.end(), [&](const QString& name) {
        const QString path = setPath + QLatin1Char('/') + name;
        if (isFolder(path))
            return names.isOwnFolder(name) && holdsOnlyItsOwn(path, depth + 1);
        return names.isOwnFile(name);
    });
}

// The entries of the folder that the names call the set's; the parameter file and the
// hidden marker beside the folder when withBeside. The names of the sub sets (or mode sets)
// left out because they hold a user's entries go to keptSets when given.
SetOwnEntries listOwnEntries(const QString& prepared, const OwnNames& names, bool withBeside,
                             QStringList* keptSetNames = nullptr)
{
    SetOwnEntries result;
    if (withBeside)
    {
        result.files << prepared + QStringLiteral(".set");
        if (entryExists(prepared + QStringLiteral(".hidden")))
            result.files << prepared + QStringLiteral(".hidden");
    }
    const QDir folder(prepared);
    const QStringList entries =
        folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    // A sub set (or mode set) whose folder holds a user's files stays whole, its
    // parameter file and marker with it: moving or removing its folder would take the
    // user's files along, and its own files are found by its own rule.
    QStringList keptSets;
    for (const QString& name : entries)
    {
        const QString path = prepared + QLatin1Char('/') + name;
        if (isFolder(path) && names.isOwnFolder(name) && names.isSetFolder(name) && !holdsOnlyItsOwn(path, 0))
            keptSets << name;
    }
    for (const QString& name : entries)
    {
        const QString path = prepared + QLatin1Char('/') + name;
        if (isFolder(path))
        {
            if (names.isOwnFolder(name) && !keptSets.contains(name))
                result.folders << path;
        }
        else if (names.isOwnFile(name) && !std::any_of(keptSets.begin(), keptSets.end(), [&](const QString& kept) {
                     return name == kept + QLatin1String(".set") || name == kept + QLatin1String(".hidden");
                 }))
        {
            result.files << path;
        }
    }
    result.files.sort();
    result.folders.sort();
    if (keptSetNames)
        *keptSetNames = keptSets;
    return result;
}

bool isLinkEntry(const QString& path)
{
    struct stat info
    {
    };
    return lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISLNK(info.st_mode);
}

// Splits the folder of the set at setPath (prepared) into result, the relative names below
// it with the prefix.
void splitFolder(const QString& setPath, const OwnNames& names, bool withBeside, const QString& prefix, int depth,
                 SetFolderSplit& result)
{
    QStringList keptSets;
    const SetOwnEntries own = listOwnEntries(setPath, names, withBeside, &keptSets);
    result.own.files << own.files;
    result.own.folders << own.folders;
    const QStringList entries =
        QDir(setPath).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& name : entries)
    {
        const QString path = setPath + QLatin1Char('/') + name;
        if (own.files.contains(path) || own.folders.contains(path))
            continue;
        // A sub set that holds a user's entries (its folder a real folder): its own
        // entries are the set's, its parameter file and marker with them; the folder stays.
        const auto keptSet = [&](const QString& set) {
            return !isLinkEntry(setPath + QLatin1Char('/') + set) && depth < 8 &&
                   OwnNames(setPath + QLatin1Char('/') + set).isSet();
        };
        if (keptSets.contains(name) && keptSet(name))
        {
            result.keptSetFolders << prefix + name;
            splitFolder(path, OwnNames(path), false, prefix + name + QLatin1Char('/'), depth + 1, result);
            continue;
        }
        const bool besideKeptSet = std::any_of(keptSets.begin(), keptSets.end(), [&](const QString& set) {
            return name == set + QLatin1String(".set") || name == set + QLatin1String(".hidden");
        });
        if (besideKeptSet && keptSet(name.left(name.lastIndexOf(QLatin1Char('.')))))
        {
            result.own.files << path;
            continue;
        }
        result.kept << prefix + name;
    }
}
} // namespace

SetFolderSplit SplitSetFolder(const QString& setPath)
{
    SetFolderSplit result;
    const QString prepared = preparedSetPath(setPath);
    if (prepared.isEmpty())
        return result;
    const OwnNames names(prepared);
    if (!names.isSet())
        return result;
    if (!isFolder(prepared))
    {
        result.own = listOwnEntries(prepared, names, true);
        return result;
    }
    splitFolder(prepared, names, true, QString(), 0, result);
    result.own.files.sort();
    result.own.folders.sort();
    return result;
}

SetOwnEntries OwnEntriesOfSet(const QString& setPath)
{
    const QString prepared = preparedSetPath(setPath);
    if (prepared.isEmpty())
        return {};
    const OwnNames names(prepared);
    if (!names.isSet())
        return {};
    return listOwnEntries(prepared, names, true);
}

SetOwnEntries OwnEntriesOfSetType(const QString& setPath, const QString& typeIdentifier)
{
    const QString prepared = preparedSetPath(setPath);
    if (prepared.isEmpty())
        return {};
    return listOwnEntries(prepared, OwnNames(prepared, typeIdentifier), false);
}
} // namespace SetApi

namespace SetApi
{
bool DropLeftoverHiddenMarker(const QString& setPath)
{
    if (setPath.isEmpty())
        return false;
    const QString marker = setPath + QStringLiteral(".hidden");
    struct stat setFile
    {
    };
    if (::lstat(QFile::encodeName(setPath + QStringLiteral(".set")).constData(), &setFile) == 0)
        return false;
    // A marker holds the text a caller gave when hiding the set; far less than this.
    constexpr off_t largestMarker = 1 << 20;
    const int descriptor =
        ::open(QFile::encodeName(marker).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0)
        return false;
    struct stat status
    {
    };
    QByteArray text;
    bool ours = ::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) && status.st_uid == ::geteuid() &&
                status.st_nlink == 1 && (status.st_mode & S_IWOTH) == 0 && status.st_size <= largestMarker;
    if (ours)
    {
        text.resize(static_cast<qsizetype>(status.st_size));
        ours = ::read(descriptor, text.data(), static_cast<std::size_t>(text.size())) == status.st_size;
    }
    ::close(descriptor);
    if (!ours || text.contains('\0'))
        return false;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = decoder.decode(text);
    if (decoder.hasError())
        return false;
    return QFile::remove(marker);
}
} // namespace SetApi
