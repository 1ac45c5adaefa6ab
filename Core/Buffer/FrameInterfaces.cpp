// Names and destructors of the frame interfaces whose classes live in files of their own.

#include "Core/Buffer/FrameProfileInterface.h"
#include "Core/Buffer/FrameVectorInterface.h"

namespace BufferApi
{
// Component lookups in C_FrameProfile compare with these strings exactly, and its constructor
// names new components with them, so a changed value affects both finding and creating.
const std::string I_FrameProfile::FT_PROFILE = "FT_PROFILE";
const std::string I_FrameProfile::COMPONENT_XVALUES = "XVALUES";
const std::string I_FrameProfile::COMPONENT_PROFILES = "PROFILES";
// The destructors here need a definition even though they are empty, because the destructor of a
// derived frame calls that of its interface.
I_FrameProfile::~I_FrameProfile() = default;

const std::string I_FrameVector::COMPONENT_U = "U";
const std::string I_FrameVector::COMPONENT_V = "V";
const std::string I_FrameVector::COMPONENT_W = "W";
const std::string I_FrameVector::COMPONENT_ACTIVE_CHOICE = "ACTIVE_CHOICE";
const std::string I_FrameVector::COMPONENT_ENABLED = "ENABLED";
I_FrameVector::~I_FrameVector() = default;

const std::string I_FrameVector2C::FT_VECTOR_2C = "FT_VECTOR_2C";
I_FrameVector2C::~I_FrameVector2C() = default;

const std::string I_FrameVector3C::FT_VECTOR_3C = "FT_VECTOR_3C";
I_FrameVector3C::~I_FrameVector3C() = default;
} // namespace BufferApi
