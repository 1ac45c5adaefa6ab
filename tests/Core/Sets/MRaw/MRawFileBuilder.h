#pragma once

// MRAW recordings for tests: headerless raw files of frames back to back and the metadata
// files that describe them, written from the published layouts.

#include "tests/Core/Sets/Cine/CineFileBuilder.h"

#include <QString>

#include <cstdint>
#include <vector>

namespace MRawTest
{
struct MetaData
{
    unsigned version = 1;
    QString rawDataPath = QStringLiteral(".");
    unsigned framesPerImage = 1;
    unsigned bitsPerPixel = 16;
    unsigned width = 2;
    unsigned height = 2;
    unsigned imageCount = 1;
    unsigned startImage = 0;
};

inline void writeMetaData(const QString& path, const MetaData& m)
{
    const QString text = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<MrawMetaData>\n"
                                        "    <Version>%1</Version>\n    <RawDataPath>%2</RawDataPath>\n"
                                        "    <FramesPerImage>%3</FramesPerImage>\n    <BitsPerPixel>%4</BitsPerPixel>\n"
                                        "    <ImageWidth>%5</ImageWidth>\n    <ImageHeight>%6</ImageHeight>\n"
                                        "    <ImageCount>%7</ImageCount>\n    <StartImage>%8</StartImage>\n"
                                        "</MrawMetaData>\n")
                             .arg(m.version)
                             .arg(m.rawDataPath)
                             .arg(m.framesPerImage)
                             .arg(m.bitsPerPixel)
                             .arg(m.width)
                             .arg(m.height)
                             .arg(m.imageCount)
                             .arg(m.startImage);
    const QByteArray bytes = text.toUtf8();
    CineTest::writeFile(path, std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}

//! One frame of values in the layout of that pixel depth (12 bits: pairs in three bytes,
//! an odd last pixel as its high byte only).
inline std::vector<std::uint8_t> frameBytes(const std::vector<std::uint16_t>& values, unsigned bitsPerPixel)
{
    std::vector<std::uint8_t> b;
    if (bitsPerPixel == 8)
    {
        for (std::uint16_t v : values)
            b.push_back(std::uint8_t(v));
    }
    else if (bitsPerPixel == 12)
    {
        b = CineTest::pack12(values);
        b.resize(values.size() * 3 / 2);
    }
    else
    {
        b = CineTest::wordBytes(values);
    }
    return b;
}
} // namespace MRawTest
