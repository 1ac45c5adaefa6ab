// A native set: a ".set" parameter file beside a folder of numbered IM7 files. Creates an
// image set through the set factory and appends buffers of two 16-bit camera frames (with
// a mask, a typed scalar and attributes), half as buffers (AppendBuffer) and half as data
// objects (append). Closes the set, opens it again and walks its buffers with GetInfo and
// GetNext, loading each as a buffer (LoadBuffer) and as a data object (load), and one
// plane on its own (loadPlane). Copies a buffer into a second set (CopyBufferFromSet,
// carrying the parameter of its file name), removes a buffer from the first (the files
// behind it are renumbered), and prints per set its ".set" lines, its files, its type
// identifier and whether every buffer reads back as it was stored. The exit code is 1
// when one does not.
//
// Usage: native_sets [folder]   (the sets go into folder/NativeSet; default: a temporary
// folder that is removed at the end)

#include "Core/Sets/C_Set.h"
#include "Core/Sets/C_SetFactory.h"
#include "Core/Sets/LoadSource.h"

#include "Core/Buffer/Buffer.h"
#include "Core/Buffer/BufferAttributes.h"
#include "Core/Buffer/FrameImage.h"
#include "Core/Buffer/Plane.h"
#include "Core/Buffer/TypedScalar.h"
#include "Core/Common/Exception.h"
#include "Core/DataObjects/DataObjectFromBuffer.h"
#include "Core/DataObjects/ImageBuffer.h"
#include "Core/DataObjects/ImageData.h"
#include "Core/DataObjects/ScalarFields.h"

#include "Utils/LinearScale.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <stdexcept>

