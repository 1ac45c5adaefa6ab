/*
 * Maps attribute types to creator functions and builds attributes through them; a free function
 * compares attribute maps by name. Creators are registered first, then CreateAttribute looks one
 * up and hands it the record unchanged. Registration and creation share a single instance built on
 * first use.
 */
#include "Core/Buffer/AttributeFactory.h"

namespace BufferApi
{
C_AttributeFactory* C_AttributeFactory::GetInstance()
{
    static C_AttributeFactory instance;
    return &instance;
}

C_AttributeFactory::~C_AttributeFactory() = default;

I_AttributeBase* C_AttributeFactory::CreateAttribute(const E_AttributeType& type,
                                                     const C_AttributeBaseParam& param) const
{
    const auto it = m_creators.find(type);
    if (it == m_creators.end() || it->second == nullptr)
        return nullptr;
    return it->second(param);
}

bool C_AttributeFactory::Register(const E_AttributeType& type, Creator creator)
{
    // emplace leaves an existing entry alone, so replacing a creator takes UnregisterObject first.
    return m_creators.emplace(type, creator).second;
}

bool C_AttributeFactory::UnregisterObject(const E_AttributeType& type)
{
    return m_creators.erase(type) != 0;
}

bool CompareAttributeMaps(const std::map<std::string, I_AttributeBase*>& a,
                          const std::map<std::string, I_AttributeBase*>& b)
{
    // With equal sizes, finding every key of a in b proves the key sets equal.
    if (a.size() != b.size())
        return false;
    for (const auto& [key, attribute] : a)
    {
        const auto other = b.find(key);
        if (other == b.end())
            return false;
        if (attribute == nullptr || other->second == nullptr)
        {
            // Null matches only null.
            if (attribute != other->second)
                return false;
            continue;
        }
        const auto* left = dynamic_cast<const C_AttributeBase*>(attribute);
        const auto* right = dynamic_cast<const C_AttributeBase*>(other->second);
        // The operator is not virtual, so two planes with different values still compare equal
        // here if their names match.
        const bool equal = left != nullptr && right != nullptr
                               ? *left == *right
                               : attribute->GetAttributeName() == other->second->GetAttributeName();
        if (!equal)
            return false;
    }
    return true;
}
} // namespace BufferApi
