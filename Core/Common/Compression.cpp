#include "Core/Common/Compression.h"

namespace RTE
{
I_Compression::~I_Compression() = default;
} // namespace RTE
