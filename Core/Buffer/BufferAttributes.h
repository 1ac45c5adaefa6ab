#pragma once

#include "Core/Buffer/Attribute.h"
#include "Core/Buffer/DataType.h"
#include "Core/Common/WexbaseExport.h"

#include <QString>

#include <map>
#include <string>
#include <vector>

namespace BufferApi
{
class I_AttributePlane;
class I_Buffer;
class I_Frame;

//! The attribute type code of the buffer files: what a value or array holds.
enum BufAttr_Type : std::int32_t
{
    BUFATTR_NONE = 0,
    BUFATTR_TEXT = 1,
    BUFATTR_FLOAT = 2,
    BUFATTR_INT = 3,
    BUFATTR_WORD = 4, //!< unsigned short
    BUFATTR_DOUBLE = 5,
};

//! String-keyed access to attributes. At buffer level an attribute of frame i is
//! addressed by its name followed by the decimal digits of i.
namespace Attributes
{
//! Splits a key into a name and a frame index (−1: a buffer attribute); false when the
//! key addresses nothing (empty, a typed scalar, a lone digit, a frame index beyond int).
WEXBASE_EXPORT bool GetFrameIndexAndName(const std::string& key, std::string& name, int& frameIndex);
//! Appends key + suffix and the attribute of every entry that is not a typed scalar.
WEXBASE_EXPORT void GetList(const std::map<std::string, I_AttributeBase*>& attributes, const std::string& suffix,
                            std::vector<std::string>& names, std::vector<I_AttributeBase*>& list);
//! Copies up to `count` values converted to `type` (double, float, int or unsigned
//! short) into the destination and returns how many; without destination (null or
//! another type) the number of values there are.
WEXBASE_EXPORT unsigned int GetArrayData(I_AttributeBase* attribute, unsigned int count, E_DataType type,
                                         void* destination);
//! Writes `count` values of `type` into the first row of the attribute's plane; false
//! unless the plane has that type and a row of at least `count` values.
WEXBASE_EXPORT bool CopyArrayToPlane(unsigned int count, E_DataType type, const void* source,
                                     I_AttributePlane* attribute);
//! The plane's size for a plane attribute; 0 and 0 otherwise.
WEXBASE_EXPORT void GetPlaneSize(I_AttributeBase* attribute, unsigned int& sizeX, unsigned int& sizeY);
WEXBASE_EXPORT BufAttr_Type GetType(const I_AttributeBase* attribute);
//! The text of a text attribute; false (and a null text) for anything else.
WEXBASE_EXPORT bool GetString(const I_AttributeBase* attribute, QString& text);
//! Copies buffer attributes (all of them under their keys with `replace`, else those not
//! beginning with "_" or "TS:") and the attributes of the frames both buffers have.
WEXBASE_EXPORT bool Copy(I_Buffer* source, I_Buffer* destination, bool withBufferAttributes, bool withFrameAttributes,
                         bool replace);
//! Copies the attributes of one frame onto another.
WEXBASE_EXPORT bool Copy(I_Buffer* source, unsigned int sourceFrame, I_Buffer* destination,
                         unsigned int destinationFrame);
} // namespace Attributes

//! The attributes of one frame by plain name.
class WEXBASE_EXPORT C_FrameAttributes
{
public:
    //! Throws RTE::Exception for a null frame.
    explicit C_FrameAttributes(I_Frame* frame);

    void GetList(std::vector<std::string>& keys, std::vector<I_AttributeBase*>& list) const;
    I_AttributeBase* Get(const std::string& name);
    const I_AttributeBase* Get(const std::string& name) const;
    bool SetString(const std::string& name, const QString& value);
    QString GetString(const std::string& name) const;
    void* GetRawData(const std::string& name);
    unsigned int GetArray(const std::string& name, unsigned int count, E_DataType type, void* destination);
    bool SetArray(const std::string& name, unsigned int count, E_DataType type, const void* source);
    //! Stores the values as an array attribute of count x 1 elements; an attribute of that
    //! name is replaced only once the new one is complete. False, with nothing changed,
    //! for an empty name, a type other than double, float, int or unsigned short, or a
    //! null source.
    bool ReplaceArray(const std::string& name, unsigned int count, E_DataType type, const void* source);
    //! A name with "*" removes every attribute beginning with the text before it.
    void Remove(const std::string& name);
    BufAttr_Type GetType(const std::string& name) const;
    void RemoveAll();

private:
    I_Frame* m_frame;
};

//! The attributes of a buffer and its frames by key.
class WEXBASE_EXPORT C_BufferAttributes
{
public:
    //! Throws RTE::Exception for a null buffer.
    explicit C_BufferAttributes(I_Buffer* buffer);

    //! Every key of the buffer: its own attributes, then those of each frame with the frame index appended.
    void GetList(std::vector<std::string>& keys, std::vector<I_AttributeBase*>& list) const;
    I_AttributeBase* Get(const std::string& key);
    const I_AttributeBase* Get(const std::string& key) const;
    bool SetString(const std::string& key, const QString& value);
    QString GetString(const std::string& key) const;
    void* GetRawData(const std::string& key);
    unsigned int GetArray(const std::string& key, unsigned int count, E_DataType type, void* destination);
    bool SetArray(const std::string& key, unsigned int count, E_DataType type, const void* source);
    //! As C_FrameAttributes::ReplaceArray at the place the key addresses; false when it
    //! addresses nothing.
    bool ReplaceArray(const std::string& key, unsigned int count, E_DataType type, const void* source);
    //! A key with "*" removes every attribute of the buffer and its frames beginning with
    //! the text before it.
    void Remove(const std::string& key);
    BufAttr_Type GetType(const std::string& key) const;
    BufAttr_Type GetType(unsigned long n) const;
    bool GetN(unsigned long n, std::string& key, QString& value) const;
    bool GetInfoN(unsigned long n, std::string& key, unsigned int& count, BufAttr_Type& type) const;
    void RemoveAll();
    //! Moves the attribute of the old key to the new key, which must be free.
    bool Rename(const std::string& oldKey, const std::string& newKey);

private:
    struct Target;
    Target Resolve(const std::string& key) const;

    I_Buffer* m_buffer;
};
} // namespace BufferApi
