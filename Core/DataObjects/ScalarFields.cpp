/*
 * Holds named scalar fields of one common width and height in a map of shared pointers. A field
 * that is passed in is checked and then copied or taken over, while a bare name or a raw memory
 * block goes through AddT, which builds the typed field itself. Copying walks the source's names
 * and adds deep copies; moving asks the source through the virtual GiveFieldsTo, so a derived
 * collection decides what it hands over. Replacing an entry swaps the stored pointer, and holders
 * of the former field keep that object, now detached from the collection.
 */
#include "Core/DataObjects/ScalarFields.h"

#include "Core/Common/Exception.h"

#include <algorithm>

namespace DataObjects
{
namespace
{
void ThrowEmptyName()
{
    RTE_THROW(RTE::VerificationFailed, QStringLiteral("Empty scalar field names are not allowed."));
}

[[noreturn]] void ThrowMissing(const QString& name)
{
    RTE_THROW(RTE::VerificationFailed, QStringLiteral("Scalar field '%1' is not existing.").arg(name));
}

} // namespace

// The inherited operator would insert a null pointer under an unknown name, the empty one
// included, so the name is tested first. The qualified call keeps this operator from calling
// itself.
std::shared_ptr<ScalarFieldVariant>& ScalarFieldMap::operator[](const QString& name)
{
    if (name.isEmpty())
        ThrowEmptyName();
    return Base::operator[](name);
}

ScalarFields::ScalarFields(const Size& size) : m_size(size) {}

ScalarFields::ScalarFields(unsigned int width, unsigned int height) : m_size(width, height) {}

ScalarFields::ScalarFields(const ScalarFields& other)
{
    // While this constructor runs, the virtual calls made inside the assignment resolve to this
    // class. The copy of a view is therefore a plain collection with its own fields.
    ScalarFields::operator=(other);
}

ScalarFields::ScalarFields(ScalarFields&& other)
{
    other.GiveFieldsTo(m_size, m_fields);
}

ScalarFields::~ScalarFields() = default;

ScalarFields& ScalarFields::operator=(const ScalarFields& other)
{
    // Clear() would otherwise empty the source before its fields are read.
    if (this == &other)
        return *this;
    Clear();
    m_size = other.GetSizeOfScalarFields();
    // The pointer returned by Get lives until the end of the full expression, so the field exists
    // for as long as Add copies it.
    for (const QString& name : other.GetNames())
        Add(name, *other.Get(name));
    return *this;
}

ScalarFields& ScalarFields::operator=(ScalarFields&& other)
{
    if (this == &other)
        return *this;
    // Collected in locals first: if the source throws while handing over, this collection still
    // has its former size and fields.
    Size size;
    ScalarFieldMap fields;
    other.GiveFieldsTo(size, fields);
    m_size = size;
    m_fields = std::move(fields);
    return *this;
}

void ScalarFields::GiveFieldsTo(Size& size, ScalarFieldMap& fields)
{
    size = std::exchange(m_size, Size());
    fields = std::move(m_fields);
    // A moved-from map is valid, but its contents are unspecified. Clearing it makes it agree with
    // the 0 × 0 size.
    m_fields.clear();
}

void ScalarFields::CheckFieldSize(const ScalarFieldVariant& field, const Size& size)
{
    const Size& fieldSize = field.GetSize();
    if (fieldSize.width != size.width || fieldSize.height != size.height)
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Source scalar field has wrong size."));
}

unsigned int ScalarFields::size() const
{
    return static_cast<unsigned int>(m_fields.size());
}

bool ScalarFields::empty() const
{
    return size() == 0;
}

std::shared_ptr<const ScalarFieldVariant> ScalarFields::operator[](const QString& name) const
{
    return m_fields.at(name);
}

std::shared_ptr<ScalarFieldVariant> ScalarFields::operator[](const QString& name)
{
    // at() does not insert, so asking for an unknown name leaves no null entry behind.
    return m_fields.at(name);
}

ScalarFieldMap::iterator ScalarFields::begin()
{
    return m_fields.begin();
}

ScalarFieldMap::iterator ScalarFields::end()
{
    return m_fields.end();
}

ScalarFieldMap::const_iterator ScalarFields::begin() const
{
    return m_fields.begin();
}

ScalarFieldMap::const_iterator ScalarFields::end() const
{
    return m_fields.end();
}

ScalarFields::Size ScalarFields::GetSizeOfScalarFields() const
{
    return m_size;
}

unsigned int ScalarFields::GetCount() const
{
    return static_cast<unsigned int>(m_fields.size());
}

bool ScalarFields::Contains(const QString& name) const
{
    return m_fields.find(name) != m_fields.end();
}

std::shared_ptr<const ScalarFieldVariant> ScalarFields::Get(const QString& name) const
{
    const auto it = m_fields.find(name);
    if (it == m_fields.end())
        ThrowMissing(name);
    return it->second;
}

std::shared_ptr<ScalarFieldVariant> ScalarFields::Get(const QString& name)
{
    const auto it = m_fields.find(name);
    if (it == m_fields.end())
        ThrowMissing(name);
    return it->second;
}

std::shared_ptr<ScalarFieldVariant> ScalarFields::Add(const QString& name)
{
    return AddT<float>(name);
}

std::shared_ptr<ScalarFieldVariant> ScalarFields::Add(const QString& name, float value)
{
    // AddT reuses an existing float field of the name, so earlier holders of it see the new value
    // too.
    auto field = AddT<float>(name);
    field->GetDataT().Fill(value);
    return field;
}

std::shared_ptr<ScalarFieldVariant> ScalarFields::Add(const QString& name, const ScalarFieldVariant& field)
{
    CheckFieldSize(field, m_size);
    // Copied before the entry is replaced, so the field stored under this very name can be passed
    // in. An empty name is refused by the map's operator[] below, and the copy is then dropped.
    std::shared_ptr<ScalarFieldVariant> copy = field.CreateCopy();
    m_fields[name] = copy;
    return copy;
}

// The null test has to come first because the size check dereferences the pointer. The name is
// tested here although the map refuses an empty one as well, since the map is reached after the
// pointer has been given up.
std::shared_ptr<ScalarFieldVariant> ScalarFields::Add(const QString& name, std::unique_ptr<ScalarFieldVariant>&& field)
{
    // Everything is checked before the field is taken: a refused field stays the caller's.
    if (!field)
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Scalar field is null"));
    CheckFieldSize(*field, m_size);
    if (name.isEmpty())
        ThrowEmptyName();
    std::shared_ptr<ScalarFieldVariant> stored(std::move(field));
    m_fields[name] = stored;
    return stored;
}

// Turns the runtime type code into the template argument of AddT. With an unsupported code AddT is
// not reached, so the memory is not adopted.
std::shared_ptr<ScalarFieldVariant> ScalarFields::Add(BufferApi::E_DataType type, const QString& name, void* data)
{
    return Private::visitElementType(
        type, [&]<typename T>() -> std::shared_ptr<ScalarFieldVariant> { return AddT<T>(name, data); },
        [] { RTE_THROW(RTE::Exception, QStringLiteral("Unsupported scalar data type")); });
}

std::shared_ptr<ScalarFieldVariant> ScalarFields::Add(const QString& name, ScalarFieldVariant&& field)
{
    // typed is a named variable and thus an lvalue; std::move is needed to reach the AddT overload
    // that takes a field over.
    return visitScalarField([&](auto&& typed) { return AddT(std::move(typed), name); }, std::move(field));
}

void ScalarFields::Set(const QString& name, const ScalarFieldVariant& field)
{
    // Writes into the stored object instead of replacing it, so pointers handed out earlier show
    // the new values.
    Get(name)->DeepCopyFrom(field);
}

// The order of the tests decides the outcome: renaming "a" to "a" throws when "a" exists, and a
// missing old name gives false before the new one is tested for being empty. Contains is virtual,
// so a view answers from its frame.
bool ScalarFields::CheckRename(const QString& oldName, const QString& newName) const
{
    if (Contains(newName))
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Scalar field already contains item of the new name."));
    if (!Contains(oldName))
        return false;
    if (newName.isEmpty())
        ThrowEmptyName();
    return true;
}

void ScalarFields::Rename(const QString& oldName, const QString& newName)
{
    if (!CheckRename(oldName, newName))
        return;
    // Extracting the node lets the key change while the field pointer stays the same, and
    // inserting it finds the new sorted position. CheckRename has confirmed the old name, so the
    // node is not empty, which key() requires.
    auto node = m_fields.extract(oldName);
    node.key() = newName;
    m_fields.insert(std::move(node));
}

void ScalarFields::Remove(const QString& name)
{
    m_fields.erase(name);
}

void ScalarFields::Clear()
{
    m_fields.clear();
}

// The names come in ascending key order. The list is a snapshot, so a caller can change the
// collection while going through it.
QList<QString> ScalarFields::GetNames() const
{
    QList<QString> names;
    names.reserve(static_cast<qsizetype>(m_fields.size()));
    for (const auto& entry : m_fields)
        names.append(entry.first);
    return names;
}

ScalarFieldMap ScalarFields::GetMapping() const
{
    return m_fields;
}

template <typename T>
typename ScalarField<T>::SPtr ScalarFields::GetT(const QString& name)
{
    auto field = Get(name);
    // static_pointer_cast does no check of its own, so the element type has to be confirmed first.
    if (!IsScalarFieldOfType<T>(*field))
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Scalar field '%1' is not of given type").arg(name));
    return std::static_pointer_cast<ScalarField<T>>(std::move(field));
}

template <typename T>
typename ScalarField<T>::ConstSPtr ScalarFields::GetT(const QString& name) const
{
    auto field = Get(name);
    if (!IsScalarFieldOfType<T>(*field))
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Scalar field '%1' is not of given type").arg(name));
    return std::static_pointer_cast<const ScalarField<T>>(std::move(field));
}

// The name is tested before the memory is wrapped, so a refused call does not adopt it. With a
// float field stored as "a", AddT<float>("a") zeroes and returns that same object, whereas
// AddT<int>("a") stores a new one and leaves the old to its holders.
template <typename T>
typename ScalarField<T>::SPtr ScalarFields::AddT(const QString& name, void* data)
{
    if (name.isEmpty())
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("empty scalar field name is not allowed."));
    const auto existing = m_fields.find(name);
    if (existing != m_fields.end() && data == nullptr && IsScalarFieldOfType<T>(*existing->second))
    {
        auto field = std::static_pointer_cast<ScalarField<T>>(existing->second);
        field->InitializeWithZeros();
        return field;
    }
    // Memory handed in is adopted, also for a name that holds a field of this type: the
    // entry becomes a field over it, showing its contents.
    std::shared_ptr<ScalarField<T>> field;
    // The cast from void* cannot verify the element type, so the memory must really be an array of
    // T.
    if (data != nullptr)
        field = std::make_shared<ScalarField<T>>(m_size.width, m_size.height, static_cast<T*>(data), true,
                                                 Private::IdentityScale());
    else
    {
        field = std::make_shared<ScalarField<T>>(m_size, Private::IdentityScale());
        field->InitializeWithZeros();
    }
    m_fields[name] = field;
    return field;
}

