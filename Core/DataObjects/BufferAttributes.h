#pragma once

#include "Core/DataObjects/Attributes.h"

#include "Core/Buffer/Attribute.h"
#include "Core/Buffer/DataType.h"
#include "Core/Common/WexbaseExport.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace BufferApi
{
class I_AttributePlane;
class I_Buffer;
class I_Frame;
} // namespace BufferApi

namespace DataObjects
{
//! A live view on the attributes of one buffer or one frame of the buffer model. Scalar
//! and text values are written as text attributes, lists as one-row attribute planes of
//! the list's element type; text attributes read back as texts and one-row planes as
//! lists. Numeric, scale and volume attributes of the buffer model read as null and
//! cannot be overwritten through the view. Typed scalars of the buffer model
//! (attributes named "TS:…") are pixel data: the view neither lists nor clears them.
//!
//! The view owns nothing: the buffer or frame must outlive it and its clones.
class WEXBASE_EXPORT BufferAttributes : public Attributes
{
public:
    explicit BufferAttributes(BufferApi::I_Buffer& buffer);
    explicit BufferAttributes(BufferApi::I_Frame& frame);
    ~BufferAttributes() override;

    void setAttribute(const Attribute& attribute) override;
    //! RTE::InvalidArgumentError "Empty name." for the empty name.
    AttributeValue attributeValue(const std::string& name) const override;
    Attribute attribute(const std::string& name) const override;
    //! On a buffer: the buffer attribute of that name, then every attribute of the
    //! buffer and its frames that begins with the name and "."; a name holding "*"
    //! removes every attribute of the buffer and its frames that begins with the text
    //! before it. On a frame the same within the frame.
    void remove(const std::string& name) override;
    bool contains(const std::string& name) const override;
    void clear() override;
    //! A view on the same buffer or frame.
    std::unique_ptr<Attributes> clone() const override;
    bool isEmpty() const override;
    std::vector<Attribute> toStdVector() const override;
    //! A failed write leaves the existing attribute as it was. The operations taking a
    //! name throw RTE::InvalidArgumentError "Empty name" for the empty name.
    void setAV(const std::string& name, const AttributeValue& value) override;

    BufferApi::I_AttributeBase* FindAttribute(const std::string& name) const;
    BufferApi::I_AttributeBase* CreateAttribute(const std::string& name, AttributeValue::Type type) const;
    void AssignAttribute(BufferApi::I_AttributeBase& attribute, const AttributeValue& value) const;
    void AssignList(BufferApi::I_AttributePlane& attribute, const AttributeValue& value) const;
    //! Gives the attribute a new plane of `count` columns and one row.
    void CreatePlane(BufferApi::I_AttributePlane& attribute, BufferApi::E_DataType type, unsigned long count) const;

private:
    const std::map<std::string, BufferApi::I_AttributeBase*>& targetAttributes() const;
    void deleteAttribute(const std::string& name) const;

    BufferApi::I_Buffer* m_buffer = nullptr;
    BufferApi::I_Frame* m_frame = nullptr;
};
} // namespace DataObjects
