/*
 * Presents the components of a buffer frame whose names start with "TS:" as a ScalarFields
 * collection. The frame holds the truth: names, counts, sizes and lookups are read from it on each
 * call. The inherited m_fields is a cache of field objects that gives begin() and end() a map to
 * iterate over. Changes go into the frame first and into the cache afterwards, and iteration
 * throws when the names of the two differ. Names are converted between QString and the frame's
 * one-byte strings on the way in and out.
 */
#include "Core/DataObjects/ScalarFieldsOnFrame.h"

#include "Core/Buffer/Frame.h"
#include "Core/Common/Exception.h"
#include "Core/DataObjects/ScalarFieldOnFrame.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace DataObjects::Private
{
namespace
{
const std::string prefix = "TS:";

// The caller must have tested the name with isScalarFieldName, as a shorter one would make the
// subtraction wrap around. "TS:Depth" has 8 characters, so the 5 after the prefix give "Depth".
QString FieldName(const std::string& componentName)
{
    return QString::fromLatin1(componentName.data() + prefix.size(),
                               static_cast<qsizetype>(componentName.size() - prefix.size()));
}
} // namespace

// The size must exceed that of the prefix, so a bare "TS:" does not count: its field name would be
// empty. The comparison is case-sensitive.
bool isScalarFieldName(const std::string& componentName)
{
    return componentName.size() > prefix.size() && componentName.compare(0, prefix.size(), prefix) == 0;
}

// The cache is filled from the component names found in the frame now; fields that other code adds
// to the frame later are not in it.
ScalarFieldsOnFrame::ScalarFieldsOnFrame(BufferApi::I_Frame& frame, unsigned int plane)
    : ScalarFields(frame.GetSizeX(), frame.GetSizeY()), m_frame(frame), m_plane(plane)
{
    RefreshCache();
}

// Caches the given names without scanning the frame for them. They have to be the complete set of
// the frame's field names, in whatever order, or begin() and end() will throw.
ScalarFieldsOnFrame::ScalarFieldsOnFrame(BufferApi::I_Frame& frame, unsigned int plane, const QList<QString>& names)
    : ScalarFields(frame.GetSizeX(), frame.GetSizeY()), m_frame(frame), m_plane(plane)
{
    RefreshCache(names);
}

ScalarFieldsOnFrame::~ScalarFieldsOnFrame() = default;

// Gives the name as the frame stores it, still without prefix, or nothing when a character does
// not fit into one byte. "é" (0xE9) passes, "€" (0x20AC) does not. Without the test toLatin1 would
// replace such characters, and different names could end up as the same component.
std::optional<std::string> ScalarFieldsOnFrame::FrameName(const QString& name)
{
    for (QChar c : name)
        if (c.unicode() > 0xFF)
            return std::nullopt;
    const QByteArray bytes = name.toLatin1();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// Used where a name is about to be written. Lookups call FrameName instead, because a name that
// cannot be encoded is simply not in the frame.
std::string ScalarFieldsOnFrame::StorableName(const QString& name)
{
    std::optional<std::string> encoded = FrameName(name);
    if (!encoded)
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Scalar field name '%1' is not Latin-1 text.").arg(name));
    return std::move(*encoded);
}

void ScalarFieldsOnFrame::CheckFrameSize(const ScalarFieldVariant& field) const
{
    CheckFieldSize(field, GetSizeOfScalarFields());
}

void ScalarFieldsOnFrame::RefreshCache()
{
    RefreshCache(GetNames());
}

void ScalarFieldsOnFrame::RefreshCache(const QList<QString>& names)
{
    m_fields.clear();
    // The right side of the assignment is evaluated first, so a Get that throws leaves no null
    // entry under the name.
    for (const QString& name : names)
        m_fields[name] = Get(name);
}

QList<QString> ScalarFieldsOnFrame::GetNames() const
{
    return NamesOn(m_frame);
}

// Components can lie in the frame in another order than the map's: "TS:b" before "TS:a" still
// gives "a", "b". ThrowOnIntegrityCheckFailure compares this list with the cache's keys element by
// element and depends on the sorting.
QList<QString> ScalarFieldsOnFrame::NamesOn(const BufferApi::I_Frame& frame)
{
    QList<QString> names;
    const int count = frame.GetComponentCount();
    for (int i = 0; i < count; ++i)
    {
        const std::string componentName = frame.GetComponentName(i);
        if (isScalarFieldName(componentName))
            names.append(FieldName(componentName));
    }
    if (names.size() > 1) // begin() of an empty list would allocate
        std::sort(names.begin(), names.end());
    return names;
}

// Counts the components rather than the cache entries, so the number is right even when the frame
// was changed from elsewhere.
unsigned int ScalarFieldsOnFrame::size() const
{
    unsigned int count = 0;
    for (int i = 0; i < m_frame.GetComponentCount(); ++i)
        count += isScalarFieldName(m_frame.GetComponentName(i)) ? 1 : 0;
    return count;
}

bool ScalarFieldsOnFrame::empty() const
{
    for (int i = 0; i < m_frame.GetComponentCount(); ++i)
        if (isScalarFieldName(m_frame.GetComponentName(i)))
            return false;
    return true;
}

unsigned int ScalarFieldsOnFrame::GetCount() const
{
    return size();
}

// Asks the frame instead of returning m_size, which was set at construction.
ScalarFields::Size ScalarFieldsOnFrame::GetSizeOfScalarFields() const
{
    return Size(m_frame.GetSizeX(), m_frame.GetSizeY());
}

// A name that cannot be encoded gives false, not an exception; the && also keeps the empty
// optional from being dereferenced.
bool ScalarFieldsOnFrame::Contains(const QString& name) const
{
    const std::optional<std::string> encoded = FrameName(name);
    return encoded && ContainsScalarField(m_frame, *encoded);
}

// Fetches the field from the frame for the plane of this view and does not consult the cache.
// CopyIn and Set write through the result to change the frame.
std::shared_ptr<ScalarFieldVariant> ScalarFieldsOnFrame::Get(const QString& name)
{
    const std::optional<std::string> encoded = FrameName(name);
    if (!encoded)
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("No scalar field of name '%1' found.").arg(name));
    return GetScalarField(m_frame, *encoded, m_plane);
}

std::shared_ptr<const ScalarFieldVariant> ScalarFieldsOnFrame::Get(const QString& name) const
{
    // The non-const Get leaves the cache alone, and the result becomes a pointer to const again on
    // return.
    return const_cast<ScalarFieldsOnFrame*>(this)->Get(name);
}

std::shared_ptr<const ScalarFieldVariant> ScalarFieldsOnFrame::operator[](const QString& name) const
{
    return Get(name);
}

std::shared_ptr<ScalarFieldVariant> ScalarFieldsOnFrame::operator[](const QString& name)
{
    return Get(name);
}

// Built from the frame, so it does not need the cache to be up to date.
ScalarFieldMap ScalarFieldsOnFrame::GetMapping() const
{
    ScalarFieldMap mapping;
    for (const QString& name : GetNames())
        mapping[name] = const_cast<ScalarFieldsOnFrame*>(this)->Get(name);
    return mapping;
}

// If "TS:b" is added to the frame directly while the cache holds just "a", the lists are "a", "b"
// and "a", and iterating throws instead of silently skipping "b".
void ScalarFieldsOnFrame::ThrowOnIntegrityCheckFailure() const
{
    if (GetNames() != ScalarFields::GetNames())
        RTE_THROW(RTE::VerificationFailed,
                  QStringLiteral("Inconsistent scalar fields beween DataObjects and I_Frame."));
}

// A range-based for loop calls begin() and end() once, so the frame is scanned twice per loop and
// not at each step.
ScalarFieldMap::iterator ScalarFieldsOnFrame::begin()
{
    ThrowOnIntegrityCheckFailure();
    return ScalarFields::begin();
}

ScalarFieldMap::iterator ScalarFieldsOnFrame::end()
{
    ThrowOnIntegrityCheckFailure();
    return ScalarFields::end();
}

ScalarFieldMap::const_iterator ScalarFieldsOnFrame::begin() const
{
    ThrowOnIntegrityCheckFailure();
    return ScalarFields::begin();
}

ScalarFieldMap::const_iterator ScalarFieldsOnFrame::end() const
{
    ThrowOnIntegrityCheckFailure();
    return ScalarFields::end();
}

// Name and size are checked before the frame is touched. An existing component is overwritten in
// place; otherwise a new one is created and then fetched, so that the caller gets the field on the
// frame and not the source.
std::shared_ptr<ScalarFieldVariant> ScalarFieldsOnFrame::CopyIn(const QString& name, const ScalarFieldVariant& field)
{
    const std::string encoded = StorableName(name);
    CheckFrameSize(field);
    std::shared_ptr<ScalarFieldVariant> result;
    if (ContainsScalarField(m_frame, encoded))
    {
        result = Get(name);
        result->DeepCopyFrom(field);
    }
    else
    {
        CopyScalarFieldToFrameTypedScalar(field, m_frame, encoded, m_plane);
        result = Get(name);
    }
    m_fields[name] = result;
    return result;
}

std::shared_ptr<ScalarFieldVariant> ScalarFieldsOnFrame::Add(const QString& name, const ScalarFieldVariant& field)
{
    return CopyIn(name, field);
}

std::shared_ptr<ScalarFieldVariant> ScalarFieldsOnFrame::Add(const QString& name, ScalarFieldVariant&& field)
{
    // The frame keeps its values in its own components, so the storage of the argument cannot be
    // taken over. It is copied, and the argument stays unchanged.
    return CopyIn(name, field);
}

std::shared_ptr<ScalarFieldVariant> ScalarFieldsOnFrame::Add(const QString& name,
                                                             std::unique_ptr<ScalarFieldVariant>&& field)
{
    if (!field)
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Scalar field is null"));
    CopyIn(name, *field);
    // Released after the copy has succeeded; if CopyIn throws, the caller still has the field.
    field.reset();
    return Get(name);
}

// The type code must stand for T, since the component is created from the code and then fetched as
// T. With "a" present as int, a call for float with 2 finds no matching cast, deletes "TS:a", adds
// it anew as float and fills it with 2. A float "a" would just be filled and returned.
template <typename T>
typename ScalarField<T>::SPtr ScalarFieldsOnFrame::AddInitialized(BufferApi::E_DataType type, const QString& name,
                                                                  T value)
{
    const std::string componentName = prefix + StorableName(name);
    if (m_frame.GetComponentIndex(componentName) != -1)
    {
        auto existing = CastScalarFieldTo<T>(Get(name));
        if (existing)
        {
            existing->GetDataT().Fill(value);
            return existing;
        }
        m_frame.DeleteComponent(componentName);
    }
    m_frame.AddComponent(componentName, type, {});
    auto field = GetT<T>(name);
    field->GetDataT().Fill(value);
    field->SetScaleI(IdentityScale());
    // Replaces a cache entry that may still refer to the component deleted above.
    m_fields[name] = field;
    return field;
}

std::shared_ptr<ScalarFieldVariant> ScalarFieldsOnFrame::Add(const QString& name)
{
    return AddInitialized<float>(BufferApi::DT_FLOAT, name, 0.0f);
}

std::shared_ptr<ScalarFieldVariant> ScalarFieldsOnFrame::Add(const QString& name, float value)
{
    return AddInitialized<float>(BufferApi::DT_FLOAT, name, value);
}

// Memory is refused before anything changes and stays the caller's. visitElementType picks T from
// the same code that is passed on, so the two agree as AddInitialized requires.
std::shared_ptr<ScalarFieldVariant> ScalarFieldsOnFrame::Add(BufferApi::E_DataType type, const QString& name,
                                                             void* data)
{
    if (data != nullptr)
        RTE_THROW(RTE::VerificationFailed,
                  QStringLiteral("ScalarFieldsOnFrame::Add does not allow transfer of ownership."));
    return visitElementType(
        type, [&]<typename T>() -> std::shared_ptr<ScalarFieldVariant> { return AddInitialized<T>(type, name, T(0)); },
        [] { RTE_THROW(RTE::Exception, QStringLiteral("Unsupported scalar data type")); });
}

void ScalarFieldsOnFrame::Set(const QString& name, const ScalarFieldVariant& field)
{
    Get(name)->DeepCopyFrom(field);
}

void ScalarFieldsOnFrame::Rename(const QString& oldName, const QString& newName)
{
    if (!CheckRename(oldName, newName))
        return;
    // Encoded before the frame changes: a new name outside Latin-1 throws while the old one is
    // still in place. FrameName(oldName) can be dereferenced below because CheckRename found that
    // name through Contains, which needs it to be encodable.
    const std::string newComponentName = prefix + StorableName(newName);
    const int index = m_frame.GetComponentIndex(prefix + *FrameName(oldName));
    m_frame.SetComponentName(index, newComponentName);
    // Fields handed out before keep working: the component object, its planes and its
    // scale are the same.
    m_fields.erase(oldName);
    m_fields[newName] = Get(newName);
}

// A name the frame does not have skips the deletion and just loses its cache entry, if there is
// one. The entry is erased last, so after a failed deletion cache and frame still list the same
// names.
void ScalarFieldsOnFrame::Remove(const QString& name)
{
    const std::optional<std::string> encoded = FrameName(name);
    if (encoded && m_frame.GetComponentIndex(prefix + *encoded) != -1)
    {
        // Deleting a component removes it for the whole frame, not just for the plane of this
        // view.
        if (m_frame.GetSizeZ() != 1)
            RTE_THROW(RTE::VerificationFailed,
                      QStringLiteral("Removing scalar fields of multi-plane-frames is not supported."));
        try
        {
            m_frame.DeleteComponent(prefix + *encoded);
        }
        catch (const RTE::Exception& e)
        {
            RTE_THROW(RTE::Exception,
                      QStringLiteral("Removing scalar field '%1' from frame failed: %2").arg(name, e.message()));
        }
    }
    m_fields.erase(name);
}

// The plane count is tested up front, so a multi-plane frame is refused even when it has no
// fields. GetNames returns a list of its own, which stays valid while Remove deletes components.
// The final clear drops cache entries that the frame no longer had.
void ScalarFieldsOnFrame::Clear()
{
    if (m_frame.GetSizeZ() != 1)
        RTE_THROW(RTE::VerificationFailed,
                  QStringLiteral("Clearing scalar fields of multi-plane-frames is not supported."));
    for (const QString& name : GetNames())
        Remove(name);
    m_fields.clear();
}

// Does not start with Clear(), which refuses multi-plane frames, but removes just what cannot be
// overwritten. Take a frame with float "a" and int "b" and a source with float "a", "b" and "c":
// "b" is removed for its type, "a" is overwritten in place, "b" and "c" are added. With two planes
// the same assignment throws before any change, because "b" would have to go.
ScalarFieldsOnFrame& ScalarFieldsOnFrame::operator=(const ScalarFields& source)
{
    const Size sourceSize = source.GetSizeOfScalarFields();
    if (sourceSize.width != m_frame.GetSizeX() || sourceSize.height != m_frame.GetSizeY())
        RTE_THROW(RTE::VerificationFailed,
                  QStringLiteral("Source's frame size must be identical to target's frame size."));

    // Every source field is checked before the frame changes, so that a refused assignment
    // leaves it as it was.
    std::vector<std::pair<QString, std::shared_ptr<const ScalarFieldVariant>>> fields;
    for (const QString& name : source.GetNames())
    {
        if (name.isEmpty())
            RTE_THROW(RTE::VerificationFailed, QStringLiteral("Empty scalar field names are not allowed."));
        // Called for its exception; the encoded name is not needed yet.
        StorableName(name);
        std::shared_ptr<const ScalarFieldVariant> field = source.Get(name);
        // The visitor does nothing for a supported type; the call is there for the branch that
        // throws.
        visitElementType(
            field->GetDataType(), []<typename>() {}, [] { ThrowUnsupportedScalarFieldType(); });
        CheckFrameSize(*field);
        // Holding the pointers keeps the source fields alive until they are copied below.
        fields.emplace_back(name, std::move(field));
    }

    std::vector<QString> removals;
    for (const QString& name : GetNames())
    {
        const auto kept =
            std::find_if(fields.begin(), fields.end(), [&](const auto& entry) { return entry.first == name; });
        if (kept == fields.end() || !Get(name)->HasSameType(*kept->second))
            removals.push_back(name);
    }
    if (!removals.empty() && m_frame.GetSizeZ() >= 2)
        RTE_THROW(
            RTE::Exception,
            QStringLiteral("Assignment not possible: Removing scalar fields of multi-plane-frames is not supported."));
    for (const QString& name : removals)
        Remove(name);

    for (const auto& [name, field] : fields)
    {
        // Fields of a changed type were removed above, so they take the Add branch and get a
        // component of the new type.
        if (Contains(name))
            Get(name)->DeepCopyFrom(*field);
        else
            Add(name, *field);
    }
    RefreshCache();
    return *this;
}

// Without this overload the implicitly declared copy assignment would be chosen when both sides
// are views, and the checks above would be bypassed.
ScalarFieldsOnFrame& ScalarFieldsOnFrame::operator=(const ScalarFieldsOnFrame& source)
{
    return operator=(static_cast<const ScalarFields&>(source));
}

// The fields belong to the frame, so the receiver gets copies and the frame stays as it is. They
// are gathered in a local map first; if a copy throws, the output arguments are unchanged.
void ScalarFieldsOnFrame::GiveFieldsTo(Size& size, ScalarFieldMap& fields)
{
    ScalarFieldMap copies;
    for (const QString& name : GetNames())
        copies[name] = Get(name)->CreateCopy();
    size = GetSizeOfScalarFields();
    fields = std::move(copies);
}

// These are the element types for which AddInitialized is instantiated explicitly; the definition
// is in this source.
#define WEX_INSTANTIATE_ADD_INITIALIZED(T)                                                                             \
    template ScalarField<T>::SPtr ScalarFieldsOnFrame::AddInitialized<T>(BufferApi::E_DataType, const QString&, T);
WEX_INSTANTIATE_ADD_INITIALIZED(unsigned char)
WEX_INSTANTIATE_ADD_INITIALIZED(unsigned short)
WEX_INSTANTIATE_ADD_INITIALIZED(unsigned int)
WEX_INSTANTIATE_ADD_INITIALIZED(int)
WEX_INSTANTIATE_ADD_INITIALIZED(float)
WEX_INSTANTIATE_ADD_INITIALIZED(double)
#undef WEX_INSTANTIATE_ADD_INITIALIZED
} // namespace DataObjects::Private

namespace DataObjects
{
// The caller owns the returned view, but changes made through it go into the given frame.
std::unique_ptr<ScalarFields> GetScalarFields(BufferApi::I_Frame& frame, unsigned int plane)
{
    return std::make_unique<Private::ScalarFieldsOnFrame>(frame, plane);
}
} // namespace DataObjects