namespace
{
constexpr unsigned int Width = 640, Height = 480, Frames = 2, Buffers = 4;

//! Buffer k: two camera frames (background, particles, noise), a mask on the second frame,
//! the typed scalar "Particles" and attributes. The same k always gives the same buffer.
std::unique_ptr<BufferApi::I_Buffer> makeCameraBuffer(unsigned int k)
{
    using namespace BufferApi;
    std::unique_ptr<I_Buffer> buffer(CreateBuffer());
    std::uint32_t noise = 12345 + k;
    for (unsigned int f = 0; f < Frames; ++f)
    {
        I_FrameImage* frame = buffer->CreateFrameImage(Width, Height, 1, DT_WORD);
        auto* pixels = static_cast<std::uint16_t*>(frame->GetRawPointer(0));
        for (unsigned int y = 0; y < Height; ++y)
            for (unsigned int x = 0; x < Width; ++x)
            {
                noise = noise * 1664525u + 1013904223u;
                const bool particle = ((x * 7 + y * 13 + f * 5 + k * 3) % 97) == 0;
                pixels[std::size_t(y) * Width + x] = static_cast<std::uint16_t>(
                    200.0 + 80.0 * std::sin(x * 0.01 + f + k) + (noise >> 28) + (particle ? 3000 : 0));
            }
        frame->SetScaleX(Hn::LinearScale(0.0125, -4.0, QStringLiteral("mm"), QStringLiteral("X")));
        frame->SetScaleI(Hn::LinearScale(1.0, 0.0, QStringLiteral("counts"), QStringLiteral("intensity")));
        C_FrameAttributes(frame).SetString("CameraName", QString::number(f + 1));
    }
    buffer->GetFrame(1)->CreateMask();
    for (unsigned int y = 0; y < 40; ++y)
        for (unsigned int x = 0; x < 60 + 10 * k; ++x)
            buffer->GetFrame(1)->SetMask(x, y, 0, false);
    CreateTypedScalarFrameBound(buffer.get(), "Particles", DT_INT32);
    for (unsigned int f = 0; f < Frames; ++f)
    {
        I_Frame* frame = buffer->GetFrame(f);
        I_PlaneBase* plane = frame->GetComponentPlane(frame->GetComponentIndex("TS:Particles"), 0);
        for (unsigned int y = 0; y < Height; ++y)
            for (unsigned int x = 0; x < Width; ++x)
                plane->SetPixelInt32(x, y, int(((x / 32) * 7 + (y / 32) * 3 + f + k) % 13));
    }
    C_BufferAttributes(buffer.get()).SetString("Experiment", QStringLiteral("wind tunnel B, run %1").arg(k + 1));
    return buffer;
}

bool sameData(const DataObjects::ImageDataVariant& a, const DataObjects::ImageDataVariant& b)
{
    if (a.GetDataType() != b.GetDataType() || a.GetWidth() != b.GetWidth() || a.GetHeight() != b.GetHeight())
        return false;
    return DataObjects::visitImageData(
        [&b]<typename T>(const DataObjects::ImageData<T>& x) {
            const auto& y = static_cast<const DataObjects::ImageData<T>&>(b);
            return std::memcmp(x.GetRawPointer(), y.GetRawPointer(), sizeof(T) * x.GetWidth() * x.GetHeight()) == 0;
        },
        a);
}

//! Pixels, mask, typed scalars (scalar fields) and the frame's camera name of one plane.
bool samePlane(const DataObjects::ImageVariant& a, const DataObjects::ImageVariant& b)
{
    const DataObjects::Mask &ma = a.GetMask(), &mb = b.GetMask();
    if (!sameData(a.GetImageData(), b.GetImageData()) || ma.GetRawSize() != mb.GetRawSize() ||
        !std::equal(ma.GetRawPointer(), ma.GetRawPointer() + ma.GetRawSize(), mb.GetRawPointer()) ||
        a.GetScalarFields().GetNames() != b.GetScalarFields().GetNames() ||
        a.GetAttributes().attributeValue("CameraName").toUnicode() !=
            b.GetAttributes().attributeValue("CameraName").toUnicode())
        return false;
    for (const QString& name : a.GetScalarFields().GetNames())
        if (!sameData(a.GetScalarFields().Get(name)->GetData(), b.GetScalarFields().Get(name)->GetData()))
            return false;
    return true;
}

bool sameBuffer(const DataObjects::Variant& expected, const DataObjects::Variant& read)
{
    const auto* a = dynamic_cast<const DataObjects::ImageBufferVariant*>(&expected);
    const auto* b = dynamic_cast<const DataObjects::ImageBufferVariant*>(&read);
    if (a == nullptr || b == nullptr || a->getFrameCount() != b->getFrameCount() ||
        a->GetGlobalAttributes().attributeValue("Experiment").toUnicode() !=
            b->GetGlobalAttributes().attributeValue("Experiment").toUnicode())
        return false;
    for (unsigned int f = 0; f < a->getFrameCount(); ++f)
        if (!samePlane(a->getFrame(f).getPlane(0), b->getFrame(f).getPlane(0)))
            return false;
    return true;
}

//! What buffer k was stored as, as the data object a set gives back.
std::unique_ptr<DataObjects::Variant> expectedBuffer(unsigned int k)
{
    return DataObjects::GetDataObjectFromBuffer(makeCameraBuffer(k));
}

//! Loads every buffer of the set both ways and compares it with the buffer stored there
//! (`stored` maps index to k); one line per buffer. The number of buffers that differ.
int checkBuffers(const SetApi::C_Set& set, const std::map<unsigned int, unsigned int>& stored)
{
    unsigned int count = 0, first = 0, last = 0;
    set.GetInfo(count, first, last);
    std::printf("  buffer count %u, indices %u to %u\n", count, first, last);
    int differing = count == stored.size() ? 0 : 1;
    QString path;
    for (unsigned int index = first; set.GetNext(index, path); ++index)
    {
        const std::unique_ptr<DataObjects::Variant> expected = expectedBuffer(stored.at(index));
        const auto asBuffer = DataObjects::GetDataObjectFromBuffer(set.LoadBuffer(index));
        const auto asObject = set.load(index);
        const bool equal = asBuffer && asObject && sameBuffer(*expected, *asBuffer) && sameBuffer(*expected, *asObject);
        differing += equal ? 0 : 1;
        const QString loadSetIndex =
            asObject ? asObject->getAllAttributes().globalAttributes.attributeValue("LoadSetIndex").toUnicode()
                     : QString();
        std::printf("  index %u  %-24s LoadBuffer and load %s, \"LoadSetIndex\" %s\n", index,
                    qPrintable(QFileInfo(path).fileName()), equal ? "equal to what was stored" : "DIFFERENT",
                    qPrintable(loadSetIndex));
    }
    return differing;
}

//! The ".set" lines (the creation time left out: it changes with every run), the files and
//! the type identifier.
void printSet(const SetApi::I_Set& set, const QString& name, const QString& folder)
{
    std::printf("-- set %s (%s)\n", qPrintable(name), qPrintable(set.GetTypeIdentifier()));
    QFile file(set.GetPath() + QStringLiteral(".set"));
    if (file.open(QIODevice::ReadOnly | QIODevice::Text))
        while (!file.atEnd())
        {
            // Paths inside the folder are shown relative to it.
            const QString line = QString::fromLatin1(file.readLine()).trimmed().replace(folder + '/', QString());
            std::printf("  .set | %s\n",
                        line.startsWith(QLatin1String("SetTime ")) ? "SetTime = (creation time)" : qPrintable(line));
        }
    std::printf("  files: %s\n", qPrintable(QDir(set.GetPath()).entryList(QDir::Files, QDir::Name).join(' ')));
}
} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    QTemporaryDir temporary;
    const QString folder = (argc > 1 ? QString::fromLocal8Bit(argv[1]) : temporary.path()) + "/NativeSet";
    SetApi::C_SetFactory& factory = SetApi::C_SetFactory::Instance();
    try
    {
        // A new image set: buffers 0 and 2 appended as buffers, 1 and 3 as data objects (3
        // with a parameter in its file name, which the copy below carries along).
        std::shared_ptr<SetApi::I_Set> recording =
            factory.Create(folder + "/Recording", QStringLiteral("SET_TYPE_ID_IMAGE"), false);
        if (!recording->IsOpen())
            throw std::runtime_error("the set could not be created");
        for (unsigned int k = 0; k < Buffers; ++k)
            if (k % 2 == 0)
                recording->AppendBuffer(makeCameraBuffer(k).get());
            else if (k < Buffers - 1)
                recording->append(*expectedBuffer(k));
            else
                dynamic_cast<SetApi::C_Set&>(*recording).append(*expectedBuffer(k), QStringLiteral("Exposure=20"));
        std::printf("Created Recording: %u buffers of %u frames of %ux%u appended, as buffers and as data objects\n",
                    recording->getSize(), Frames, Width, Height);
        recording->Close();
        recording.reset();

        // Opened again: every buffer both ways, and the second frame of buffer 1 on its own.
        recording = factory.Open(folder + "/Recording", false);
        std::printf("Opened Recording again:\n");
        int differing = checkBuffers(dynamic_cast<const SetApi::C_Set&>(*recording), {{0, 0}, {1, 1}, {2, 2}, {3, 3}});
        const auto expected = expectedBuffer(1);
        const auto plane = recording->loadPlane(1u, 1u, 0u);
        const bool planeEqual =
            plane &&
            samePlane(dynamic_cast<const DataObjects::ImageBufferVariant&>(*expected).getFrame(1).getPlane(0), *plane);
        differing += planeEqual ? 0 : 1;
        std::printf("  loadPlane(1, frame 1, plane 0) %s\n", planeEqual ? "equal to what was stored" : "DIFFERENT");

        // Buffer 3 copied into a new set, its file name's parameter carried along.
        std::shared_ptr<SetApi::I_Set> copies =
            factory.Create(folder + "/Copies", QStringLiteral("SET_TYPE_ID_IMAGE"), false);
        dynamic_cast<SetApi::C_Set&>(*copies).CopyBufferFromSet(
            dynamic_cast<const SetApi::C_Set&>(*recording), 3, 0,
            SetApi::CopyParameterValueSpec(SetApi::CopyParameterValueSpec::ParameterFromFileName, QString()));
        std::printf("Copied index 3 of Recording to index 0 of Copies\n");

        // Buffer 1 removed: the files behind it move up by one.
        recording->removeItem(1);
        std::printf("Removed index 1 of Recording\n");

        printSet(*recording, QStringLiteral("Recording"), folder);
        differing += checkBuffers(dynamic_cast<const SetApi::C_Set&>(*recording), {{0, 0}, {1, 2}, {2, 3}});
        printSet(*copies, QStringLiteral("Copies"), folder);
        differing += checkBuffers(dynamic_cast<const SetApi::C_Set&>(*copies), {{0, 3}});

        std::printf("Every buffer read back equals what was stored: %s\n", differing == 0 ? "yes" : "no");
        return differing == 0 ? 0 : 1;
    }
    catch (const std::exception& e)
    {
        std::printf("native_sets failed: %s\n", e.what());
        return 1;
    }
}
