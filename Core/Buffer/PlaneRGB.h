#pragma once

#include "Core/Buffer/Plane.h"

namespace BufferApi
{
//! Whole-pixel access to a plane of colour quads.
class WEXBASE_EXPORT I_PlaneRGB : public virtual I_PlaneBase
{
public:
    ~I_PlaneRGB() override;
    //! Without range test.
    virtual RgbQuad GetPixel(unsigned int x, unsigned int y) const = 0;
    //! Ignored outside the plane.
    virtual void SetPixel(unsigned int x, unsigned int y, const RgbQuad& value) = 0;
    virtual void SetConstantValue(const RgbQuad& value) = 0;
    virtual void SetDefaultValue(const RgbQuad& value) = 0;
};

//! The plane of colour pixels (data type 2). As a number a pixel reads
//! blue + 256 × green + 65536 × red; the fourth byte does not count.
class WEXBASE_EXPORT C_PlaneRGB : public C_PlaneBase, public I_PlaneRGB
{
public:
    C_PlaneRGB(unsigned int sizeX, unsigned int sizeY);
    //! Takes the memory over (an array of sizeX × sizeY quads, freed with delete[]).
    C_PlaneRGB(void* memory, unsigned int sizeX, unsigned int sizeY);
    C_PlaneRGB(unsigned int sizeX, unsigned int sizeY, const C_ConsecutivePlaneMemoryParameter& block);
    C_PlaneRGB(const C_PlaneRGB& other);
    C_PlaneRGB& operator=(const C_PlaneRGB&) = delete;
    ~C_PlaneRGB() override;

    E_DataType GetDataType() const override { return DT_RGB; }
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
    //! Equal sizes and equal bytes of every pixel.
    bool operator==(const C_PlaneRGB& other) const;
    bool operator!=(const C_PlaneRGB& other) const { return !(*this == other); }
    void SetDefaultValue(unsigned int x, unsigned int y) override;
    //! A copy never carries the default value over unless all values are copied.
    C_PlaneRGB* CopyPlane(bool copyData) override;
    C_PlaneRGB* CreateNewPlane() override;
    RgbQuad GetPixel(unsigned int x, unsigned int y) const override;
    void SetPixel(unsigned int x, unsigned int y, const RgbQuad& value) override;
    void SetConstantValue(const RgbQuad& value) override;
    void SetDefaultValue(const RgbQuad& value) override;

    RgbQuad GetDefaultValue() const { return m_default; }
    RgbQuad* Data() const { return m_storage.Data(); }

private:
    Detail::PlaneStorage<RgbQuad> m_storage;
    RgbQuad m_default{};
};
} // namespace BufferApi
