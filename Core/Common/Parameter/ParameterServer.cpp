/*
 * Hands out shared parameter trees by definition name and instance number, building a tree when
 * its pair is first requested. The facade holds no data and forwards to one implementation object,
 * which owns the map and its mutex. Lookups by pair use the map's order, while lookups by tree
 * scan for the same pointer. Removing an entry only drops the server's reference: callers keep
 * their tree, and the next Get for that pair builds a different one.
 */
#include "Core/Common/Parameter/ParameterServer.h"

#include "Core/Common/Parameter/DefinitionRegistry.h"

namespace RTE::Parameter
{
using Lock = std::lock_guard<std::recursive_mutex>;
using Detail::C_ParameterServerImpl;

bool C_ParameterServerImpl::S_InstanceKey::operator<(const S_InstanceKey& other) const
{
    // std::string compares its characters as unsigned bytes, a prefix before the longer name.
    const int byName = definitionName.compare(other.definitionName);
    // The name decides first, so the instances of one definition lie side by side: ("a", 1), ("a",
    // 5), ("b", 0). GetList gets its ascending order from this.
    if (byName != 0)
        return byName < 0;
    return instance < other.instance;
}

C_ParameterServerImpl& C_ParameterServerImpl::GetInstance()
{
    static C_ParameterServerImpl server;
    return server;
}

C_ParameterServerImpl::C_ParameterServerImpl() = default;
C_ParameterServerImpl::~C_ParameterServerImpl() = default;

std::shared_ptr<C_Tree> C_ParameterServerImpl::Get(const std::string& definitionName, int instance)
{
    // The tree is built under the server's lock, so that concurrent first requests for one
    // pair receive one tree and the factory runs once.
    Lock lock(mutex);
    S_InstanceKey key{definitionName, instance};
    const auto found = trees.find(key);
    if (found != trees.end())
        return found->second;
    // Each byte becomes one character, and the explicit length keeps embedded zero bytes.
    const QString name = QString::fromLatin1(definitionName.data(), static_cast<qsizetype>(definitionName.size()));
    // If Create throws, nothing has been inserted, and the next request for the pair tries again.
    auto tree = DefinitionRegistry::Instance().Create(name);
    trees.emplace(std::move(key), tree);
    return tree;
}

bool C_ParameterServerImpl::Contains(const std::string& definitionName, int instance)
{
    Lock lock(mutex);
    // Only looks; unlike Get, it does not build a missing tree.
    return trees.count(S_InstanceKey{definitionName, instance}) != 0;
}

bool C_ParameterServerImpl::Contains(std::shared_ptr<C_Tree> tree) const
{
    Lock lock(mutex);
    // Find locks the mutex again on the same thread, which is why it is recursive. The outer lock
    // keeps the map unchanged until the comparison with end is done.
    return Find(std::move(tree)) != trees.end();
}

void C_ParameterServerImpl::Remove(const std::string& definitionName, int instance)
{
    Lock lock(mutex);
    // An absent pair is ignored. If the server held the last reference, the tree is destroyed
    // here, under the lock.
    trees.erase(S_InstanceKey{definitionName, instance});
}

void C_ParameterServerImpl::Clear()
{
    Lock lock(mutex);
    trees.clear();
}

C_ParameterServerImpl::TreeMap::const_iterator C_ParameterServerImpl::Find(std::shared_ptr<C_Tree> tree) const
{
    // This lock ends on return, so a caller must hold its own while using the iterator, as
    // GetInstanceKey does; otherwise a concurrent Remove could invalidate it.
    Lock lock(mutex);
    for (auto it = trees.begin(); it != trees.end(); ++it)
        if (it->second == tree)
            return it;
    return trees.end();
}

C_ParameterServerImpl::S_InstanceKey C_ParameterServerImpl::GetInstanceKey(std::shared_ptr<C_Tree> tree) const
{
    Lock lock(mutex);
    const auto found = Find(std::move(tree));
    if (found == trees.end())
        RTE_THROW(RTE::Exception, QStringLiteral("Given tree not found"));
    // Returned as a copy, so the key stays valid after the lock is released and the entry is gone.
    return found->first;
}

std::string C_ParameterServerImpl::GetDefinitionName(std::shared_ptr<C_Tree> tree) const
{
    return GetInstanceKey(std::move(tree)).definitionName;
}

int C_ParameterServerImpl::GetKey(std::shared_ptr<C_Tree> tree) const
{
    return GetInstanceKey(std::move(tree)).instance;
}

std::vector<std::shared_ptr<C_Tree>> C_ParameterServerImpl::GetList(const std::string& definitionName) const
{
    Lock lock(mutex);
    // The result is a snapshot that later Get or Remove calls do not alter; an unknown name gives
    // an empty vector.
    std::vector<std::shared_ptr<C_Tree>> result;
    for (const auto& [key, tree] : trees)
        if (key.definitionName == definitionName)
            result.push_back(tree);
    return result;
}

C_ParameterServer& C_ParameterServer::GetInstance()
{
    static C_ParameterServer server;
    return server;
}

std::shared_ptr<C_Tree> C_ParameterServer::Get(const std::string& definitionName, int instance)
{
    return C_ParameterServerImpl::GetInstance().Get(definitionName, instance);
}

bool C_ParameterServer::Contains(const std::string& definitionName, int instance)
{
    return C_ParameterServerImpl::GetInstance().Contains(definitionName, instance);
}

bool C_ParameterServer::Contains(std::shared_ptr<C_Tree> tree) const
{
    return C_ParameterServerImpl::GetInstance().Contains(std::move(tree));
}

void C_ParameterServer::Remove(const std::string& definitionName, int instance)
{
    C_ParameterServerImpl::GetInstance().Remove(definitionName, instance);
}

std::string C_ParameterServer::GetDefinitionName(std::shared_ptr<C_Tree> tree) const
{
    // For a tree that was removed earlier, the exception from GetInstanceKey passes through to the
    // caller.
    return C_ParameterServerImpl::GetInstance().GetDefinitionName(std::move(tree));
}

int C_ParameterServer::GetKey(std::shared_ptr<C_Tree> tree) const
{
    return C_ParameterServerImpl::GetInstance().GetKey(std::move(tree));
}

std::vector<std::shared_ptr<C_Tree>> C_ParameterServer::GetList(const std::string& definitionName) const
{
    return C_ParameterServerImpl::GetInstance().GetList(definitionName);
}
} // namespace RTE::Parameter
