/*
 * Checks a buffer before it is written as a bitmap and finds the shift that brings its word pixels
 * to 8 bits. CheckExport throws for a buffer that cannot be exported and otherwise fills its
 * reference arguments. GetBitshift only returns the shift; applying it is left to the caller.
 */
#include "Buffer2File.IM7/Bitmap/B2FIOHelpers.h"

#include "Core/Buffer/Buffer.h"
#include "Core/Buffer/FrameImage.h"
#include "Core/Buffer/FrameRGB32.h"
#include "Core/Buffer/PlaneMinMaxHistogram.h"
#include "Core/Common/Exception.h"

#include <algorithm>
#include <cmath>

namespace B2FIOHelpers
{
void CheckExport(const std::string& typeName, const BufferApi::I_Buffer* buffer, unsigned int& sizeX,
                 unsigned int& sizeY, unsigned int& sizeZ, unsigned int& frameCount, unsigned int& rowTotal,
                 bool& isRgb)
{
    const QString type = QString::fromLatin1(typeName.data(), static_cast<qsizetype>(typeName.size()));
    if (buffer == nullptr)
        RTE_THROW(RTE::Exception, type + QStringLiteral(" file: Missing buffer."));
    frameCount = buffer->GetFrameCount();
    if (frameCount == 0)
        RTE_THROW(RTE::Exception, type + QStringLiteral(" file: No frames to be exported."));
    for (unsigned int f = 0; f < frameCount; ++f)
    {
        BufferApi::I_Frame* frame = buffer->GetFrame(f);
        if (dynamic_cast<BufferApi::I_FrameImage*>(frame) == nullptr)
            RTE_THROW(RTE::Exception, type + QStringLiteral(" file: Can't export non-image frames."));
        isRgb = dynamic_cast<BufferApi::I_FrameRGB32*>(frame) != nullptr;
    }
    buffer->GetFrame(0)->GetSize(sizeX, sizeY, sizeZ);
    const std::uint64_t rows = std::uint64_t(sizeZ) * sizeY * frameCount;
    // A larger product is clamped instead of being cut to its low 32 bits: 65536 × 65536 rows
    // would otherwise become 0 and be refused as empty.
    rowTotal = static_cast<unsigned int>(std::min<std::uint64_t>(rows, 0xFFFFFFFFu));
    if (rowTotal == 0)
        RTE_THROW(RTE::VerificationFailed, type + QStringLiteral(" file: Can't export empty frames."));
}

unsigned int GetBitshift(const BufferApi::I_Buffer* buffer, int requestedShift)
{
    // A request of 1 means a shift of 0, because 0 itself asks for the automatic choice below.
    if (requestedShift != 0)
        return static_cast<unsigned int>(requestedShift - 1);
    if (buffer == nullptr)
        return 0;
    BufferApi::C_PlaneMinMaxHistogram statistics(100.0);
    for (unsigned int f = 0; f < buffer->GetFrameCount(); ++f)
        statistics.Process(buffer->GetFrame(f), std::string("PIXEL"));
    statistics.Finish(BufferApi::CM_RANGE);
    const double maximum = statistics.GetCount() != 0 ? statistics.GetMax() : 0.0;
    // Written as a negation so that a NaN maximum also ends here, before the cast to an integer.
    if (!(maximum > 0.0))
        return 0;
    const unsigned int m = maximum >= 65535.0 ? 65535u : static_cast<unsigned int>(std::trunc(maximum));
    if (m <= 256)
        return 0;
    // A maximum of 4095 gives 4, since 256 << 3 is 2048 and 256 << 4 is 4096. The limit of 65535
    // ends the loop at 8 at the latest.
    unsigned int shift = 1;
    while ((256u << shift) < m)
        ++shift;
    return shift;
}
} // namespace B2FIOHelpers

namespace Wexbase
{
int DummyForExportedFunction()
{
    return 42;
}
} // namespace Wexbase
