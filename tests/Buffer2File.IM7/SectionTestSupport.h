#pragma once

// Buffers, scale records and packed bytes for the tests of the sections of buffer files.

#include "ScratchFile.h"

#include "Core/Buffer/Buffer.h"
#include "Core/Buffer/FrameImage.h"
#include "Core/Common/Compression.h"

#include <gtest/gtest.h>

#include <QString>

#include <memory>
#include <string>

namespace TestSupport
{
//! The message of every section that ends before its data.
inline const QString sectionEnds = QStringLiteral("Section of the IM7 file ends before its data.");

//! A buffer of image frames of one size and type.
inline std::unique_ptr<BufferApi::I_Buffer> imageBuffer(unsigned int frames, unsigned int sizeX, unsigned int sizeY,
                                                        unsigned int sizeZ,
                                                        BufferApi::E_DataType type = BufferApi::DT_WORD)
{
    std::unique_ptr<BufferApi::I_Buffer> buffer(BufferApi::CreateBuffer());
    for (unsigned int i = 0; i < frames; ++i)
        buffer->CreateFrameImage(sizeX, sizeY, sizeZ, type);
    return buffer;
}

//! A scale record of the zero-separated text (its three zero bytes included).
inline std::string recordOf(const std::string& text)
{
    return i32(static_cast<std::int32_t>(text.size())) + text + std::string(1, '\0');
}

//! The bytes packed by the codec of the type ("Zlib", "LZ4", ...) in its default state.
inline std::string packedWith(const std::string& type, const std::string& data)
{
    auto codec = RTE::CreateCompression(type);
    std::string target(codec->GetCompressionSizeLimit(data.size()), '\0');
    unsigned long length = target.size();
    EXPECT_EQ(codec->Compress(reinterpret_cast<const unsigned char*>(data.data()), data.size(),
                              reinterpret_cast<unsigned char*>(target.data()), length),
              0);
    target.resize(length);
    return target;
}
} // namespace TestSupport
