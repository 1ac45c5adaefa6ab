#include "Core/Sets/ReaderWriter/StreamSetTools.h"

#include "Core/Common/Attr.h"
#include "Core/Common/AttributesSink.h"
#include "Core/Common/Exception.h"
#include "Core/Common/OperatingSystem/SystemAttributes.h"
#include "Core/DataObjects/AttributesContainer.h"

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
    const std::vector<T> list = value.value<std::vector<T>>();
    sink.AddArray(name, static_cast<unsigned long>(list.size()), list.data());
}
} // namespace

void storeAttributesContainerIntoAttributeSink(const DataObjects::AttributesContainer& attributes,
                                               RTE::I_AttributesSink& sink)
{
    const std::vector<DataObjects::Attribute> all = attributes.toStdVector();
    const std::map<QString, QString>& system = SystemAttributes::Get();
    for (const DataObjects::Attribute& attribute : all)
    {
        if (bookkeepingNames().count(attribute.name) != 0)
            continue;
        const QString name = QString::fromUtf8(attribute.name);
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
