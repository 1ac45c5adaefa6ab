// The set tools over a project of native sets: a recording, an image set computed from it
// and a vector set computed from that, each with a long name, plus a short-named set.
// Shortens the long names on disk (the former names kept in "SetTitle"), copies a set with
// the set copier, moves two sets into a trash can and back, gives the long names back and
// follows the vector set's source chain to the image set and the recording. Prints the
// project tree after each step and whether every buffer file is byte-identical to the one
// written at the start, wherever its set now lies. The exit code is 1 when one is not.
//
// Usage: set_tools [folder]   (the project goes into folder/SetTools; default: a temporary
// folder that is removed at the end)

#include "Core/Sets/C_Set.h"
#include "Core/Sets/C_SetFactory.h"
#include "Core/Sets/SetCopier.h"
#include "Core/Sets/SetNameShortening.h"
#include "Core/Sets/SetTrashCan.h"
#include "Core/Sets/Tools.h"

#include "Core/Buffer/Buffer.h"
#include "Core/Buffer/FrameImage.h"


#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <map>
#include <memory>
#include <stdexcept>

namespace
{
constexpr unsigned int Width = 64, Height = 48, Buffers = 3;

std::unique_ptr<BufferApi::I_Buffer> makeBuffer(unsigned int seed)
{
    std::unique_ptr<BufferApi::I_Buffer> buffer(BufferApi::CreateBuffer());
    BufferApi::I_FrameImage* frame = buffer->CreateFrameImage(Width, Height, 1, BufferApi::DT_WORD);
    auto* pixels = static_cast<std::uint16_t*>(frame->GetRawPointer(0));
    std::uint32_t noise = 977u * seed + 1u;
    for (unsigned int i = 0; i < Width * Height; ++i)
    {
        noise = noise * 1664525u + 1013904223u;
        pixels[i] = static_cast<std::uint16_t>(100 + (noise >> 22));
    }
    return buffer;
}

//! A native set with a few buffers whose source is `source`: its item i stands for the
//! source item start + i.
void makeSet(const QString& path, SetApi::I_Set::E_SetType type, const QString& source, unsigned int seed,
             unsigned int start = 0)
{
    std::unique_ptr<SetApi::C_Set> set = SetApi::C_Set::Create(path, QString(), type);
    if (!source.isEmpty())
        set->SetSourceName(source);
    set->SetSourceMapping(start, 1, Buffers);
    for (unsigned int k = 0; k < Buffers; ++k)
        set->AppendBuffer(makeBuffer(seed + k).get());
    set->Close();
}

QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

//! The buffer files of a set folder, by name.
std::map<QString, QByteArray> buffersOf(const QString& setPath)
{
    std::map<QString, QByteArray> files;
    for (const QFileInfo& file : QDir(setPath).entryInfoList({QStringLiteral("*.im7")}, QDir::Files, QDir::Name))
        files[file.fileName()] = bytesOf(file.absoluteFilePath());
    return files;
}

void printTree(const QString& root, const char* step)
{
    std::printf("-- %s\n", step);
    QStringList lines;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
    {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        const QString name = QDir(root).relativeFilePath(path);
        lines.append(info.isDir() ? name + QLatin1Char('/')
                                  : QStringLiteral("%1 (%2 bytes)").arg(name).arg(info.size()));
    }
    lines.sort();
    for (const QString& line : lines)
        std::printf("   %s\n", qPrintable(line));
}

//! Whether each set (its first name mapped to the path it has now) still holds the very
//! buffer files it was written with.
bool buffersIdentical(const std::map<QString, std::map<QString, QByteArray>>& written,
                      const std::map<QString, QString>& now)
{
    bool identical = true;
    for (const auto& [name, files] : written)
    {
        const bool same = buffersOf(now.at(name)) == files;
        identical = identical && same;
        if (!same)
            std::printf("   buffer files of %s DIFFER at %s\n", qPrintable(name), qPrintable(now.at(name)));
    }
    std::printf("   every buffer file byte-identical: %s\n", identical ? "yes" : "no");
    return identical;
}
} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    QTemporaryDir temporary;
    const QString project = (argc > 1 ? QString::fromLocal8Bit(argv[1]) : temporary.path()) + "/SetTools";
    try
    {
        if (QFileInfo::exists(project))
            QDir(project).removeRecursively();
        QDir().mkpath(project);
        std::map<QString, QString> now;
        const auto place = [&](const QString& name) { return now[name] = project + QLatin1Char('/') + name; };
        makeSet(place("CameraRecording"), SetApi::I_Set::SET_TYPE_RECORDING, QString(), 1);
        makeSet(place("ProcessedImages"), SetApi::I_Set::SET_TYPE_IMAGE, now["CameraRecording"], 10);
        makeSet(place("VectorResult"), SetApi::I_Set::SET_TYPE_VECTOR, now["ProcessedImages"], 20, 1);
        makeSet(place("Notes"), SetApi::I_Set::SET_TYPE_IMAGE, QString(), 30);
        std::map<QString, std::map<QString, QByteArray>> written;
        for (const auto& [name, path] : now)
            written[name] = buffersOf(path);
        printTree(project, "a project of four native sets");
        bool identical = buffersIdentical(written, now);

        // Names longer than eight characters: the first eight, "~" and a counter.
        SetApi::SetNameShortening::setLimit(8);
        const SetApi::SetNameShortening::Result shortened =
            SetApi::SetNameShortening::shortenRecursive(project, {}, false);
        for (const auto& [from, to] : shortened.newNames)
        {
            std::printf("shortened %s -> %s\n", qPrintable(from), qPrintable(to));
            now[from] = project + QLatin1Char('/') + to;
        }
        printTree(project, "after shortening");
        identical = buffersIdentical(written, now) && identical;

        // A copy of the shortened image set, file by file, into a folder of copies.
        QDir().mkpath(project + "/Copies");
        SetApi::SetCopier copier(nullptr);
        if (!copier.Copy(QList<QString>{now["ProcessedImages"]},
                         QList<QString>{project + "/Copies/" + QFileInfo(now["ProcessedImages"]).fileName()}))
            throw std::runtime_error("the copy failed");
        const QString copy = copier.GetTargetSets().value(0);
        std::printf("copied %s -> %s\n", qPrintable(QDir(project).relativeFilePath(now["ProcessedImages"])),
                    qPrintable(QDir(project).relativeFilePath(copy)));
        printTree(project, "after copying");
        identical = buffersOf(copy) == written["ProcessedImages"] && identical;
        identical = buffersIdentical(written, now) && identical;

        // Two sets into the trash can and back.
        SetApi::SetTrashCan trashCan(project + "/Trash", project, true, false);
        if (!trashCan.put(QList<QString>{now["Notes"], copy}))
            throw std::runtime_error("moving into the trash can failed");
        printTree(project, "after moving Notes and the copy into the trash can");
        QList<QString> inTrash = trashCan.getSetsInTrashCan();
        inTrash.sort();
        for (const QString& trashed : inTrash)
            std::printf("in the trash can: %s, from %s\n", qPrintable(QFileInfo(trashed).fileName()),
                        qPrintable(SetApi::SetTrashCan::getOriginalSetName(trashed).isNull()
                                       ? QStringLiteral("the project folder")
                                       : SetApi::SetTrashCan::getOriginalSetName(trashed)));
        if (!trashCan.restore(inTrash))
            throw std::runtime_error("restoring from the trash can failed");
        printTree(project, "after restoring both");
        identical = buffersOf(copy) == written["ProcessedImages"] && identical;
        identical = buffersIdentical(written, now) && identical;

        // The sets name their sources by path, so the chain is followed under the names the
        // sets were given: the shortening is undone first.
        const SetApi::SetNameShortening::Result restored = SetApi::SetNameShortening::unshorten(project, false);
        for (const auto& [from, to] : restored.newNames)
        {
            std::printf("name given back %s -> %s\n", qPrintable(from), qPrintable(to));
            for (auto& [name, path] : now)
                if (path == project + QLatin1Char('/') + from)
                    path = project + QLatin1Char('/') + to;
        }
        printTree(project, "after giving the long names back");
        identical = buffersIdentical(written, now) && identical;

        // The vector set's source chain: its buffer 1 stands for an image and a recording buffer.
        for (const auto& [wanted, label] : {std::pair{SetApi::I_Set::SET_TYPE_IMAGE, "image"},
                                            std::pair{static_cast<SetApi::I_Set::E_SetType>(0x1000), "recording"}})
        {
            const std::optional<SetApi::SetFileDesc> source = SetApi::GetSourceFile(now["VectorResult"], 1, wanted);
            std::printf("buffer 1 of %s comes from the %s set %s, buffer %s\n",
                        qPrintable(QFileInfo(now["VectorResult"]).fileName()), label,
                        source ? qPrintable(QFileInfo(source->path).fileName()) : "(none)",
                        source ? qPrintable(QString::number(source->index)) : "-");
        }

        std::printf("Every buffer file byte-identical after every step: %s\n", identical ? "yes" : "no");
        return identical ? 0 : 1;
    }
    catch (const std::exception& e)
    {
        std::printf("set_tools failed: %s\n", e.what());
        return 1;
    }
}
