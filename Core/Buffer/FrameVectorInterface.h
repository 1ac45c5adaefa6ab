#pragma once

#include "Core/Buffer/Frame.h"

namespace BufferApi
{
//! A field of vectors on a regular grid with one or more choices per grid point, the
//! active choice and an enabled flag per point.
class WEXBASE_EXPORT I_FrameVector : public virtual I_Frame
{
public:
    static const std::string COMPONENT_U;             //!< "U"
    static const std::string COMPONENT_V;             //!< "V"
    static const std::string COMPONENT_W;             //!< "W"
    static const std::string COMPONENT_ACTIVE_CHOICE; //!< "ACTIVE_CHOICE"
    static const std::string COMPONENT_ENABLED;       //!< "ENABLED"

    ~I_FrameVector() override;
    using I_Frame::GetComponent;
    using I_Frame::GetComponentIndex;
    virtual void AddVectorComponent(const std::string& name, E_DataType type) = 0;
    virtual void DeleteVectorComponent(const std::string& pattern) = 0;
    virtual bool Exists(int x, int y, int z) const = 0;
    virtual int GetActiveChoice(int x, int y, int z) = 0;
    virtual unsigned int GetChoices() const = 0;
    virtual int GetComponentIndex(const std::string& name, int choice) const = 0;
    virtual I_Component* GetComponent(const std::string& name, int choice) const = 0;
    virtual unsigned int GetVectorGridX() const = 0;
    virtual unsigned int GetVectorGridY() const = 0;
    virtual unsigned int GetVectorGridZ() const = 0;
    virtual bool IsVectorEnabled(int x, int y, int z) = 0;
    virtual void SetActiveChoice(int x, int y, int z, int choice) = 0;
    virtual void SetVectorEnabled(int x, int y, int z, bool enabled) = 0;
    virtual void SetVectorGridX(unsigned int grid) = 0;
    virtual void SetVectorGridY(unsigned int grid) = 0;
    virtual void SetVectorGridZ(unsigned int grid) = 0;
};

//! Vectors of two components, U and V, per choice.
class WEXBASE_EXPORT I_FrameVector2C : public virtual I_FrameVector
{
public:
    static const std::string FT_VECTOR_2C; //!< "FT_VECTOR_2C"

    ~I_FrameVector2C() override;
    virtual void GetVector(unsigned int x, unsigned int y, unsigned int z, double& u, double& v,
                           unsigned int choice) const = 0;
    virtual void SetVector(unsigned int x, unsigned int y, unsigned int z, double u, double v, unsigned int choice) = 0;
};

//! Vectors of three components, U, V and W, per choice.
class WEXBASE_EXPORT I_FrameVector3C : public virtual I_FrameVector
{
public:
    static const std::string FT_VECTOR_3C; //!< "FT_VECTOR_3C"

    ~I_FrameVector3C() override;
    virtual void GetVector(unsigned int x, unsigned int y, unsigned int z, double& u, double& v, double& w,
                           unsigned int choice) const = 0;
    virtual void SetVector(unsigned int x, unsigned int y, unsigned int z, double u, double v, double w,
                           unsigned int choice) = 0;
};
} // namespace BufferApi
