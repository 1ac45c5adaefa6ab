// Reads cine and MRAW recordings through the frame-reader plug-ins, as the stream-set
// reader does, and compares every frame with the frames a checker expects.
//
// Usage: cinetool MANIFEST
// Each manifest line: TYPE PREFIX EXPECTED, tab-separated, where TYPE is the plug-in type
// ("CINE" or "MRAW"), PREFIX the stream prefix and EXPECTED either a file of little-endian
// 16-bit values holding every frame (image by image, frame by frame) or "error:" and the
// message that Open or LoadFrame must throw.
// Prints one line per recording: "ok PREFIX w h images frames" (and, for cine files, the
// exposure times and time stamps) or "mismatch PREFIX ..."; exits with 1 on any mismatch.

#include "Core/Sets/ReaderWriter/CineStreamReader.h"
#include "Core/Sets/ReaderWriter/RecordingInterfaces.h"

#include "Core/Common/Exception.h"

#include <QFile>
#include <QString>
#include <QStringList>

#include <iomanip>
#include <iostream>
#include <vector>

namespace
{
bool checkRecording(const QString& type, const QString& prefix, const QString& expected)
{
    const std::string name = prefix.toStdString();
    auto reader = SetApi::createRecordingReader<SetApi::I_RecordingFrameReader>(SetApi::RecordingFamily::FrameReader,
                                                                                type.toStdString());
    if (!reader)
    {
        std::cout << "mismatch " << name << " no plug-in " << type.toStdString() << "\n";
        return false;
    }
    const bool expectError = expected.startsWith(QStringLiteral("error:"));
    try
    {
        reader->Open(prefix);
        const unsigned w = reader->GetFrameWidth(), h = reader->GetFrameHeight();
        const unsigned images = reader->GetImageCount(), frames = reader->GetFramesPerImageCount();
        QByteArray want;
        if (!expectError)
        {
            QFile file(expected);
            if (!file.open(QIODevice::ReadOnly))
            {
                std::cout << "mismatch " << name << " cannot read " << expected.toStdString() << "\n";
                return false;
            }
            want = file.readAll();
            if (qsizetype(std::size_t(w) * h * images * frames * 2) != want.size())
            {
                std::cout << "mismatch " << name << " size " << w << "x" << h << " images " << images << " frames "
                          << frames << " against " << want.size() << " expected bytes\n";
                return false;
            }
        }
        std::vector<unsigned short> frame(std::size_t(w) * h);
        std::size_t at = 0;
        for (unsigned i = 0; i < images; ++i)
            for (unsigned f = 0; f < frames; ++f)
            {
                reader->LoadFrame(i, f, frame.data());
                if (expectError)
                    continue;
                for (std::size_t p = 0; p < frame.size(); ++p, ++at)
                {
                    const auto lo = static_cast<unsigned char>(want[qsizetype(2 * at)]);
                    const auto hi = static_cast<unsigned char>(want[qsizetype(2 * at + 1)]);
                    const unsigned value = lo | (hi << 8);
                    if (frame[p] != value)
                    {
                        std::cout << "mismatch " << name << " image " << i << " frame " << f << " pixel " << p << ": "
                                  << frame[p] << " instead of " << value << "\n";
                        return false;
                    }
                }
            }
        if (expectError)
        {
            std::cout << "mismatch " << name << " read without the expected error\n";
            return false;
        }
        std::cout << "ok " << name << " " << w << " " << h << " " << images << " " << frames;
        if (auto* cine = dynamic_cast<SetApi::Cine::StreamReader*>(reader.get()))
        {
            std::cout << " exposures";
            std::cout << std::setprecision(9);
            for (float e : cine->loader().setup().exposureTimes())
                std::cout << " " << e;
            std::cout << " stamps" << std::setprecision(17);
            for (double t : cine->loader().setup().timeStamps())
                std::cout << " " << t;
        }
        std::cout << "\n";
        return true;
    }
    catch (const RTE::Exception& error)
    {
        const QString text = QStringLiteral("error:") + error.message();
        if (expectError && text == expected)
        {
            std::cout << "ok " << name << " " << text.toStdString() << "\n";
            return true;
        }
        std::cout << "mismatch " << name << " " << text.toStdString() << "\n";
        return false;
    }
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: cinetool MANIFEST\n";
        return 2;
    }
    QFile manifest(QString::fromLocal8Bit(argv[1]));
    if (!manifest.open(QIODevice::ReadOnly | QIODevice::Text))
    {
        std::cerr << "cannot read " << argv[1] << "\n";
        return 2;
    }
    bool good = true;
    for (const QByteArray& line : manifest.readAll().split('\n'))
    {
        const QStringList fields = QString::fromUtf8(line).split(QLatin1Char('\t'));
        if (fields.size() != 3)
            continue;
        std::cout.flush();
        good = checkRecording(fields[0], fields[1], fields[2]) && good;
        std::cout.flush();
    }
    return good ? 0 : 1;
}
