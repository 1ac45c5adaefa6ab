#pragma once

#include "Core/Common/Parameter/Tree.h"

#include <map>
#include <string>
#include <vector>

namespace RTE::Parameter
{
namespace Detail
{
//! Holds one tree per pair of definition name and instance number, built on first request.
//! Every operation holds the server's recursive lock; Get calls the definition registry while
//! holding it, so the lock order is server first, registry second.
class WEXBASE_EXPORT C_ParameterServerImpl
{
public:
    struct S_InstanceKey
    {
        std::string definitionName;
        int instance;

        //! By name (bytes compared unsigned, a prefix first), then by instance.
        bool operator<(const S_InstanceKey& other) const;
    };
    using TreeMap = std::map<S_InstanceKey, std::shared_ptr<C_Tree>>;

    static C_ParameterServerImpl& GetInstance();

    std::shared_ptr<C_Tree> Get(const std::string& definitionName, int instance);
    bool Contains(const std::string& definitionName, int instance);
    bool Contains(std::shared_ptr<C_Tree> tree) const;
    void Remove(const std::string& definitionName, int instance);
    void Clear();
    //! The entry that holds the tree object (pointer identity), or the end position.
    TreeMap::const_iterator Find(std::shared_ptr<C_Tree> tree) const;
    //! The key of the entry that holds the tree object; throws "Given tree not found" otherwise.
    S_InstanceKey GetInstanceKey(std::shared_ptr<C_Tree> tree) const;
    std::string GetDefinitionName(std::shared_ptr<C_Tree> tree) const;
    int GetKey(std::shared_ptr<C_Tree> tree) const;
    //! The trees of one definition in ascending instance order.
    std::vector<std::shared_ptr<C_Tree>> GetList(const std::string& definitionName) const;

private:
    C_ParameterServerImpl();
    ~C_ParameterServerImpl();

    TreeMap trees;
    mutable std::recursive_mutex mutex;
};
} // namespace Detail

//! The process-wide facade of the parameter server: all users of one pair of definition name
//! and instance number share one tree.
class WEXBASE_EXPORT C_ParameterServer
{
public:
    static C_ParameterServer& GetInstance();

    //! The tree of the pair, built through the definition registry on first request.
    std::shared_ptr<C_Tree> Get(const std::string& definitionName, int instance);
    bool Contains(const std::string& definitionName, int instance);
    bool Contains(std::shared_ptr<C_Tree> tree) const;
    void Remove(const std::string& definitionName, int instance);
    std::string GetDefinitionName(std::shared_ptr<C_Tree> tree) const;
    int GetKey(std::shared_ptr<C_Tree> tree) const;
    std::vector<std::shared_ptr<C_Tree>> GetList(const std::string& definitionName) const;

private:
    C_ParameterServer() = default;
};
} // namespace RTE::Parameter
