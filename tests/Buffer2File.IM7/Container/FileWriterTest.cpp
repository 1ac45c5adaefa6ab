// The writer of IM7/VC7 files on a device that takes no byte (/dev/full): every step that
// writes out what the stream holds fails with the system's number, so that a full disk
// reaches the caller as "no space left", whichever step met it.

#include "Buffer2File.IM7/Container/FileWriter.h"

#include "Core/Common/Exception.h"
#include "Core/Common/SystemFileError.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include <unistd.h>

namespace
{
using IM7Container::FileWriter;

struct Step
{
    const char* name;
    //! What is done before (bytes that stay in the stream's buffer), then the step itself.
    std::function<void(FileWriter&)> before;
    std::function<void(FileWriter&)> step;
    const char* text;
};

TEST(IM7FileWriter, EveryStepOnAFullDeviceCarriesNoSpaceLeft)
{
    if (::access("/dev/full", W_OK) != 0)
        GTEST_SKIP() << "no /dev/full to write to";
    const std::string header(64, 'h');
    const Step steps[] = {
        {"a write larger than the stream's buffer", [](FileWriter&) {},
         [](FileWriter& writer) {
             const std::string block(1 << 20, 'b');
             writer.write(block, "Can't write data to IM7 file.");
         },
         "Can't write data to IM7 file."},
        // The header's bytes wait in the stream's buffer; the seek back to fill in a size
        // writes them out and meets the full device.
        {"a seek after buffered bytes", [&header](FileWriter& writer) { writer.write(header, "header"); },
         [](FileWriter& writer) { writer.seek(0); }, "Could not set the file position to 0"},
        {"a seek forward after buffered bytes", [&header](FileWriter& writer) { writer.write(header, "header"); },
         [](FileWriter& writer) { writer.seek(256); }, "Could not set the file position to 256"},
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.name);
        const std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen("/dev/full", "wb"), &std::fclose);
        ASSERT_NE(file, nullptr);
        FileWriter writer(file.get());
        step.before(writer);
        try
        {
            step.step(writer);
            ADD_FAILURE() << "the step did not fail";
        }
        catch (const RTE::SystemFileWriteError& error)
        {
            EXPECT_EQ(error.systemError(), ENOSPC);
            const QString message = error.message();
            EXPECT_TRUE(message.startsWith(QString::fromLatin1(step.text))) << message.toStdString();
            EXPECT_TRUE(message.contains(QStringLiteral("No space left on device"))) << message.toStdString();
        }
        catch (const RTE::Exception& error)
        {
            ADD_FAILURE() << "no system error number: " << error.message().toStdString();
        }
    }
}
} // namespace
