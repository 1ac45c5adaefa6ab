#pragma once

#include "Core/Buffer/FrameProfileInterface.h"

namespace BufferApi
{
class C_PlaneBase;

//! Profiles of N points sharing one row of x values: "XVALUES" holds one plane of N x 1,
//! "PROFILES" one plane of N x P (profile p is row p), both of the frame's data type.
//! Point and profile indices outside the planes read 0 and write nothing.
class WEXBASE_EXPORT C_FrameProfile : public C_Frame, public I_FrameProfile
{
public:
    C_FrameProfile(unsigned int points, unsigned int profiles, E_DataType type);
    C_FrameProfile(const C_FrameProfile& other);
    C_FrameProfile& operator=(const C_FrameProfile&) = delete;
    ~C_FrameProfile() override;

    //! Optional components only; others throw "Changing of data type of this component now allowed.".
    void ChangeComponentsDataType(const std::string& name, E_DataType type, bool keepValues) override;
    //! false: a frame of the same sizes, type, name and X, Y, Z scales whose components
    //! start at zero; attributes are not copied.
    I_Frame* CopyFrame(bool withData) override;
    //! Do nothing on profile frames.
    void CopyRect(unsigned int dstX, unsigned int dstY, unsigned int dstZ, I_Frame* source, unsigned int x0,
                  unsigned int y0, unsigned int x1, unsigned int y1, unsigned int sourceZ) override;
    void CopyPlane(unsigned int dstZ, I_Frame* source, unsigned int sourceZ) override;
    //! The type of "PROFILES".
    E_DataType GetDataType() const override;
    //! Clears x values and profiles; the mask and optional components stay.
    void SetZero() override;
    //! Does nothing.
    void SetConstantValue(double value) override;
    bool operator!=(const I_Frame& other) const override;
    bool operator==(const I_Frame& other) const override;

    void AddProfile() override;
    I_PlaneBase* GetProfilePlane() const override;
    double GetProfileValue(int point, int profile) const override;
    //! One value per profile at the point.
    std::vector<double> GetProfileValues(int point) const override;
    void GetValue(int point, double& x, int profile, double& value) const override;
    std::vector<double> GetValues(int point, double& x, int unused) const override;
    double GetXValue(int point) const override;
    I_PlaneBase* GetXValuesPlane() const override;
    using C_Frame::Resize;
    //! Keeps the values of the rows that stay, adds rows of the default value, drops the
    //! others, in every component but "XVALUES". A count of 0 (or a frame without
    //! points) is refused before anything changes.
    void Resize(unsigned int profileCount) override;
    void SetProfileValue(int point, int profile, double value) override;
    //! Up to one value per profile; missing values leave profiles unchanged.
    void SetProfileValues(int point, std::vector<double> values) override;
    void SetValue(int point, double x, int profile, double value) override;
    void SetValues(int point, double x, std::vector<double> values) override;
    void SetXValue(int point, double x) override;

    C_FrameBaseParam* GetFrameBaseParam() const override;
    //! The planes of the components named exactly "XVALUES" and "PROFILES", then the mask.
    void FillComponentVariables() override;
    std::string GetFrameType() const override;
    bool IsDataComponent(int index) const override;
    bool IsDataComponent(C_Component* component) const override;

private:
    //! Null when the component is missing.
    C_PlaneBase* m_xValues = nullptr;
    C_PlaneBase* m_profiles = nullptr;
};
} // namespace BufferApi
