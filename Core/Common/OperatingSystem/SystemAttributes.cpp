/*
 * Keeps name-value attributes in two process-wide maps, one active and one set aside. Registering
 * writes to the active map, and Get hands out a reference to it, so later changes show through.
 * Deactivate and Activate move entries between the two.
 */
#include "Core/Common/OperatingSystem/SystemAttributes.h"

#include "Core/Common/Exception.h"

namespace SetApi::SystemAttributes
{
namespace
{
using Registry = std::map<QString, QString>;

Registry& active()
{
    static Registry registry;
    return registry;
}

Registry& deactivated()
{
    static Registry registry;
    return registry;
}

//! Moves the entry `name` from one registry to the other, replacing an entry there.
void move(Registry& from, Registry& to, const QString& name)
{
    const auto found = from.find(name);
    if (found == from.end())
        return;
    // Copied before the erase, which destroys the node that holds the value.
    to.insert_or_assign(name, found->second);
    from.erase(found);
}
} // namespace

void Register(const QString& name, const QString& value)
{
    RTE_VERIFY(!name.isEmpty(), QStringLiteral("Attribute name must not be empty"));
    // A deactivated entry of this name stays, so a later Activate replaces this value with the
    // older one.
    active().insert_or_assign(name, value);
}

void Deactivate(const QString& name)
{
    move(active(), deactivated(), name);
}

void Activate(const QString& name)
{
    move(deactivated(), active(), name);
}

const std::map<QString, QString>& Get()
{
    return active();
}

namespace Tests
{
void ClearRegistry()
{
    active().clear();
}
} // namespace Tests
} // namespace SetApi::SystemAttributes
