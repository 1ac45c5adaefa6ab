/*
 * Reads camera numbers and times out of the text attributes of frames. The time getters set their
 * results to 0 first and return a code that tells which information was absent. Numbers are parsed
 * from the start of the text, independent of the locale, and whatever follows them is ignored.
 * C_CameraFrameMapping applies the same camera lookup to the frames of a buffer.
 */
#include "Core/Buffer/FrameTimes.h"

#include "Core/Buffer/Buffer.h"
#include "Core/Buffer/BufferAttributes.h"
#include "Core/Buffer/FrameVectorInterface.h"
#include "Core/Common/Attr.h"
#include "Core/Common/Exception.h"

#include <algorithm>
#include <charconv>
#include <climits>

namespace BufferApi
{
namespace
{
//! The text attribute of the frame; empty when it is missing or no text.
QString textOf(I_Frame* frame, const std::string& key)
{
    return C_FrameAttributes(frame).GetString(key);
}

//! The Latin-1 text after the white space and the one sign that a formatted scan skips.
struct Scan
{
    // Declared before p and end, which point into it: members are initialised in the order of
    // declaration.
    QByteArray bytes;
    const char* p = nullptr;
    const char* end = nullptr;
    bool negative = false;

    explicit Scan(const QString& text) : bytes(text.toLatin1()), p(bytes.constBegin()), end(bytes.constEnd())
    {
        while (p != end && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\v' || *p == '\f' || *p == '\r'))
            ++p;
        if (p != end && (*p == '+' || *p == '-'))
            negative = *p++ == '-';
    }
    // The p and end of a copy would still point into the buffer of the source.
    Scan(const Scan&) = delete;
    Scan& operator=(const Scan&) = delete;
};

//! The leading decimal number of the text, read like a formatted scan of one double in
//! the C locale: leading white space skipped, 0 when the text does not begin with a number.
double leadingNumber(const QString& text)
{
    const Scan scan(text);
    double value = 0.0;
    // A second sign is no number (from_chars alone would take "-" after "+").
    if (scan.p == scan.end || *scan.p == '+' || *scan.p == '-' ||
        std::from_chars(scan.p, scan.end, value).ec != std::errc())
        return 0.0;
    // For "-1.5 ms" the scan has consumed the sign, 1.5 is parsed, and the sign is applied here.
    return scan.negative ? -value : value;
}

//! The leading integer of the text as atoi reads it, limited to the range of int.
int leadingInteger(const QString& text)
{
    Scan scan(text);
    long long value = 0;
    // Capping at INT_MAX + 1 keeps long inputs from overflowing and still lets "-2147483648" reach
    // INT_MIN; the clamp below brings the positive case back to INT_MAX.
    for (; scan.p != scan.end && *scan.p >= '0' && *scan.p <= '9'; ++scan.p)
        value = std::min(value * 10 + (*scan.p - '0'), static_cast<long long>(INT_MAX) + 1);
    return static_cast<int>(std::clamp<long long>(scan.negative ? -value : value, INT_MIN, INT_MAX));
}

int cameraOf(I_Frame* frame)
{
    if (frame == nullptr)
        return -1;
    const QString text = textOf(frame, Attr::cameraName);
    // A text without a leading number gives 0, not -1.
    return text.isEmpty() ? -1 : leadingInteger(text);
}
} // namespace

int C_FrameTimesHelper::GetCameraOfFrame() const
{
    return cameraOf(GetFrame());
}

int C_FrameTimesHelper::GetCameraOfFrame0Based() const
{
    const int camera = GetCameraOfFrame();
    // Camera 1 becomes 0; a stored 0 ends up as -1, the same as no camera.
    return camera < 0 ? -1 : camera - 1;
}

unsigned int C_FrameTimesHelper::GetAbsFrameTime(double& acqTime, double& seriesTime) const
{
    acqTime = 0.0;
    seriesTime = 0.0;
    if (GetFrame() == nullptr)
        return TIME_NO_FRAME;
    const QString series = textOf(GetFrame(), Attr::acqTimeSeries);
    const QString acquisition = textOf(GetFrame(), Attr::acqTimeDeprecated);
    if (!series.isEmpty())
        seriesTime = leadingNumber(series);
    if (!acquisition.isEmpty())
        acqTime = leadingNumber(acquisition);
    // One of the two attributes is enough; the missing one counts as 0. An acquisition text with
    // two exposures such as "10:25" contributes its first number, 10.
    return series.isEmpty() && acquisition.isEmpty() ? TIME_NO_ABSOLUTE_TIME : TIME_OK;
}

unsigned int C_FrameTimesHelper::GetVectorIntraFrameTime(double& dt) const
{
    dt = 0.0;
    if (GetFrame() == nullptr)
        return TIME_NO_FRAME;
    const QString text = textOf(GetFrame(), Attr::frameDt);
    if (text.isEmpty())
        return TIME_ATTRIBUTE_MISSING;
    dt = leadingNumber(text);
    return TIME_OK;
}

unsigned int C_FrameTimesHelper::GetIntraFrameTime(double& dt) const
{
    dt = 0.0;
    if (GetFrame() == nullptr)
        return TIME_NO_FRAME;
    // Vector frames take the time from an attribute of their own instead of the pair of exposure
    // times.
    if (dynamic_cast<I_FrameVector*>(GetFrame()) != nullptr)
        return GetVectorIntraFrameTime(dt);
    const QString text = textOf(GetFrame(), Attr::acqTimeDeprecated);
    if (text.isEmpty())
        return TIME_ATTRIBUTE_MISSING;
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return TIME_NO_SECOND_EXPOSURE;
    // Second exposure minus first: "10.5:250.5" gives 240.
    dt = leadingNumber(text.mid(colon + 1)) - leadingNumber(text.left(colon));
    return TIME_OK;
}

unsigned int C_FrameTimesHelper::GetInterFrameTime(I_Frame* other, double& dt) const
{
    dt = 0.0;
    if (GetFrame() == nullptr)
        return TIME_NO_FRAME;
    double acq = 0.0, series = 0.0;
    // Without another frame the result is this frame's own absolute time.
    if (other == nullptr)
    {
        const unsigned int code = GetAbsFrameTime(acq, series);
        dt = acq + series;
        return code;
    }
    if (other == GetFrame())
        return GetIntraFrameTime(dt);
    const unsigned int code = GetAbsFrameTime(acq, series);
    if (code != TIME_OK)
        return code;
    double otherAcq = 0.0, otherSeries = 0.0;
    const unsigned int otherCode = C_FrameTimesHelper(other).GetAbsFrameTime(otherAcq, otherSeries);
    // Positive when the other frame is later: with equal acquisition times and series times of
    // 1000 and 1500, dt is 500. On failure it stays 0.
    if (otherCode == TIME_OK)
        dt = (otherAcq - acq) + (otherSeries - series);
    return otherCode;
}

C_CameraFrameMapping::C_CameraFrameMapping(const I_Buffer* buffer) : m_buffer(buffer)
{
    // Refused here because the other methods use the buffer without testing it.
    if (buffer == nullptr)
        RTE_THROW(RTE::Exception, QStringLiteral("Buffer must not be NULL."));
}

int C_CameraFrameMapping::GetCameraOfFrame(unsigned int frameIndex) const
{
    return cameraOf(m_buffer->GetFrame(frameIndex));
}

std::list<unsigned int> C_CameraFrameMapping::GetFramesOfCamera(int camera) const
{
    std::list<unsigned int> frames;
    // Indices come out in ascending order; asking for camera -1 also lists frames without a camera
    // name.
    for (unsigned int i = 0; i < m_buffer->GetFrameCount(); ++i)
        if (GetCameraOfFrame(i) == camera)
            frames.push_back(i);
    return frames;
}
} // namespace BufferApi
