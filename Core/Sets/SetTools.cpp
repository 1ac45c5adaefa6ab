// Buffers, parameters and processing marks of sets, read and changed through the set
// interfaces without knowing the set type.

#include "Core/Sets/C_Set.h"
#include "Core/Sets/C_SetBase.h"
#include "Core/Sets/Tools.h"

#include "Core/DataObjects/Attributes.h"
#include "Core/DataObjects/Variant.h"

#include "Core/Buffer/Buffer.h"
#include "Core/Buffer/BufferAttributes.h"

#include "Core/Common/Attr.h"
#include "Core/Common/Exception.h"

#include <QDateTime>

#include <array>
#include <utility>

namespace SetApi
{
namespace
{
// Works on whatever I_Set the caller holds by probing it with dynamic_cast: parameters need a
// C_SetBase, adding a string parameter or storing at a chosen index with a title needs a C_Set,
// and a direct buffer copy needs an I_FileBasedSet on both sides. Where the parameter casts fail,
// reads give 0 or an empty text and writes do nothing, without an error. The range of the last
// processing, the two marks and the processing history are plain parameters of the set under the
// names below, so they go through the same getters and setters as other parameters.
const std::string SetStart = "SetStart";
const std::string SetInc = "SetInc";
const std::string SetEnd = "SetEnd";
const std::string SetSubSetStart = "SetSubSetStart";
const std::string SetSubSetInc = "SetSubSetInc";
const std::string SetSubSetEnd = "SetSubSetEnd";
const std::string Suspicious = "SetIsSuspicious";
const std::string Corrupt = "SetIsCorrupt";
const std::string ProcessingHistory = "bpInfoString";

// Casting the address rather than the reference gives null for a set of another class, where a
// reference cast would throw std::bad_cast.
const C_SetBase* parameterSet(const I_Set& set)
{
    return dynamic_cast<const C_SetBase*>(&set);
}

C_SetBase* parameterSet(I_Set& set)
{
    return dynamic_cast<C_SetBase*>(&set);
}

// The parameter is added first when the set lacks it, then set to 1 or 0. Clearing a mark
// therefore leaves the parameter there with 0, even on a set that was never marked.
void mark(I_Set& set, const std::string& name, bool on)
{
    C_SetBase* base = parameterSet(set);
    if (base == nullptr)
        return;
    if (!base->HasParameter(name))
        base->AddIntParameter(name);
    base->SetParameter(name, on ? 1 : 0);
}

QString textOf(const DataObjects::Attributes& attributes, const std::string& name)
{
    return attributes.contains(name) ? attributes.attributeValue(name).value<QString>() : QString();
}
} // namespace

void CopyBuffer(I_Set& source, unsigned int sourceIndex, I_Set& target, unsigned int targetIndex,
                const CopyParameterValueSpec& spec)
{
    if (!source.IsOpen())
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Source set not valid"));
    if (!target.IsOpen())
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Destination set not valid"));

    const auto* sourceFiles = dynamic_cast<const I_FileBasedSet*>(&source);
    auto* targetFiles = dynamic_cast<I_FileBasedSet*>(&target);
    // Only this path honours `spec`; the load and store below has no place for it.
    if (sourceFiles != nullptr && targetFiles != nullptr)
    {
        targetFiles->CopyBufferFromSet(*sourceFiles, sourceIndex, targetIndex, spec);
        return;
    }
    const std::unique_ptr<BufferApi::I_Buffer> buffer = source.LoadBuffer(sourceIndex);
    // The loaded buffer is freed when this function returns, so the target cannot go on using the
    // pointer after the call.
    target.StoreBuffer(buffer.get(), targetIndex);
}

void AppendBufferWithTitle(I_Set& set, const BufferApi::I_Buffer* buffer, const QString& title)
{
    auto* native = dynamic_cast<C_Set*>(&set);
    if (native == nullptr)
    {
        // The title is dropped here, as the plain interface takes none.
        set.AppendBuffer(buffer);
        return;
    }
    // Behind the highest index in use: in a set with gaps the count is an index in use.
    unsigned int count = 0, first = 0, last = 0;
    native->GetInfo(count, first, last);
    // With buffers at 0, 1 and 3 the count is 3 and the last index 3, so the new one goes to 4.
    // The count decides the empty case, since a last index of 0 also fits a set with a single
    // buffer at 0.
    const unsigned int index = count == 0 ? 0 : last + 1;
    native->StoreBufferWithParametersThrows(buffer, index, title, QString());
}

// The outcome of the lookup is not passed on, so a caller cannot tell a missing parameter from an
// empty one.
QString GetStringParameter(const I_Set& set, const std::string& name)
{
    QString value;
    if (const C_SetBase* base = parameterSet(set))
        base->GetParameter(name, value);
    return value;
}

int GetIntParameter(const I_Set& set, const std::string& name)
{
    int value = 0;
    if (const C_SetBase* base = parameterSet(set))
        base->GetParameter(name, value);
    return value;
}

// Returns 0 on every path, also when the set has no parameter interface, so the result does not
// tell whether a value was stored. Unlike mark(), it does not add the parameter first.
int SetStringParameter(I_Set& set, const std::string& name, const QString& value)
{
    if (C_SetBase* base = parameterSet(set))
        base->SetParameter(name, value);
    return 0;
}

int SetIntParameter(I_Set& set, const std::string& name, int value)
{
    if (C_SetBase* base = parameterSet(set))
        base->SetParameter(name, value);
    return 0;
}

void AddStringParameter(I_Set& set, const std::string& name, const QString& value)
{
    if (auto* native = dynamic_cast<C_Set*>(&set))
        native->AddParameter(name, value);
}

int GetStartIndexFromLastProcessing(const I_Set& set)
{
    return GetIntParameter(set, SetStart);
}

int GetIncrementFromLastProcessing(const I_Set& set)
{
    return GetIntParameter(set, SetInc);
}

int GetEndIndexFromLastProcessing(const I_Set& set)
{
    const int end = GetIntParameter(set, SetEnd);
    // A negative end is given as 0, so a stored -1 reads as 0; start and increment are passed on
    // as stored.
    return end < 0 ? 0 : end;
}

RTE::IndexRange getMultiSetRangeFromLastProcessing(const I_Set& set)
{
    const C_SetBase* base = parameterSet(set);
    int start = 0;
    // The start parameter decides whether there is a range at all: without it the result is 0, 0,
    // 0, even if the other two are present.
    if (base == nullptr || !base->GetParameter(SetSubSetStart, start))
        return RTE::IndexRange(0, 0, 0);
    int increment = 0, end = 0;
    base->GetParameter(SetSubSetInc, increment);
    base->GetParameter(SetSubSetEnd, end);
    return RTE::IndexRange(static_cast<unsigned int>(start), static_cast<unsigned int>(end),
                           static_cast<unsigned int>(increment));
}

bool IsSuspicious(const I_Set& set)
{
    return GetIntParameter(set, Suspicious) > 0;
}

bool IsCorrupt(const I_Set& set)
{
    return GetIntParameter(set, Corrupt) > 0;
}

void MarkAsSuspicious(I_Set& set, bool suspicious)
{
    mark(set, Suspicious, suspicious);
}

void MarkAsCorrupt(I_Set& set, bool corrupt)
{
    mark(set, Corrupt, corrupt);
}

// The history is read from `source` and the extended text written to `target`, whose own history
// is not consulted. With "A" in the source and "B" as info, the target gets "A", a line break,
// then the local time and "B".
void AddProcessingInfo(const I_Set& source, const QString& info, I_Set& target)
{
    QString text = GetStringParameter(source, ProcessingHistory);
    if (!text.isEmpty())
        text += QLatin1Char('\n');
    text += QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss: "));
    text += info.isEmpty() ? QStringLiteral("No information available.") : info;
    // A target that is not open is skipped silently.
    if (!target.IsOpen())
        return;
    if (auto* native = dynamic_cast<C_Set*>(&target))
        native->AddParameter(ProcessingHistory, text);
}

QString GetFilenameOfBuffer(const BufferApi::I_Buffer& buffer)
{
    // The attribute view only reads here.
    const BufferApi::C_BufferAttributes attributes(const_cast<BufferApi::I_Buffer*>(&buffer));
    return attributes.GetString(Attr::loadFile);
}

QString GetFilenameOfBuffer(const DataObjects::Attributes& attributes)
{
    return textOf(attributes, Attr::loadFile);
}

// Throws on null, which the buffer overload of HasSourceFilename passes on to its callers.
QString GetFilenameOfSourceBuffer(const BufferApi::I_Buffer* buffer)
{
    if (buffer == nullptr)
        RTE_THROW(RTE::InvalidArgumentError, QStringLiteral("Pointer may not be NULL"));
    const BufferApi::C_BufferAttributes attributes(const_cast<BufferApi::I_Buffer*>(buffer));
    const QString source = attributes.GetString(Attr::sourceFile);
    // The second attribute counts only when the first is missing or empty.
    return source.isEmpty() ? attributes.GetString(Attr::sourceFileExp) : source;
}

QString GetFilenameOfSourceBuffer(const DataObjects::Attributes& attributes)
{
    const QString source = textOf(attributes, Attr::sourceFile);
    return source.isEmpty() ? textOf(attributes, Attr::sourceFileExp) : source;
}

// Tests for presence alone: an attribute holding an empty text gives true here, while the buffer
// overload asks for a name that is not empty.
bool HasSourceFilename(const DataObjects::Attributes& attributes)
{
    return attributes.contains(Attr::sourceFile) || attributes.contains(Attr::sourceFileExp);
}

bool HasSourceFilename(BufferApi::I_Buffer* buffer)
{
    return !GetFilenameOfSourceBuffer(buffer).isEmpty();
}

// Null is never the same set, not even as another null. Two objects opened on one path are the
// same; the paths are compared as given, with no normalising here.
bool isSameSet(const I_Set* a, const I_Set* b)
{
    if (a == nullptr || b == nullptr)
        return false;
    return a == b || a->GetPath() == b->GetPath();
}

QString getSetTypeIdentifier(const QString& dataObjectTypeIdentifier)
{
    // The array size must follow the entries: removing one without lowering it leaves a pair of
    // null pointers at the end. Several object types share a set type, so the mapping cannot be
    // reversed.
    static const std::array<std::pair<const char*, const char*>, 11> mapping = {{
        {"ImageBufferVariant", "SET_TYPE_ID_IMAGE"},
        {"VectorBuffer", "SET_TYPE_ID_VECTOR"},
        {"XYPlotList", "SET_TYPE_ID_XY_PLOT"},
        {"ProfileDataList", "SET_TYPE_ID_PLOT"},
        {"DataLinesWithReference", "SET_TYPE_ID_STRAIN_PLOT"},
        {"StrainPlotData", "SET_TYPE_ID_STRAIN_PLOT"},
        {"ScatterPlot", "SET_TYPE_ID_SCATTER_PLOT"},
        {"ParticleField", "ParticleField"},
        {"RGBImageBuffer", "SET_TYPE_ID_RGB"},
        {"HistogramData", "SET_TYPE_ID_PLOT"},
        {"Asset", "Object3D"},
    }};
    for (const auto& [objectType, setType] : mapping)
        if (dataObjectTypeIdentifier == QLatin1String(objectType))
            return QString::fromLatin1(setType);
    return SET_TYPE_ID_NULL;
}

QString getSetTypeIdentifier(const DataObjects::Variant& dataObject)
{
    return getSetTypeIdentifier(dataObject.getTypeIdentifier());
}
} // namespace SetApi
