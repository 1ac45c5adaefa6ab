/*
 * Builds frames from listed or random pixels, exchanges bytes with side files and turns exceptions
 * into text, so that a test can state what it expects as plain values. Inputs go in through the
 * frame and file builders, and results come back as vectors, byte arrays or strings that compare
 * with ==. A helper that cannot reach its file or registry entry throws std::runtime_error or
 * returns a marker text.
 */
#pragma once

// Frames, side files and failures for the tests of the frame corrections.

#include "Core/Common/Exception.h"
#include "Core/DataObjects/FrameData.h"
#include "Core/DataObjects/FrameTransformer.h"

#include <QByteArray>
#include <QFile>
#include <QSize>
#include <QString>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace FrameCorrectionTests
{
//! "Kind: message" of the RTE exception the function throws ("" when it throws none).
template <typename F>
std::string thrown(F&& f)
{
    try
    {
        f();
    }
    catch (const RTE::Exception& e)
    {
        // The first cast that matches names the kind, so a class derived from an earlier one in
        // this chain is reported under the earlier name.
        const char* kind = dynamic_cast<const RTE::FileReadError*>(&e)          ? "FileReadError"
                           : dynamic_cast<const RTE::FileWriteError*>(&e)       ? "FileWriteError"
                           : dynamic_cast<const RTE::LogicError*>(&e)           ? "LogicError"
                           : dynamic_cast<const RTE::InvalidArgumentError*>(&e) ? "InvalidArgumentError"
                           : dynamic_cast<const RTE::VerificationFailed*>(&e)   ? "VerificationFailed"
                           : dynamic_cast<const RTE::InvalidRequest*>(&e)       ? "InvalidRequest"
                                                                                : "other";
        return std::string(kind) + ": " + e.message().toStdString();
    }
    return "";
}

//! A frame of the size with the pixels given row by row.
inline DataObjects::FrameData frameOf(const QSize& size, const std::vector<std::uint16_t>& pixels)
{
    DataObjects::FrameData frame(size);
    // The copy is not bounded by the frame: pixels may hold at most width x height values, so 6
    // for a 3 x 2 frame.
    std::copy(pixels.begin(), pixels.end(), frame.begin());
    return frame;
}

inline DataObjects::FloatFrame floatFrameOf(const QSize& size, const std::vector<float>& pixels)
{
    DataObjects::FloatFrame frame(size);
    std::copy(pixels.begin(), pixels.end(), frame.begin());
    return frame;
}

//! A frame of random pixels up to maxValue.
inline DataObjects::FrameData randomFrame(const QSize& size, unsigned int seed, unsigned int maxValue = 65535)
{
    // A seed repeats its pixels from run to run. maxValue itself can occur and must stay within
    // 65535, because the cast below would wrap 65536 to 0.
    std::mt19937 random(seed);
    std::uniform_int_distribution<unsigned int> value(0, maxValue);
    DataObjects::FrameData frame(size);
    for (std::uint16_t& pixel : frame)
        pixel = static_cast<std::uint16_t>(value(random));
    return frame;
}

template <typename Frame>
auto pixelsOf(const Frame& frame)
{
    using Pixel = std::remove_reference_t<decltype(*frame.data())>;
    return std::vector<Pixel>(frame.cbegin(), frame.cend());
}

inline QByteArray readFile(const QString& path)
{
    QFile file(path);
    // The marker differs from real content, so a comparison fails visibly, while an empty file
    // still gives empty bytes.
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("<unreadable>");
    return file.readAll();
}

inline void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write " + path.toStdString());
}

inline QByteArray bytesOf(const std::vector<std::uint8_t>& bytes)
{
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

//! A fresh prototype of the id from the registry.
inline std::unique_ptr<DataObjects::FrameTransformer> fromRegistry(const QString& id)
{
    auto created = DataObjects::frameTransformers().create(id);
    // Both levels are checked: create() may find nothing, or hold a null pointer.
    if (!created || !*created)
        throw std::runtime_error("not registered: " + id.toStdString());
    return std::move(*created);
}
} // namespace FrameCorrectionTests
