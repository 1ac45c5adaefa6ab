// Writes a stream set (a recording) holding the buffers of a native set, one image per
// buffer, through the buffer stream writer: the Python set benchmark reads the same frames
// from both kinds of set. Not a benchmark itself.
//
// Usage: stream_set_writer NATIVE_SET STREAM_SET [PACK_TYPE]   (pack type 0 by default;
// STREAM_SET must not exist yet)

#include "Core/Sets/BufferStreamWriter.h"
#include "Core/Sets/C_Set.h"

#include "Core/Buffer/Buffer.h"
#include "Core/Common/Exception.h"
#include "bench/Failure.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QString>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    if (argc < 3 || argc > 4)
    {
        std::fprintf(stderr, "usage: stream_set_writer NATIVE_SET STREAM_SET [PACK_TYPE]\n");
        return 2;
    }
    const auto packType = static_cast<BufferApi::BufferPackType_t>(argc == 4 ? std::atoi(argv[3]) : 0);
    try
    {
        // The stream writer takes absolute paths only.
        const QString sourcePath = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
        const QString targetPath = QFileInfo(QString::fromLocal8Bit(argv[2])).absoluteFilePath();
        const std::unique_ptr<SetApi::C_Set> source = SetApi::C_Set::Open(sourcePath);
        if (!source)
        {
            std::fprintf(stderr, "%s: not a native set\n", argv[1]);
            return 1;
        }
        SetApi::BufferStreamWriter writer(targetPath, SetApi::I_Set::SET_TYPE_RECORDING, packType);
        const unsigned int count = source->getSize();
        for (unsigned int i = 0; i < count; ++i)
            writer.Store(source->LoadBuffer(i).get());
        std::printf("%u images stored\n", count);
        return 0;
    }
    catch (...)
    {
        std::fprintf(stderr, "%s\n", Bench::currentFailure().c_str());
    }
    return 1;
}
