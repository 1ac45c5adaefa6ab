// The checks of the writer: which buffers and pack types it refuses, that it refuses
// them before writing anything, and that it leaves the caller's buffer and an
// existing file alone.

#include "IM7TestSupport.h"

#include "Core/Buffer/BufferAttributes.h"
#include "Core/Buffer/Plane.h"
#include "Core/Buffer/TypedScalar.h"
#include "Core/Common/Exception.h"
#include "Core/Common/SystemFileError.h"
#include "support/FileSizeLimit.h"

#include "Core/Common/ThrownMessage.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <functional>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace BufferApi;
using namespace IM7Test;

namespace
{
//! A frame that is neither an image nor a vector frame (as profile frames are).
class OtherFrame : public C_Frame
{
public:
    OtherFrame() : C_Frame(5, 2, 1) { AddComponent("PROFILES", DT_FLOAT, {}); }
    // Returns a new frame and ignores the flag. That is enough here, as the frame carries no data
    // that a test compares.
    I_Frame* CopyFrame(bool) override { return new OtherFrame(); }
    E_DataType GetDataType() const override { return DT_FLOAT; }
    void SetZero() override {}
    void SetConstantValue(double) override {}
    std::string GetFrameType() const override { return "FT_OTHER"; }
};

// One buffer the writer must refuse, with the exact error text. The buffer is given as a function,
// so it is built when its test runs and not when the cases are listed.
struct RefusedBuffer
{
    const char* name;
    std::function<BufferPtr()> make;
    // A plain int, because some cases need numbers that name no pack type, such as 21 and -1. It
    // is cast for Save() and passed unchanged as the "PackType" parameter to ExportBuffer().
    int packType;
    QString message;
};

//! Test parameters print as their names, not as bytes.
void PrintTo(const RefusedBuffer& c, std::ostream* os)
{
    *os << c.name;
}

class IM7RefusedBuffers : public ::testing::TestWithParam<RefusedBuffer>
{
};

// Takes each case through both ways of writing: Save() on an open stream, then ExportBuffer() on a
// path. The first checks the exact message and the second what happens to the file.
TEST_P(IM7RefusedBuffers, ThrowBeforeTheFirstByteAndKeepTheExistingFile)
{
    const RefusedBuffer& c = GetParam();
    const BufferPtr buffer = c.make();

    // Save on a stream: nothing is written.
    FILE* stream = std::tmpfile();
    // std::tmpfile() gives a stream whose file disappears when it is closed, so nothing needs to
    // be removed.
    const auto message = TestSupport::thrownMessage<RTE::Exception>(
        [&] { BufferIM7::Save(buffer.get(), stream, BufferPackType_t(c.packType), false); });
    // The helper returns an optional, so this also fails when Save() throws nothing.
    EXPECT_EQ(message, c.message);
    // The position is still at the start, so not even a header was written before the refusal.
    EXPECT_EQ(std::ftell(stream), 0L);
    std::fclose(stream);

    // ExportBuffer over an existing file: the file stays as it was.
    const QString path = tempPath(QStringLiteral("kept.im7"));
    const Bytes before = {1, 2, 3, 4, 5};
    writeFile(path, before);
    // Only the exception type is checked here; the text was compared above.
    EXPECT_THROW(ExportBuffer(buffer.get(), path, {{"PackType", c.packType}}), RTE::Exception);
    EXPECT_EQ(readFile(path), before);
}

// The frames differ in width alone; height, depth and data type stay equal. A refusal can
// therefore only come from the size.
BufferPtr framesOfSizes(std::initializer_list<unsigned int> widths)
{
    BufferPtr buffer(CreateBuffer());
    for (const unsigned int width : widths)
        buffer->CreateFrameImage(width, 3, 1, DT_WORD);
    return buffer;
}

// The 65536 in the text is the value that both cases using it store, one above the largest
// unsigned 16-bit number. Changing it in a case means changing it here.
const QString TypedScalarBeyondWords = QStringLiteral("Can't store typed scalar with name %1: its value 65536 does not "
                                                      "fit the unsigned 16-bit values of the file.");
// The placeholder takes the zero-based index of the first frame that differs from frame 0. Widths
// 4, 4, 5, 4 give frame 2, although the last frame matches again.
const QString RunBroken = QStringLiteral("Can't export frames that differ from the first frame in type, data type, "
                                         "size or components to IM7 (frame %1).");

INSTANTIATE_TEST_SUITE_P(
    Writer, IM7RefusedBuffers,
    ::testing::Values(RefusedBuffer{"Empty", [] { return BufferPtr(CreateBuffer()); }, 0,
                                    QStringLiteral("Can't export buffer without frames to IM7.")},
                      RefusedBuffer{"UnsignedInt", [] { return makeImageBuffer(DT_UINT32, 4, 3, 1, 1); }, 0,
                                    QStringLiteral("Can't export this data type to IM7.")},
                      RefusedBuffer{"OtherFrameType",
                                    [] {
                                        BufferPtr buffer(CreateBuffer());
                                        buffer->AddFrame(new OtherFrame());
                                        return buffer;
                                    },
                                    0, QStringLiteral("Can't export this frame type to IM7.")},
                      // A frame that breaks the run of equal frames is refused rather than left out.
                      RefusedBuffer{"SizesAABA",
                                    [] {
                                        return framesOfSizes({4, 4, 5, 4});
                                    },
                                    0, RunBroken.arg(2)},
                      RefusedBuffer{"DataTypes",
                                    [] {
                                        BufferPtr buffer = makeImageBuffer(DT_WORD, 4, 3, 1, 2);
                                        // Same size as the two frames before it but float, so the
                                        // data type alone breaks the run, at index 2.
                                        buffer->CreateFrameImage(4, 3, 1, DT_FLOAT);
                                        return buffer;
                                    },
                                    0, RunBroken.arg(2)},
                      RefusedBuffer{"OptionalComponents",
                                    [] {
                                        BufferPtr buffer = makeImageBuffer(DT_WORD, 4, 3, 1, 2);
                                        // Only the second frame gets the extra component, hence
                                        // frame 1 in the expected message.
                                        buffer->GetFrame(1)->AddComponent("TS:extra", DT_FLOAT, {});
                                        return buffer;
                                    },
                                    0, RunBroken.arg(1)},
                      // Automatic codes that name no code for int images, and codes beyond the table.
                      RefusedBuffer{"IntAutoFast", [] { return makeImageBuffer(DT_INT32, 4, 3, 1, 1); }, 4097,
                                    QStringLiteral("Compression format not implemented yet.")},
                      RefusedBuffer{"IntAutoSmall", [] { return makeImageBuffer(DT_INT32, 4, 3, 1, 1); }, 4098,
                                    QStringLiteral("Compression format not implemented yet.")},
                      RefusedBuffer{"WordPack21", [] { return makeImageBuffer(DT_WORD, 4, 3, 1, 1); }, 21,
                                    QStringLiteral("Compression format not implemented yet.")},
                      RefusedBuffer{"BytePackMinus1", [] { return makeImageBuffer(DT_BYTE, 4, 3, 1, 1); }, -1,
                                    QStringLiteral("Compression format not implemented yet.")},
                      // Files hold unsigned ints of typed scalars as unsigned 16-bit values.
                      RefusedBuffer{"TypedScalarBeyondWords",
                                    [] {
                                        BufferPtr buffer = makeImageBuffer(DT_WORD, 4, 3, 1, 2);
                                        CreateTypedScalarFrameBound(buffer.get(), "Counts", DT_UINT32);
                                        // The excess value sits in the last pixel of the last
                                        // frame, so a check that looks only at the first frame or
                                        // stops early would miss it. Cut to 16 bits, 65536 would
                                        // silently become 0.
                                        I_Frame* frame = buffer->GetFrame(1);
                                        frame->GetComponentPlane(frame->GetComponentIndex("TS:Counts"), 0)
                                            ->SetPixelDouble(3, 2, 65536);
                                        return buffer;
                                    },
                                    2, TypedScalarBeyondWords.arg("Counts")},
                      RefusedBuffer{"GlobalTypedScalarBeyondWords",
                                    [] {
                                        // The second of the two elements is the one that does not
                                        // fit. The message has the same form as for a typed scalar
                                        // in a frame, with the global's name.
                                        BufferPtr buffer = makeImageBuffer(DT_WORD, 4, 3, 1, 1);
                                        CreateTypedScalarGlobal(buffer.get(), "Sums", DT_UINT32, 2, 1, 1, 1)
                                            .GetPlaneWithVolumeData()
                                            ->SetPixelDouble(1, 0, 65536);
                                        return buffer;
                                    },
                                    0, TypedScalarBeyondWords.arg("Sums")}),
    [](const ::testing::TestParamInfo<RefusedBuffer>& info) { return std::string(info.param.name); });

// Unlike the integer images above, where code 21 is refused, float images accept such codes and
// are written unpacked.
TEST(IM7Writer, FloatDataTakeUnknownCodesAsUnpacked)
{
    const BufferPtr buffer = makeImageBuffer(DT_FLOAT, 4, 3, 1, 2);
    for (const int code : {21, 4099, -5})
    {
        const Bytes file = exportToBytes(buffer.get(), code, false);
        // The file must name the code that was really used, 0, and not the one asked for;
        // otherwise a reader would try to unpack plain data.
        EXPECT_EQ(u16At(file, 2), 0) << code;
        expectSamePixels(*buffer, *importBytes(file));
    }
}

TEST(IM7Writer, LeavesTheCallersBufferAsItWas)
{
    BufferPtr buffer = makeImageBuffer(DT_WORD, 6, 4, 2, 3);
    buffer->GetFrame(1)->CreateMask();
    buffer->GetFrame(1)->SetMask(1, 1, 1, false);
    C_BufferAttributes(buffer.get()).SetString("Note", QStringLiteral("kept"));
    // Copied only after the mask and the attribute are set, so the reference contains them too.
    const BufferPtr copy(CreateBuffer());
    copy->CopyBuffer(buffer.get());
    // Ten exports run on the same buffer, with a comparison after each. Pack type 3 keeps only a
    // part of each pixel in the file, and that loss must not reach the buffer.
    for (const int packType : {0, 2, 3, 19, 4098})
        for (const bool planeTable : {false, true})
        {
            exportToBytes(buffer.get(), packType, planeTable);
            // Counts are compared, not contents: an attribute or component that the export adds
            // for its own use and leaves behind would change them.
            ASSERT_EQ(buffer->GetAttributes().size(), copy->GetAttributes().size());
            for (unsigned int f = 0; f < 3; ++f)
            {
                ASSERT_EQ(buffer->GetFrame(f)->GetComponentCount(), copy->GetFrame(f)->GetComponentCount());
                ASSERT_EQ(buffer->GetFrame(f)->GetAttributes().size(), copy->GetFrame(f)->GetAttributes().size());
                // Only frame 1 has a mask. An export that needs masks for all frames must not
                // leave them in frames 0 and 2.
                ASSERT_EQ(buffer->GetFrame(f)->HasMask(), copy->GetFrame(f)->HasMask());
            }
            expectSamePixels(*copy, *buffer);
        }
}

TEST(IM7Writer, EmptyParametersWriteUnpackedWithoutPlaneTable)
{
    const BufferPtr buffer = makeImageBuffer(DT_WORD, 4, 3, 1, 2);
    const QString path = tempPath(QStringLiteral("plain.im7"));
    ExportBuffer(buffer.get(), path, {});
    const Bytes file = readFile(path);
    EXPECT_EQ(u16At(file, 0), 0);
    EXPECT_EQ(u16At(file, 2), 0);
    // The second offset entry stays zero when no plane table was asked for.
    EXPECT_EQ(offsetEntry(file, 1), 0u);
    Bytes data = planeBytes(*buffer, 0, 0);
    const Bytes second = planeBytes(*buffer, 1, 0);
    data.insert(data.end(), second.begin(), second.end());
    // The pixels follow the 256-byte header without gaps: 4 * 3 words are 24 bytes per frame, 48
    // for both frames in order.
    EXPECT_EQ(Bytes(file.begin() + 256, file.begin() + 256 + 48), data);
    // The first offset entry points just behind the pixels, at byte 304.
    EXPECT_EQ(offsetEntry(file, 0), 256u + 48u);
}

// Parameter values are not converted: the text "2" is no pack type and the number 1 is no flag.
TEST(IM7Writer, ParametersOfAnotherKindAreRefused)
{
    const BufferPtr buffer = makeImageBuffer(DT_WORD, 4, 3, 1, 1);
    const QString path = tempPath(QStringLiteral("kind.im7"));
    EXPECT_THROW(ExportBuffer(buffer.get(), path, {{"PackType", QStringLiteral("2")}}), RTE::InvalidArgumentError);
    EXPECT_THROW(ExportBuffer(buffer.get(), path, {{"PlaneTable", 1}}), RTE::InvalidArgumentError);
    // The refusal must come before a file is created. This relies on no earlier file being left at
    // that path.
    EXPECT_FALSE(QFile::exists(path));
}

TEST(IM7Writer, ReplacesAnExistingFileWhenTheWriteSucceeds)
{
    const QString path = tempPath(QStringLiteral("replaced.im7"));
    // Ten bytes are too short for the 256-byte header, so the import below can only succeed on the
    // new content.
    writeFile(path, Bytes(10, 7));
    const BufferPtr buffer = makeImageBuffer(DT_WORD, 4, 3, 1, 1);
    ExportBuffer(buffer.get(), path, {});
    expectSamePixels(*buffer, *BufferPtr(ImportBuffer(path, {})));
}

TEST(IM7Writer, WriteFailuresGiveTheSystemsReason)
{
    // A disk without room (here the file-size limit): the data of a large image fail while
    // they are written, those of a small one when the file is closed. The error carries the
    // system's reason and number, and the file that was there stays.
    const QString path = tempPath(QStringLiteral("full.im7"));
    // The pixel data take 524288 bytes for the large image and 32 for the small one, which reaches
    // the two points of failure named above.
    for (const unsigned int size : {512u, 4u})
    {
        writeFile(path, Bytes(10, 7));
        const BufferPtr buffer = makeImageBuffer(DT_WORD, size, size, 1, 1);
        int code = 0;
        std::optional<QString> message;
        {
            // The inner block ends the limit before the checks, so reading the file and reporting
            // failures do not run under it.
            TestSupport::FileSizeLimit limit(20);
            // Without a working limit the export would succeed and the checks below would fail for
            // a misleading reason.
            ASSERT_TRUE(limit.active());
            message = TestSupport::thrownMessage<RTE::Exception>([&] {
                try
                {
                    ExportBuffer(buffer.get(), path, {{"PackType", 0}});
                }
                catch (const RTE::Exception& error)
                {
                    // The helper hands back only the message, so the system's number is taken
                    // here. The rethrow is needed for the helper to see the exception at all.
                    code = RTE::SystemErrorOf(error);
                    throw;
                }
            });
        }
        ASSERT_TRUE(message.has_value()) << size;
        EXPECT_TRUE(message->contains(QStringLiteral("File too large"))) << message->toStdString();
        EXPECT_EQ(code, EFBIG) << size;
        EXPECT_EQ(readFile(path), Bytes(10, 7)) << size;
    }
    QFile::remove(path);
}

TEST(IM7Writer, ATargetThatIsNoRegularFileIsRefusedAndKept)
{
    // A device (through a link) and a pipe are not written in place: the write is refused
    // before anything is written, naming the target, and the entry stays what it was.
    const QString device = tempPath(QStringLiteral("device.im7"));
    const QString pipe = tempPath(QStringLiteral("pipe.im7"));
    // Leftovers of an aborted run must go first, since neither the link nor the pipe can be
    // created under a name that exists.
    QFile::remove(device);
    QFile::remove(pipe);
    // Writes to /dev/full fail for lack of space, so an export that did open the target would
    // report another reason than the one expected below.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/full"), device));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    // Both ends of the pipe held here: a writer that opened it could never wait.
    const int ends = ::open(QFile::encodeName(pipe).constData(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(ends, 0);
    const BufferPtr buffer = makeImageBuffer(DT_WORD, 4, 3, 1, 1);
    for (const QString& target : {device, pipe})
    {
        try
        {
            ExportBuffer(buffer.get(), target, {{"PackType", 0}});
            // Records the failure without leaving the loop, so the pipe is still tested when the
            // device was accepted.
            ADD_FAILURE() << target.toStdString();
        }
        catch (const RTE::FileWriteError& error)
        {
            // The error must name the path the caller gave, which for the device is the link and
            // not what it points to.
            EXPECT_EQ(error.fileName(), target);
            EXPECT_TRUE(error.message().contains(QStringLiteral("Not a regular file")))
                << error.message().toStdString();
        }
    }
    char byte = 0;
    // With this end open for writing and non-blocking, an empty pipe makes read() return -1. A
    // result of 1 would mean that the export had written to it.
    EXPECT_EQ(::read(ends, &byte, 1), -1);
    ::close(ends);
    // Replacing the target by a new file would have turned the link into a regular file.
    EXPECT_TRUE(QFileInfo(device).isSymLink());
    struct stat status = {};
    // lstat() looks at the entry itself, so the check shows that the pipe was neither removed nor
    // replaced.
    ASSERT_EQ(::lstat(QFile::encodeName(pipe).constData(), &status), 0);
    EXPECT_TRUE(S_ISFIFO(status.st_mode));
    QFile::remove(device);
    QFile::remove(pipe);
}
} // namespace

TEST(IM7Writer, SingleDataBlockTakesOnlyTheChoicesOfAFormat)
{
    // Two choices per grid point make 5 planes, which no vector format has: the block is
    // refused even when the element bytes asked for match those planes.
    BufferPtr buffer(CreateBuffer());
    buffer->CreateFrameVector2C(3, 2, 1, 2, DT_FLOAT, 1, 1, 1);
    const QString path = tempPath(QStringLiteral("two_choices.vc7"));
    FILE* file = std::fopen(path.toLocal8Bit().constData(), "wb");
    ASSERT_NE(file, nullptr);
    // The last argument is the size of one element over all planes: 4 bytes per float times 5
    // planes, 20 in all. It fits the frame, so the refusal must come from the number of choices.
    EXPECT_EQ(TestSupport::thrownMessage<RTE::Exception>(
                  [&] { BufferIM7::StoreMainData(buffer.get(), file, 1, BUFFER_PACK_NONE, 4 * 5); }),
              QStringLiteral("Can't export this frame type"));
    // Closing first flushes what the stream may still hold, so the empty file below shows that
    // nothing was written.
    std::fclose(file);
    EXPECT_TRUE(readFile(path).empty());
}
