#pragma once

// Typed scalars: named scalar fields of a chosen element type that travel with a buffer,
// either bound to the frames (a component "TS:" + name in each frame) or global (an
// attribute volume "TS:" + name of the buffer). Names are given without the prefix.

#include "Core/Buffer/DataType.h"
#include "Core/Common/WexbaseExport.h"

#include "Utils/LinearScale.h"

#include <QString>

#include <list>
#include <string>
#include <vector>

namespace BufferApi
{
class I_AttributeBase;
class I_Buffer;
class I_Component;
class I_Frame;
class I_PlaneBase;

//! A frame-bound typed scalar of a buffer (all its frames) or of one frame. A plain handle:
//! whether the component exists is taken when the handle is made.
class WEXBASE_EXPORT C_TypedScalarFrame
{
public:
    //! Bound to the buffer (not null); exists when its frame 0 holds the component.
    C_TypedScalarFrame(I_Buffer* buffer, const std::string& name);
    //! Bound to the frame (not null).
    C_TypedScalarFrame(I_Frame* frame, const std::string& name);

    bool IsExisting() const { return m_existing; }

    //! The first component of the frame named "TS:" + name; null for a null frame.
    static I_Component* FindComponent(const I_Frame* frame, const std::string& name);
    //! The component in the frame with that index (the bound frame whatever the index).
    I_Component* FindComponent(unsigned int index) const;
    I_Component* GetComponent(unsigned int index) const { return FindComponent(index); }

    //! Sets the scale of the component in every frame that holds it; nothing when not existing.
    void SetLinearScale(double factor, double offset, const QString& unit, const QString& description);
    //! The scale of the component in frame 0; the default scale when there is none.
    void GetLinearScale(double& factor, double& offset, QString& unit, QString& description) const;
    //! Removes the component from every frame of the buffer that holds it; nothing for a
    //! handle bound to a frame.
    void Remove();
    //! A new buffer (owned by the caller) of one image frame per exported frame with the
    //! values of the typed scalar: frame `index`, or every frame for a negative index.
    //! Null when the typed scalar does not exist or an exported frame lacks it.
    I_Buffer* ExportToBuffer(int index) const;
    //! Replaces the typed scalar of every frame by the pixels of the image frames of the
    //! source; the source's frame 0 must be an image of the size of this buffer's frame 0.
    void ImportFromBuffer(const I_Buffer* source);
    //! Makes this typed scalar a copy of the source's in every frame both buffers have.
    void CopyFrom(const C_TypedScalarFrame& source);

    //! Copies the component's values and scale into the typed scalar `name` of the frame,
    //! which gets one when it has none.
    static void Copy(const I_Component* source, const std::string& name, I_Frame* destination);
    //! Copies the named typed scalars (all of the source when the list is empty).
    static void Copy(const I_Buffer* source, const std::list<std::string>& names, I_Buffer* destination);
    static void Copy(const I_Frame* source, const std::list<std::string>& names, I_Frame* destination);

private:
    //! The bound frame, or frame `index` of the buffer; null when there is none.
    I_Frame* FrameAt(unsigned int index) const;
    unsigned int FrameCount() const;

    I_Buffer* m_buffer = nullptr;
    I_Frame* m_frame = nullptr;
    std::string m_name;
    bool m_existing = false;
};

//! A global typed scalar: the buffer's attribute volume "TS:" + name of X columns and
//! Y × Z × F rows, whose frame f, slice k starts at element (f × Z + k) × X × Y.
class WEXBASE_EXPORT C_TypedScalarGlobal
{
public:
    //! Axes of the volume's scales; 3 selects none.
    enum ScaleAxis_t : int
    {
        ScaleX = 0,
        ScaleY = 1,
        ScaleZ = 2,
        ScaleNone = 3,
        ScaleI = 4,
    };

    C_TypedScalarGlobal(I_Buffer* buffer, const std::string& name);

    //! The first buffer attribute (in name order) whose own name is "TS:" + name.
    I_AttributeBase* Find() const;
    bool IsExisting() const { return m_attribute != nullptr; }
    //! False (outputs untouched) without an attribute volume with a plane, or with Z or F 0.
    bool GetSize(unsigned int& sizeX, unsigned int& sizeY, unsigned int& sizeZ, unsigned int& sizeF) const;
    I_PlaneBase* GetPlaneWithVolumeData() const;
    void SetScale(ScaleAxis_t axis, const Hn::LinearScale& scale);
    //! The default scale without a volume or for axis 3.
    Hn::LinearScale GetScale(ScaleAxis_t axis) const;
    void SetLinearScale(double factor, double offset, const QString& unit, const QString& description,
                        ScaleAxis_t axis);
    void GetLinearScale(double& factor, double& offset, QString& unit, QString& description, ScaleAxis_t axis) const;
    //! Deletes the attribute from the buffer.
    void Remove();
    //! A new buffer (owned by the caller) of one image frame per volume frame: frame
    //! `index`, or all for −1 (other negative indices: none). Null without a volume.
    I_Buffer* ExportToBuffer(int index) const;
    //! Replaces the volume by the image frames of the source (one volume frame each) and
    //! the scales of its frame 0.
    void ImportFromBuffer(I_Buffer* source);
    void CopyFrom(const C_TypedScalarGlobal& source);
    //! Copies the named global typed scalars (all of the source when the list is empty).
    static void Copy(I_Buffer* source, const std::list<std::string>& names, I_Buffer* destination);

private:
    I_Buffer* m_buffer;
    std::string m_name;
    I_AttributeBase* m_attribute;
};

//! Makes sure the frame holds the component "TS:" + name of the type: an existing one of
//! that type keeps its values, one of another type is replaced.
WEXBASE_EXPORT void CreateTypedScalarInFrame(I_Frame* frame, const std::string& name, E_DataType type);
//! The component in every frame of the buffer.
WEXBASE_EXPORT C_TypedScalarFrame CreateTypedScalarFrameBound(I_Buffer* buffer, const std::string& name,
                                                              E_DataType type);
//! Whether frame 0 of the buffer (or the frame) holds the component.
WEXBASE_EXPORT bool HasTypedScalarFrameBound(const I_Buffer* buffer, const std::string& name);
WEXBASE_EXPORT bool HasTypedScalarFrameBound(const I_Frame* frame, const std::string& name);
//! The frame's components whose names begin with "TS:", and their names without it.
WEXBASE_EXPORT unsigned int GetNumberOfFrameBoundTypedScalars(const I_Frame* frame);
WEXBASE_EXPORT std::vector<std::string> GetNamesOfFrameBoundTypedScalars(const I_Frame* frame);
//! Converts the component in every frame that holds it, keeping values and scale.
WEXBASE_EXPORT void ChangeDataTypeOfTypedScalar(I_Buffer* buffer, const std::string& name, E_DataType type);
//! Creates (or replaces) the attribute volume.
WEXBASE_EXPORT C_TypedScalarGlobal CreateTypedScalarGlobal(I_Buffer* buffer, const std::string& name, E_DataType type,
                                                           unsigned int sizeX, unsigned int sizeY, unsigned int sizeZ,
                                                           unsigned int sizeF);
WEXBASE_EXPORT bool HasTypedScalarGlobal(const I_Buffer* buffer, const std::string& name);
} // namespace BufferApi
