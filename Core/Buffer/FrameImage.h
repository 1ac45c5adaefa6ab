#pragma once

#include "Core/Buffer/Frame.h"

namespace BufferApi
{
//! A frame of scalar pixels: the component "PIXEL" holds one plane per z slice; its
//! scale is the frame's intensity scale.
class WEXBASE_EXPORT I_FrameImage : public virtual I_Frame
{
public:
    static const std::string FT_IMAGE;        //!< "FT_IMAGE"
    static const std::string COMPONENT_PIXEL; //!< "PIXEL"

    ~I_FrameImage() override;
    //! A new image frame owned by the caller with the pixels converted to double, float,
    //! int or unsigned short.
    virtual I_FrameImage* ConvertImageData(E_DataType type) = 0;
    //! 0 outside the frame.
    virtual double GetPixelDouble(unsigned int x, unsigned int y, unsigned int z) const = 0;
    virtual int GetPixelInt32(unsigned int x, unsigned int y, unsigned int z) const = 0;
    virtual I_PlaneBase* GetPixelPlane(unsigned int z) const = 0;
    //! The values of pixel plane z, row after row; null without such a plane.
    virtual void* GetRawPointer(unsigned int z) = 0;
    //! Ignored outside the frame.
    virtual void SetPixelDouble(unsigned int x, unsigned int y, unsigned int z, double value) = 0;
    virtual void SetPixelInt32(unsigned int x, unsigned int y, unsigned int z, int value) = 0;
};

class WEXBASE_EXPORT C_FrameImage : public C_Frame, public virtual I_FrameImage
{
public:
    //! Own zero-filled pixel planes.
    C_FrameImage(unsigned int width, unsigned int height, unsigned int depth, E_DataType type);
    //! One pixel plane over each memory block (taken over); the depth is the number of blocks.
    C_FrameImage(unsigned int width, unsigned int height, E_DataType type, const std::vector<void*>& planes);
    //! With a block of consecutive memory in the record: one pixel plane inside the block
    //! (the frame then has depth 1); otherwise own planes of the record's sizes and type.
    explicit C_FrameImage(const C_FrameImageParam& param);
    C_FrameImage(const C_FrameImage& other);
    C_FrameImage& operator=(const C_FrameImage&) = delete;
    ~C_FrameImage() override;

    void ChangeComponentsDataType(const std::string& name, E_DataType type, bool keepValues) override;
    I_Frame* CopyFrame(bool withData) override;
    E_DataType GetDataType() const override;
    const Hn::LinearScale& GetScaleI() const override;
    void SetScaleI(const Hn::LinearScale& scale) override;
    void SetZero() override;
    void SetConstantValue(double value) override;
    bool operator!=(const I_Frame& other) const override;
    bool operator==(const I_Frame& other) const override;

    I_FrameImage* ConvertImageData(E_DataType type) override;
    double GetPixelDouble(unsigned int x, unsigned int y, unsigned int z) const override;
    int GetPixelInt32(unsigned int x, unsigned int y, unsigned int z) const override;
    I_PlaneBase* GetPixelPlane(unsigned int z) const override;
    void* GetRawPointer(unsigned int z) override;
    void SetPixelDouble(unsigned int x, unsigned int y, unsigned int z, double value) override;
    void SetPixelInt32(unsigned int x, unsigned int y, unsigned int z, int value) override;

    C_FrameBaseParam* GetFrameBaseParam() const override;
    void FillComponentVariables() override;
    std::string GetFrameType() const override;
    bool IsDataComponent(int index) const override;
    bool IsDataComponent(C_Component* component) const override;

protected:
    //! A frame of the sizes whose pixel component of the type has no planes yet: the
    //! derived frame adds them with AddPixelPlane.
    struct WithoutPixelPlanes
    {
    };
    C_FrameImage(unsigned int width, unsigned int height, unsigned int depth, E_DataType type, WithoutPixelPlanes);
    //! Appends a plane (taken over) to the pixel component.
    void AddPixelPlane(I_PlaneBase* plane);
    //! Copies everything but the pixel values and the intensity scale into a new frame of
    //! the same kind (the structure copy of CopyFrame(false)).
    void CopyStructureInto(C_FrameImage& target) const;

private:
    void AddPixelComponent(E_DataType type, const std::vector<void*>& planes);

    C_Component* m_pixel = nullptr;
};
} // namespace BufferApi
