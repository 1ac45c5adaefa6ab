#pragma once

#include "Core/Buffer/DataType.h"
#include "Core/Buffer/PlaneStorage.h"
#include "Core/Common/WexbaseExport.h"

namespace BufferApi
{
//! A 2-D array of values, row after row (pixel (x, y) is element x + y × size X).
//! The untyped operations convert to and from double and int by the rules of the
//! plane's value type.
class WEXBASE_EXPORT I_PlaneBase
{
public:
    virtual ~I_PlaneBase();
    //! A new plane of the same type and size owned by the caller; false fills it with the default value.
    virtual I_PlaneBase* CopyPlane(bool copyData) = 0;
    //! The same as CopyPlane(false).
    virtual I_PlaneBase* CreateNewPlane() = 0;
    virtual E_DataType GetDataType() const = 0;
    virtual void* GetDataPointer() = 0;
    //! Hands the values to the caller (who frees them as an array); the plane keeps its size but no memory.
    virtual void* ReleaseDataPointer() = 0;
    //! 0 outside the plane.
    virtual double GetPixelDouble(unsigned int x, unsigned int y) const = 0;
    //! Without range test.
    virtual double GetPixelFast(unsigned int x, unsigned int y) const = 0;
    //! 0 outside the plane.
    virtual int GetPixelInt32(unsigned int x, unsigned int y) const = 0;
    virtual unsigned int GetSizeX() const = 0;
    virtual unsigned int GetSizeY() const = 0;
    //! Ignored outside the plane.
    virtual void SetPixelDouble(unsigned int x, unsigned int y, double value) = 0;
    //! Without range test.
    virtual void SetPixelFast(unsigned int x, unsigned int y, double value) = 0;
    //! Ignored outside the plane.
    virtual void SetPixelInt32(unsigned int x, unsigned int y, int value) = 0;
    //! Crops or extends to the inclusive ranges x0..x1 and y0..y1 of the current coordinates.
    virtual void Resize(int x0, int x1, int y0, int y1) = 0;
    virtual void SetZero() = 0;
    virtual void SetConstantValueBase(double value) = 0;
    virtual void SetDefaultValueBase(double value) = 0;
    virtual bool operator!=(const I_PlaneBase& other) const = 0;
    //! Planes compare by size only.
    virtual bool operator==(const I_PlaneBase& other) const = 0;
};

//! Typed access without conversion and without range test.
template <typename T>
class WEXBASE_EXPORT I_Plane : public virtual I_PlaneBase
{
public:
    ~I_Plane() override;
    virtual T GetPixel(unsigned int x, unsigned int y) const = 0;
    virtual void SetPixel(unsigned int x, unsigned int y, T value) = 0;
};

//! What every plane of the system shares: its size.
class WEXBASE_EXPORT C_PlaneBase : public virtual I_PlaneBase
{
public:
    C_PlaneBase(unsigned int sizeX, unsigned int sizeY) : m_sizeX(sizeX), m_sizeY(sizeY) {}
    C_PlaneBase(const C_PlaneBase& other) : I_PlaneBase(), m_sizeX(other.m_sizeX), m_sizeY(other.m_sizeY) {}
    C_PlaneBase& operator=(const C_PlaneBase& other);
    ~C_PlaneBase() override;

    unsigned int GetSizeX() const override { return m_sizeX; }
    unsigned int GetSizeY() const override { return m_sizeY; }
    bool operator!=(const I_PlaneBase& other) const override;
    //! True when the other plane is a C_PlaneBase of the same size; values and types are not compared.
    bool operator==(const I_PlaneBase& other) const override;

    //! Sets the value at (x, y) to the plane's default value.
    virtual void SetDefaultValue(unsigned int x, unsigned int y) = 0;

protected:
    bool Contains(unsigned int x, unsigned int y) const { return x < m_sizeX && y < m_sizeY; }
    std::uint64_t ValueCount() const { return std::uint64_t(m_sizeX) * m_sizeY; }

    unsigned int m_sizeX;
    unsigned int m_sizeY;
};

//! The plane of one numeric value type: unsigned char, unsigned short, int, unsigned int, float or double.
template <typename T>
class WEXBASE_EXPORT C_Plane : public C_PlaneBase, public I_Plane<T>
{
public:
    //! Own zero-filled memory.
    C_Plane(unsigned int sizeX, unsigned int sizeY);
    //! Takes the memory over (an array of sizeX × sizeY values, freed with delete[]).
    C_Plane(unsigned int sizeX, unsigned int sizeY, T* memory);
    //! Lies in a slice of a shared block.
    C_Plane(unsigned int sizeX, unsigned int sizeY, const C_ConsecutivePlaneMemoryParameter& block);
    //! Own memory with a copy of every value and the same default value.
    C_Plane(const C_Plane& other);
    C_Plane& operator=(const C_Plane&) = delete;
    ~C_Plane() override;

    I_PlaneBase* CopyPlane(bool copyData) override;
    I_PlaneBase* CreateNewPlane() override;
    E_DataType GetDataType() const override { return BufferApi::GetDataType<T>(); }
    void* GetDataPointer() override { return m_storage.Data(); }
    void* ReleaseDataPointer() override;
    double GetPixelDouble(unsigned int x, unsigned int y) const override;
    double GetPixelFast(unsigned int x, unsigned int y) const override;
    int GetPixelInt32(unsigned int x, unsigned int y) const override;
    void SetPixelDouble(unsigned int x, unsigned int y, double value) override;
    void SetPixelFast(unsigned int x, unsigned int y, double value) override;
    void SetPixelInt32(unsigned int x, unsigned int y, int value) override;
    void Resize(int x0, int x1, int y0, int y1) override;
    void SetZero() override;
    void SetConstantValueBase(double value) override;
    void SetDefaultValueBase(double value) override;
    using C_PlaneBase::operator==;
    using C_PlaneBase::operator!=;
    void SetDefaultValue(unsigned int x, unsigned int y) override;
    T GetPixel(unsigned int x, unsigned int y) const override;
    void SetPixel(unsigned int x, unsigned int y, T value) override;

    //! The fill value of added pixels and of planes made by CopyPlane(false).
    T GetDefaultValue() const { return m_default; }
    void SetDefaultValue(T value) { m_default = value; }
    T* Data() const { return m_storage.Data(); }
    //! Takes back memory that ReleaseDataPointer handed out (width × height values from
    //! new[]), so that a conversion failing half-way can undo a take-over; the plane must
    //! hold no memory. Internal to the library.
    __attribute__((visibility("hidden"))) void HandBackDataPointer(T* memory);

private:
    T m_default{};
    Detail::PlaneStorage<T> m_storage;
};

//! Calls X with each of the six numeric value types of planes.
#define BUFFER_FOR_EACH_PLANE_TYPE(X) X(unsigned char) X(unsigned short) X(int) X(unsigned int) X(float) X(double)

#define BUFFER_DECLARE_PLANE_TYPE(T)                                                                                   \
    extern template class I_Plane<T>;                                                                                  \
    extern template class C_Plane<T>;
BUFFER_FOR_EACH_PLANE_TYPE(BUFFER_DECLARE_PLANE_TYPE)
#undef BUFFER_DECLARE_PLANE_TYPE
} // namespace BufferApi
