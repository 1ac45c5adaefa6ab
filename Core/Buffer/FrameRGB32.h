#pragma once

#include "Core/Buffer/FrameImage.h"

namespace BufferApi
{
//! An image frame of colour pixels (data type 2). The untyped pixel operations read and
//! write blue + 256 × green + 65536 × red.
class WEXBASE_EXPORT I_FrameRGB32 : public virtual I_FrameImage
{
public:
    static const std::string FT_RGB; //!< "FT_RGB"

    ~I_FrameRGB32() override;
    using I_FrameImage::SetConstantValue;
    virtual unsigned char GetBlue(unsigned int x, unsigned int y, unsigned int z) const = 0;
    virtual unsigned char GetGreen(unsigned int x, unsigned int y, unsigned int z) const = 0;
    virtual unsigned char GetRed(unsigned int x, unsigned int y, unsigned int z) const = 0;
    virtual RgbQuad GetRGB(unsigned int x, unsigned int y, unsigned int z) const = 0;
    virtual void SetBlue(unsigned int x, unsigned int y, unsigned int z, unsigned char value) = 0;
    virtual void SetGreen(unsigned int x, unsigned int y, unsigned int z, unsigned char value) = 0;
    virtual void SetRed(unsigned int x, unsigned int y, unsigned int z, unsigned char value) = 0;
    virtual void SetRGB(unsigned int x, unsigned int y, unsigned int z, const RgbQuad& value) = 0;
    virtual void SetConstantValue(const RgbQuad& value) = 0;
};

class WEXBASE_EXPORT C_FrameRGB32 : public C_FrameImage, public I_FrameRGB32
{
public:
    C_FrameRGB32(unsigned int width, unsigned int height, unsigned int depth);
    //! One colour plane over each memory block (arrays of width × height quads, taken over).
    C_FrameRGB32(unsigned int width, unsigned int height, const std::vector<void*>& planes);
    explicit C_FrameRGB32(const C_FrameImageParam& param);
    C_FrameRGB32(const C_FrameRGB32& other);
    C_FrameRGB32& operator=(const C_FrameRGB32&) = delete;
    ~C_FrameRGB32() override;

    void ChangeComponentsDataType(const std::string& name, E_DataType type, bool keepValues) override;
    I_Frame* CopyFrame(bool withData) override;
    void SetZero() override;
    void SetConstantValue(double value) override;
    bool operator!=(const I_Frame& other) const override;
    bool operator==(const I_Frame& other) const override;
    std::string GetFrameType() const override;
    //! The packed colour; 0 outside the frame.
    double GetPixelDouble(unsigned int x, unsigned int y, unsigned int z) const override;
    int GetPixelInt32(unsigned int x, unsigned int y, unsigned int z) const override;
    void SetPixelDouble(unsigned int x, unsigned int y, unsigned int z, double value) override;
    //! Blue, green and red from the low three bytes; the fourth byte becomes 0.
    void SetPixelInt32(unsigned int x, unsigned int y, unsigned int z, int value) override;

    //! The colour channels; 0 outside the frame.
    unsigned char GetBlue(unsigned int x, unsigned int y, unsigned int z) const override;
    unsigned char GetGreen(unsigned int x, unsigned int y, unsigned int z) const override;
    unsigned char GetRed(unsigned int x, unsigned int y, unsigned int z) const override;
    //! The whole quad; all bytes 0 outside the frame.
    RgbQuad GetRGB(unsigned int x, unsigned int y, unsigned int z) const override;
    void SetBlue(unsigned int x, unsigned int y, unsigned int z, unsigned char value) override;
    void SetGreen(unsigned int x, unsigned int y, unsigned int z, unsigned char value) override;
    void SetRed(unsigned int x, unsigned int y, unsigned int z, unsigned char value) override;
    //! All four bytes; ignored outside the frame.
    void SetRGB(unsigned int x, unsigned int y, unsigned int z, const RgbQuad& value) override;
    void SetConstantValue(const RgbQuad& value) override;

private:
    class I_PlaneRGB* ColourPlane(unsigned int z) const;
};
} // namespace BufferApi
