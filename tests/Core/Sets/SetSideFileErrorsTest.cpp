// The readers of a set's side files (attribute streams, frame scales, preferred units, the
// attributes of a plot position) name the file they could not use: a missing, unreadable,
// damaged file or one that is no regular file each fails with RTE::FileVerificationFailed
// (the VerificationFailed their callers expect), the file, and the system's error number
// when the file does not open (0 for a damaged file or one that is no file to read).

#include "Core/Sets/PlotSetRecords.h"
#include "Core/Sets/ReaderWriter/AttributeReader.h"
#include "Core/Sets/ReaderWriter/PreferredUnitsReader.h"
#include "Core/Sets/ReaderWriter/ScaleReader.h"

#include "Core/Common/Exception.h"
#include "Core/Common/SystemFileError.h"
#include "Core/DataObjects/AttributesContainer.h"

#include "support/TestSupport.h"
#include "support/Unprivileged.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <memory>
#include <optional>

#include <sys/stat.h>

namespace
{
struct SideFile
{
    const char* name;
    //! The file the reader reads for the prefix.
    QString (*file)(const QString& prefix);
    //! Reads the side file of the prefix (the set folder's path for the plot attributes).
    std::function<void(const QString& prefix)> read;
    //! Content that the reader refuses as damaged.
    QByteArray damaged;
};

QString withSuffix(const QString& prefix, const char* suffix)
{
    return prefix + QLatin1String(suffix);
}

const std::vector<SideFile>& sideFiles()
{
    static const std::vector<SideFile> files = {
        {"attribute stream", [](const QString& p) { return withSuffix(p, ".attr"); },
         [](const QString& p) {
             SetApi::Private::C_AttributeReader reader;
             reader.Open(p);
         },
         QByteArray("\x01\0\0\0", 4)},
        {"frame scales", [](const QString& p) { return withSuffix(p, ".scales"); },
         [](const QString& p) {
             SetApi::C_ScaleReader reader;
             reader.Open(p);
         },
         QByteArray("<Scales From=\"0\" To=\"0\"><ScaleX Factor=")},
        {"preferred units", [](const QString& p) { return withSuffix(p, ".units"); },
         [](const QString& p) {
             SetApi::PreferredUnitsReader reader(p);
             reader.open();
         },
         QByteArray("<PreferredUnits Index=\"0\"><Unit")},
        {"attributes of a plot position", [](const QString& p) { return withSuffix(p, "/attributes.attr"); },
         [](const QString& p) {
             std::unique_ptr<SetApi::PlotSetRecords::PositionReaders> readers;
             DataObjects::AttributesContainer attributes;
             SetApi::PlotSetRecords::readSetAttributes(readers, p, 0, QStringLiteral("SET_TYPE_ID_XY_PLOT"),
                                                       attributes);
         },
         QByteArray("\x01\0\0\0", 4)},
    };
    return files;
}

//! What the read threw: "<error number>|<file>|<message>", "other: <what>" for an exception
//! that is no FileVerificationFailed, "none" when it threw nothing.
QByteArray outcome(const SideFile& side, const QString& prefix)
{
    try
    {
        side.read(prefix);
    }
    catch (const RTE::VerificationFailed& error)
    {
        const auto* named = dynamic_cast<const RTE::FileVerificationFailed*>(&error);
        if (named == nullptr)
            return QByteArray("other: ") + error.what();
        return QByteArray::number(named->systemError()) + '|' + named->fileName().toUtf8() + '|' +
               error.message().toUtf8();
    }
    catch (const std::exception& error)
    {
        return QByteArray("other: ") + error.what();
    }
    return "none";
}

enum class Spoil
{
    Missing,
    Unreadable,
    Damaged,
    Pipe,
};

TEST(SetSideFileErrors, EachFailureNamesItsFileWithTheSystemsNumber)
{
    struct Row
    {
        const char* name;
        Spoil spoil;
        int code;
        const char* text; // a text the message carries, or nullptr
    };
    const Row rows[] = {
        {"missing", Spoil::Missing, ENOENT, nullptr},
        {"unreadable", Spoil::Unreadable, EACCES, nullptr},
        {"damaged", Spoil::Damaged, 0, nullptr},
        {"a FIFO", Spoil::Pipe, 0, "(not a regular file)"},
    };
    for (const SideFile& side : sideFiles())
    {
        for (const Row& row : rows)
        {
            SCOPED_TRACE(std::string(side.name) + ", " + row.name);
            const bool asRoot = TestSupport::runsAsRoot() && row.spoil == Spoil::Unreadable;
            std::optional<TestSupport::UnprivilegedFolder> unprivileged;
            if (asRoot)
                unprivileged.emplace();
            const QString folder = asRoot ? unprivileged->path() : TestSupport::makeTempFolder();
            const QString prefix = folder + QStringLiteral("/side");
            const QString file = side.file(prefix);
            QDir().mkpath(QFileInfo(file).path());
            if (row.spoil == Spoil::Pipe)
            {
                ASSERT_EQ(::mkfifo(QFile::encodeName(file).constData(), 0600), 0);
            }
            else if (row.spoil != Spoil::Missing)
            {
                QFile written(file);
                ASSERT_TRUE(written.open(QIODevice::WriteOnly));
                written.write(side.damaged);
            }
            if (row.spoil == Spoil::Unreadable)
            {
                if (asRoot)
                    unprivileged->handOver();
                ASSERT_TRUE(QFile::setPermissions(file, QFileDevice::Permissions()));
            }
            const QByteArray got =
                asRoot ? TestSupport::runUnprivileged([&] { return outcome(side, prefix); }) : outcome(side, prefix);
            const QList<QByteArray> parts = got.split('|');
            ASSERT_GE(parts.size(), 3) << got.toStdString();
            EXPECT_EQ(parts[0].toInt(), row.code) << got.toStdString();
            EXPECT_EQ(QString::fromUtf8(parts[1]), file);
            if (row.text != nullptr)
            {
                EXPECT_TRUE(parts[2].contains(row.text)) << got.toStdString();
            }
            else
            {
                EXPECT_FALSE(parts[2].contains("not a regular file")) << got.toStdString();
            }
            // The file is left as it was found.
            EXPECT_EQ(QFileInfo::exists(file), row.spoil != Spoil::Missing);
        }
    }
}
} // namespace
