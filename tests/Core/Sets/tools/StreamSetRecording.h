#pragma once

// The recordings of streamsetrec: every pixel, mask flag, scalar value and attribute is a
// function of the seed, the image number, the frame and the place, so that whoever reads a
// recording back computes what it must hold instead of keeping a copy.

#include <QString>

#include <cstdint>
#include <optional>

namespace StreamSetRecording
{
//! How the images reach the set: buffers through the synchronous Store, recorded camera
//! images through the asynchronous writer, recorded camera images through the synchronous
//! Store.
enum class Mode
{
    Sync,
    Async,
    Raw,
};

inline const char* modeName(Mode mode)
{
    switch (mode)
    {
    case Mode::Sync:
        return "sync";
    case Mode::Async:
        return "async";
    case Mode::Raw:
        return "raw";
    }
    return "";
}

inline std::optional<Mode> modeNamed(const QString& name)
{
    for (Mode mode : {Mode::Sync, Mode::Async, Mode::Raw})
        if (name == QLatin1String(modeName(mode)))
            return mode;
    return std::nullopt;
}

//! Buffers carry masks and one typed scalar of this name; recorded images carry neither.
inline bool hasMasksAndScalars(Mode mode)
{
    return mode == Mode::Sync;
}

inline const char* scalarName()
{
    return "V";
}

//! The stored 16-bit value (for recorded images, the raw value before the offset that
//! every frame's transformer chain adds).
inline std::uint16_t rawPixel(unsigned int seed, unsigned int image, unsigned int frame, unsigned int x, unsigned int y)
{
    return static_cast<std::uint16_t>(100 + (seed * 101 + image * 37 + frame * 11 + x * 3 + y * 5) % 4000);
}

//! The offset the transformer chain of a recorded frame adds.
inline int frameOffset(unsigned int frame)
{
    return 3 + static_cast<int>(frame);
}

//! What a reader finds in the pixel of a set recorded in that mode.
inline double readPixel(Mode mode, unsigned int seed, unsigned int image, unsigned int frame, unsigned int x,
                        unsigned int y)
{
    const double raw = rawPixel(seed, image, frame, x, y);
    return mode == Mode::Sync ? raw : raw + frameOffset(frame);
}

inline bool maskValid(unsigned int seed, unsigned int image, unsigned int frame, unsigned int x, unsigned int y)
{
    return (x + 2 * y + image + frame + seed) % 3 != 0;
}

inline float scalarValue(unsigned int seed, unsigned int image, unsigned int frame, unsigned int x, unsigned int y)
{
    return 0.5f + static_cast<float>((seed + image * 7 + frame * 3 + x + y * 2) % 1000);
}

//! Attribute of the whole image and of each frame.
inline const char* imageAttributeName()
{
    return "Shot";
}
inline const char* frameAttributeName()
{
    return "Exposure";
}
inline QString imageAttribute(unsigned int seed, unsigned int image)
{
    return QStringLiteral("s%1.i%2").arg(seed).arg(image);
}
inline QString frameAttribute(unsigned int seed, unsigned int image, unsigned int frame)
{
    return QStringLiteral("s%1.i%2.f%3").arg(seed).arg(image).arg(frame);
}
} // namespace StreamSetRecording
