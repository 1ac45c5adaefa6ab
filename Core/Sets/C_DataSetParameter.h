#pragma once

#include "Core/Common/WexbaseExport.h"

#include <QString>

#include <memory>
#include <string>

namespace RTE::Parameter
{
class C_Node;
class C_Tree;
} // namespace RTE::Parameter

namespace SetApi
{
//! The parameters of a set as its ".set" file holds them: an ordered store of named text,
//! integer (32-bit) and floating-point values. Parameters keep the order in which they were
//! first added; the kind of a parameter is fixed by its first value. Names are compared
//! exactly and read and returned as UTF-8. A new store holds the eleven defaults
//! "SetType" 0, "SetGroups" "", "SetTime" "", "SetComments" "", "SetStart" 1, "SetInc" 1,
//! "SetEnd" 0, "SetSourceSet" "", "SetTitle" "", "SetViewCallback" "" and "SetLoadCallback" "".
//! A store is used by one thread at a time.
class WEXBASE_EXPORT C_DataSetParameter
{
public:
    C_DataSetParameter();
    C_DataSetParameter(const C_DataSetParameter&) = delete;
    C_DataSetParameter& operator=(const C_DataSetParameter&) = delete;
    virtual ~C_DataSetParameter();

    //! Sets the value of an existing parameter, or appends a new one of the value's kind.
    //! A parameter of another kind fails with the cast error "Cannot cast ..."; a
    //! floating-point value that is not finite fails with the range error "Value ...";
    //! the stored value is unchanged in both cases.
    void Add(const std::string& name, int value);
    void Add(const std::string& name, double value);
    void Add(const std::string& name, const QString& value);

    //! Sets the value of an existing parameter of the value's kind; false (and nothing
    //! changed) for a missing name or another kind. Never adds a parameter.
    bool SetValue(const std::string& name, int value);
    bool SetValue(const std::string& name, double value);
    bool SetValue(const std::string& name, const QString& value);

    //! The value of a parameter of the output's kind; otherwise false with the output set
    //! to the empty text, 0 or 0.0.
    bool GetValue(const std::string& name, QString& value) const;
    bool GetValue(const std::string& name, int& value) const;
    bool GetValue(const std::string& name, double& value) const;

    bool Has(const std::string& name) const;
    unsigned long GetSize() const;
    //! The name at a position; empty when the position is not below the size.
    std::string GetName(unsigned long index) const;
    bool IsString(const std::string& name) const;
    bool IsDouble(const std::string& name) const;
    //! The parameter's node, or null.
    std::shared_ptr<RTE::Parameter::C_Node> GetChild(const std::string& name) const;

private:
    std::shared_ptr<RTE::Parameter::C_Tree> m_tree;
};
} // namespace SetApi
