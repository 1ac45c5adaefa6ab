/*
 * Keeps attributes in a sorted map from name to owned value, and holds the name test and the merge
 * that serve other stores too. Single writes end in setAV, which turns a null value into a
 * removal; erasing a name with its children is done in removeLocked for remove and the list
 * constructor alike. Readers get copies, and they dereference the stored pointers untested, so no
 * null pointer may enter the map.
 */
#include "Core/DataObjects/AttributesContainer.h"

#include "Core/Common/Exception.h"
#include "Core/Common/StringTools.h"

#include "Utils/StringConversion.h"

namespace DataObjects
{
bool Attribute::isNameValid(const std::string& name)
{
    if (RTE::String::endsWithDigit(name))
        return false;
    for (const char c : name)
    {
        const bool valid =
            (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == ' ';
        if (!valid)
            return false;
    }
    return true;
}

bool Attribute::isNameValid(const QString& name)
{
    return isNameValid(Hn::toStdString(name));
}

Attributes::~Attributes() = default;

void Attributes::addAttributes(const Attributes& other, bool replace)
{
    // The list is a copy in ascending order, so "a" comes before "a.b". Replacing "a" removes the
    // old "a.b" here, and the other store's "a.b" is added afterwards; in the reverse order it
    // would be lost.
    for (const Attribute& attribute : other.toStdVector())
    {
        if (!contains(attribute.name))
        {
            setAttribute(attribute);
        }
        else if (replace)
        {
            remove(attribute.name);
            setAttribute(attribute);
        }
    }
}

AttributesContainer::AttributesContainer() = default;

AttributesContainer::AttributesContainer(const std::vector<Attribute>& attributes)
{
    for (const Attribute& attribute : attributes)
    {
        // No lock is needed, as no other thread can know the object yet. An element also drops
        // children listed before it: "a.b" followed by "a" loses "a.b".
        removeLocked(attribute.name);
        if (!attribute.value.IsNull())
            m_attributes[attribute.name] = attribute.value.Clone();
    }
}

AttributesContainer::AttributesContainer(const Attributes& other)
{
    addAttributes(other, true);
}

AttributesContainer::AttributesContainer(const AttributesContainer& other) : Attributes()
{
    const std::lock_guard lock(other.m_mutex);
    m_attributes = copyOf(other.m_attributes);
}

AttributesContainer::AttributesContainer(AttributesContainer&& other) noexcept : Attributes()
{
    const std::lock_guard lock(other.m_mutex);
    m_attributes.swap(other.m_attributes);
}

AttributesContainer& AttributesContainer::operator=(const AttributesContainer& other)
{
    if (this == &other)
        return *this;
    // Taking both mutexes in one step avoids a deadlock when two threads run a = b and b = a. The
    // self test comes first because one thread must not lock the same std::mutex twice.
    const std::scoped_lock lock(m_mutex, other.m_mutex);
    m_attributes = copyOf(other.m_attributes);
    return *this;
}

AttributesContainer& AttributesContainer::operator=(AttributesContainer&& other) noexcept
{
    if (this == &other)
        return *this;
    Map taken;
    {
        const std::scoped_lock lock(m_mutex, other.m_mutex);
        taken.swap(other.m_attributes);
        m_attributes.swap(taken);
    }
    // The values held before are destroyed outside the locks.
    return *this;
}

AttributesContainer::~AttributesContainer() = default;

AttributesContainer::Map AttributesContainer::copyOf(const Map& map)
{
    Map copy;
    for (const auto& [name, value] : map)
        copy.emplace_hint(copy.end(), name, value->Clone());
    return copy;
}

void AttributesContainer::setAttribute(const Attribute& attribute)
{
    setAV(attribute.name, attribute.value);
}

AttributeValue AttributesContainer::attributeValue(const std::string& name) const
{
    if (name.empty())
        RTE_THROW(RTE::InvalidArgumentError, QStringLiteral("Empty name."));
    const std::lock_guard lock(m_mutex);
    const auto it = m_attributes.find(name);
    return it != m_attributes.end() ? *it->second : AttributeValue();
}

Attribute AttributesContainer::attribute(const std::string& name) const
{
    return Attribute(name, attributeValue(name));
}

// The caller holds the mutex unless the object is still being constructed. Names with a common
// prefix are neighbours in byte order, so one walk from lower_bound finds them. Removing "a"
// erases "a" and "a.b" but keeps "ab"; "a*" erases all three, and "*" alone empties the map.
void AttributesContainer::removeLocked(const std::string& name)
{
    const auto eraseFrom = [this](const std::string& prefix) {
        auto it = m_attributes.lower_bound(prefix);
        while (it != m_attributes.end() && it->first.starts_with(prefix))
            it = m_attributes.erase(it);
    };
    const auto star = name.find('*');
    if (star != std::string::npos)
    {
        eraseFrom(name.substr(0, star));
        return;
    }
    m_attributes.erase(name);
    eraseFrom(name + '.');
}

void AttributesContainer::remove(const std::string& name)
{
    const std::lock_guard lock(m_mutex);
    removeLocked(name);
}

bool AttributesContainer::contains(const std::string& name) const
{
    const std::lock_guard lock(m_mutex);
    return m_attributes.contains(name);
}

void AttributesContainer::clear()
{
    // Declared outside the block so that the values are destroyed after the unlock.
    Map dropped;
    {
        const std::lock_guard lock(m_mutex);
        dropped.swap(m_attributes);
    }
}

std::unique_ptr<Attributes> AttributesContainer::clone() const
{
    return std::make_unique<AttributesContainer>(*this);
}

bool AttributesContainer::isEmpty() const
{
    const std::lock_guard lock(m_mutex);
    return m_attributes.empty();
}

std::vector<Attribute> AttributesContainer::toStdVector() const
{
    const std::lock_guard lock(m_mutex);
    std::vector<Attribute> list;
    list.reserve(m_attributes.size());
    for (const auto& [name, value] : m_attributes)
        list.emplace_back(name, *value);
    return list;
}

void AttributesContainer::setAV(const std::string& name, const AttributeValue& value)
{
    if (value.IsNull())
    {
        // remove locks the mutex itself, so this call must come before the lock below.
        remove(name);
        return;
    }
    // Cloning before the lock keeps the locked part short. The swap leaves the former value in
    // this pointer, which is destroyed after the unlock because it is declared before the lock.
    std::unique_ptr<AttributeValue> copy = value.Clone();
    const std::lock_guard lock(m_mutex);
    m_attributes[name].swap(copy);
}
} // namespace DataObjects
