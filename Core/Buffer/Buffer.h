#pragma once

#include "Core/Buffer/Attribute.h"
#include "Core/Buffer/AttributeMap.h"
#include "Core/Buffer/DataType.h"
#include "Core/Buffer/Param.h"
#include "Core/Common/WexbaseExport.h"

#include <QMetaType>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace BufferApi
{
class C_Frame;
class I_AttributePlane;
class I_AttributeVolume;
class I_Frame;
class I_FrameImage;
class I_FrameProfile;
class I_FrameRGB32;
class I_FrameVector2C;
class I_FrameVector3C;
class I_PlaneBase;

//! An ordered list of frames with named attributes. The buffer owns its frames and
//! attributes; frames are reached through non-owning pointers.
class WEXBASE_EXPORT I_Buffer
{
public:
    virtual ~I_Buffer();
    //! Stores the attribute under its own name (replacing one of that name); the buffer takes it.
    virtual void AddAttribute(I_AttributeBase* attribute) = 0;
    //! Appends the frame and takes it; null or a frame of another family is ignored.
    virtual void AddFrame(I_Frame* frame) = 0;
    virtual void Clear() = 0;
    virtual void CopyAttributes(const std::map<std::string, I_AttributeBase*>& attributes) = 0;
    //! Replaces the contents by deep copies of the source's.
    virtual void CopyBuffer(const I_Buffer* source) = 0;
    virtual I_AttributePlane* CreateAttributePlane(const std::string& name, unsigned int sizeX, unsigned int sizeY,
                                                   E_DataType type) = 0;
    virtual I_AttributeVolume* CreateAttributeVolume(const std::string& name, unsigned int sizeX, unsigned int sizeY,
                                                     unsigned int sizeZ, unsigned int sizeF, E_DataType type) = 0;
    //! Appends the copy that the source frame's CopyFrame makes.
    virtual I_Frame* CreateFrame(I_Frame* source, bool withData) = 0;
    //! Appends an image frame of the plane's sizes and type (not its values).
    virtual I_FrameImage* CreateFrameImage(I_PlaneBase* plane) = 0;
    virtual I_FrameImage* CreateFrameImage(unsigned int sizeX, unsigned int sizeY, unsigned int sizeZ,
                                           E_DataType type) = 0;
    //! Appends frameCount single-plane image frames whose planes share one block of memory.
    virtual bool CreateMultiFrameImage(unsigned int sizeX, unsigned int sizeY, E_DataType type,
                                       unsigned int frameCount) = 0;
    virtual I_FrameProfile* CreateFrameProfile(unsigned int sizeX, unsigned int sizeY, E_DataType type) = 0;
    virtual I_FrameRGB32* CreateFrameRGB32(unsigned int sizeX, unsigned int sizeY, unsigned int sizeZ) = 0;
    virtual I_FrameVector2C* CreateFrameVector2C(unsigned int sizeX, unsigned int sizeY, unsigned int sizeZ,
                                                 int choices, E_DataType type, unsigned int gridX, unsigned int gridY,
                                                 unsigned int gridZ) = 0;
    virtual I_FrameVector3C* CreateFrameVector3C(unsigned int sizeX, unsigned int sizeY, unsigned int sizeZ,
                                                 int choices, E_DataType type, unsigned int gridX, unsigned int gridY,
                                                 unsigned int gridZ) = 0;
    virtual void DeleteAttribute(const std::string& name) = 0;
    virtual void DeleteAttributes() = 0;
    virtual void DeleteFrame(unsigned int index) = 0;
    virtual void DeleteAllFrames() = 0;
    //! The index of the frame, 4294967295 when it is not in the buffer.
    virtual unsigned int FindFrame(I_Frame* frame) const = 0;
    virtual const std::map<std::string, I_AttributeBase*>& GetAttributes() const = 0;
    virtual I_AttributeBase* GetAttribute(const std::string& name) const = 0;
    virtual I_Frame* GetFrame(unsigned int index) const = 0;
    virtual unsigned int GetFrameCount() const = 0;
    //! Takes over all frames and attributes of the source, which is left empty.
    virtual void MoveBuffer(I_Buffer& source) = 0;
    //! Swaps two frames, or (replace) moves one over the other.
    virtual void MoveFrame(unsigned int source, unsigned int destination, bool replace) = 0;
    //! Takes one frame out of the source and appends it (destination = frame count) or
    //! puts it in place of the frame at the destination.
    virtual void MoveFrameFromBuffer(I_Buffer& source, unsigned int sourceIndex, unsigned int destinationIndex) = 0;
    //! Destroys the frame at the index and puts the new one (taken over) in its place.
    virtual void ReplaceFrame(unsigned int index, I_Frame* frame) = 0;
    virtual I_AttributeBase* SetAttribute(const std::string& name, E_AttributeType type) = 0;
    virtual bool IsVectorFrame(unsigned int index) const = 0;
};

//! A new empty buffer owned by the caller.
WEXBASE_EXPORT I_Buffer* CreateBuffer();

//! Shared handles of buffers, known to Qt's meta-type system under their own names and
//! under "BufferApi::Buffer" and "BufferApi::BufferConst".
using Buffer = std::shared_ptr<I_Buffer>;
using BufferConst = std::shared_ptr<const I_Buffer>;

class WEXBASE_EXPORT C_Buffer : public virtual I_Buffer
{
public:
    C_Buffer();
    //! A deep copy of the other buffer.
    C_Buffer(const C_Buffer& other);
    //! Appends copies of the other's frames and copies its attributes over these.
    C_Buffer& operator=(const C_Buffer& other);
    ~C_Buffer() override;

    void AddAttribute(I_AttributeBase* attribute) override;
    void AddFrame(I_Frame* frame) override;
    void Clear() override;
    void CopyAttributes(const std::map<std::string, I_AttributeBase*>& attributes) override;
    void CopyBuffer(const I_Buffer* source) override;
    I_AttributePlane* CreateAttributePlane(const std::string& name, unsigned int sizeX, unsigned int sizeY,
                                           E_DataType type) override;
    I_AttributeVolume* CreateAttributeVolume(const std::string& name, unsigned int sizeX, unsigned int sizeY,
                                             unsigned int sizeZ, unsigned int sizeF, E_DataType type) override;
    I_Frame* CreateFrame(I_Frame* source, bool withData) override;
    I_FrameImage* CreateFrameImage(I_PlaneBase* plane) override;
    I_FrameImage* CreateFrameImage(unsigned int sizeX, unsigned int sizeY, unsigned int sizeZ,
                                   E_DataType type) override;
    bool CreateMultiFrameImage(unsigned int sizeX, unsigned int sizeY, E_DataType type,
                               unsigned int frameCount) override;
    I_FrameProfile* CreateFrameProfile(unsigned int sizeX, unsigned int sizeY, E_DataType type) override;
    I_FrameRGB32* CreateFrameRGB32(unsigned int sizeX, unsigned int sizeY, unsigned int sizeZ) override;
    I_FrameVector2C* CreateFrameVector2C(unsigned int sizeX, unsigned int sizeY, unsigned int sizeZ, int choices,
                                         E_DataType type, unsigned int gridX, unsigned int gridY,
                                         unsigned int gridZ) override;
    I_FrameVector3C* CreateFrameVector3C(unsigned int sizeX, unsigned int sizeY, unsigned int sizeZ, int choices,
                                         E_DataType type, unsigned int gridX, unsigned int gridY,
                                         unsigned int gridZ) override;
    void DeleteAttribute(const std::string& name) override;
    void DeleteAttributes() override;
    void DeleteFrame(unsigned int index) override;
    void DeleteAllFrames() override;
    unsigned int FindFrame(I_Frame* frame) const override;
    const std::map<std::string, I_AttributeBase*>& GetAttributes() const override;
    I_AttributeBase* GetAttribute(const std::string& name) const override;
    I_Frame* GetFrame(unsigned int index) const override;
    unsigned int GetFrameCount() const override;
    void MoveBuffer(I_Buffer& source) override;
    void MoveFrame(unsigned int source, unsigned int destination, bool replace) override;
    void MoveFrameFromBuffer(I_Buffer& source, unsigned int sourceIndex, unsigned int destinationIndex) override;
    void ReplaceFrame(unsigned int index, I_Frame* frame) override;
    I_AttributeBase* SetAttribute(const std::string& name, E_AttributeType type) override;
    bool IsVectorFrame(unsigned int index) const override;

    //! Equal attribute maps (CompareAttributeMaps) and pairwise equal frames.
    bool operator==(const C_Buffer& other) const;
    bool operator!=(const C_Buffer& other) const { return !(*this == other); }

    //! The same as Clear(), not virtual.
    void ClearIntern();
    //! Takes the frame at the index out of the list without destroying it (nothing for
    //! an index not below the frame count).
    void RemoveFrameFromList(unsigned int index);

private:
    void CopyFrom(const I_Buffer& other);
    template <typename Interface>
    Interface* AppendNewFrame(const std::string& frameType, const C_FrameBaseParam& param);
    template <typename Interface>
    Interface* AppendVectorFrame(const std::string& frameType, const C_FrameVectorParam& param, unsigned int gridX,
                                 unsigned int gridY, unsigned int gridZ);

    Detail::AttributeMap m_attributes;
    std::vector<std::unique_ptr<C_Frame>> m_frames;
};
} // namespace BufferApi

Q_DECLARE_METATYPE(BufferApi::Buffer)
Q_DECLARE_METATYPE(BufferApi::BufferConst)