template <typename T>
std::shared_ptr<ScalarFieldVariant> ScalarFields::AddT(ScalarField<T>&& field, const QString& name)
{
    // Checked before the field is taken: a refused field keeps its contents.
    CheckFieldSize(field, m_size);
    if (name.isEmpty())
        ThrowEmptyName();
    auto stored = std::make_shared<ScalarField<T>>(std::move(field));
    m_fields[name] = stored;
    return stored;
}

// The template bodies are visible in this source alone, so other sources link against these
// instantiations. The list has to match the extern declarations in the header; a further element
// type needs a line in both.
#define WEX_INSTANTIATE_SCALAR_FIELDS_MEMBERS(T)                                                                       \
    template ScalarField<T>::SPtr ScalarFields::GetT<T>(const QString&);                                               \
    template ScalarField<T>::ConstSPtr ScalarFields::GetT<T>(const QString&) const;                                    \
    template ScalarField<T>::SPtr ScalarFields::AddT<T>(const QString&, void*);                                        \
    template std::shared_ptr<ScalarFieldVariant> ScalarFields::AddT<T>(ScalarField<T>&&, const QString&);
WEX_INSTANTIATE_SCALAR_FIELDS_MEMBERS(unsigned char)
WEX_INSTANTIATE_SCALAR_FIELDS_MEMBERS(unsigned short)
WEX_INSTANTIATE_SCALAR_FIELDS_MEMBERS(unsigned int)
WEX_INSTANTIATE_SCALAR_FIELDS_MEMBERS(int)
WEX_INSTANTIATE_SCALAR_FIELDS_MEMBERS(float)
WEX_INSTANTIATE_SCALAR_FIELDS_MEMBERS(double)
#undef WEX_INSTANTIATE_SCALAR_FIELDS_MEMBERS
} // namespace DataObjects
