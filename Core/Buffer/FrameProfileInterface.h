/*
 * Sets out how callers reach a set of profiles by point and profile index, without knowing how the
 * implementing frame stores its planes. Values can be read and written one at a time, or for one
 * point across the profiles. The string constants are defined in FrameInterfaces.cpp, apart from
 * the implementing class.
 */
#pragma once

#include "Core/Buffer/Frame.h"

#include <vector>

namespace BufferApi
{
//! A set of profiles sharing one row of x values: "XVALUES" (one row) and "PROFILES"
//! (one row per profile).
class WEXBASE_EXPORT I_FrameProfile : public virtual I_Frame
{
public:
    static const std::string FT_PROFILE;         //!< "FT_PROFILE"
    static const std::string COMPONENT_XVALUES;  //!< "XVALUES"
    static const std::string COMPONENT_PROFILES; //!< "PROFILES"

    ~I_FrameProfile() override;
    using I_Frame::Resize;
    virtual void AddProfile() = 0;
    virtual I_PlaneBase* GetProfilePlane() const = 0;
    virtual double GetProfileValue(int point, int profile) const = 0;
    virtual std::vector<double> GetProfileValues(int point) const = 0;
    virtual void GetValue(int point, double& x, int profile, double& value) const = 0;
    // Returns the profile values and hands the point's x value back through the reference.
    virtual std::vector<double> GetValues(int point, double& x, int unused) const = 0;
    virtual double GetXValue(int point) const = 0;
    virtual I_PlaneBase* GetXValuesPlane() const = 0;
    virtual void Resize(unsigned int profileCount) = 0;
    virtual void SetProfileValue(int point, int profile, double value) = 0;
    virtual void SetProfileValues(int point, std::vector<double> values) = 0;
    virtual void SetValue(int point, double x, int profile, double value) = 0;
    virtual void SetValues(int point, double x, std::vector<double> values) = 0;
    virtual void SetXValue(int point, double x) = 0;
};
} // namespace BufferApi
