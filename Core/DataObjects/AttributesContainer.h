#pragma once

#include "Core/DataObjects/Attributes.h"

#include "Core/Common/WexbaseExport.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace DataObjects
{
//! The attribute store in memory: one owned value per name, in ascending byte order of
//! the names. Every operation holds the container's own mutex, so several threads may
//! read and write one container at the same time; a copy or an assignment holds the
//! mutexes of both containers.
class WEXBASE_EXPORT AttributesContainer : public Attributes
{
public:
    AttributesContainer();
    //! The elements in order; a later element of a name replaces an earlier one.
    explicit AttributesContainer(const std::vector<Attribute>& attributes);
    //! A copy of every attribute of any store.
    explicit AttributesContainer(const Attributes& other);
    AttributesContainer(const AttributesContainer& other);
    AttributesContainer(AttributesContainer&& other) noexcept;
    AttributesContainer& operator=(const AttributesContainer& other);
    AttributesContainer& operator=(AttributesContainer&& other) noexcept;
    ~AttributesContainer() override;

    void setAttribute(const Attribute& attribute) override;
    //! RTE::InvalidArgumentError "Empty name." for the empty name.
    AttributeValue attributeValue(const std::string& name) const override;
    Attribute attribute(const std::string& name) const override;
    void remove(const std::string& name) override;
    bool contains(const std::string& name) const override;
    void clear() override;
    std::unique_ptr<Attributes> clone() const override;
    bool isEmpty() const override;
    std::vector<Attribute> toStdVector() const override;
    //! The name is not tested: the empty name is stored like any other.
    void setAV(const std::string& name, const AttributeValue& value) override;

private:
    using Map = std::map<std::string, std::unique_ptr<AttributeValue>>;

    static Map copyOf(const Map& map);
    void removeLocked(const std::string& name);

    Map m_attributes;
    mutable std::mutex m_mutex;
};
} // namespace DataObjects
