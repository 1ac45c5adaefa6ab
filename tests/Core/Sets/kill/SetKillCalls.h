#pragma once

// The calls of the kill table (SetShimKillTable.cpp): each is one call of the set layer
// that changes sets on disk, with the sets it is made on (laid out below `root` with the
// user's entries around them), the names it works on, a meeting of what a kill left, and a
// description of what every set below root reads as.

#include "Core/Sets/C_Set.h"
#include "Core/Sets/C_SetFactory.h"
#include "Core/Sets/GenericSet.h"
#include "Core/Sets/I_MultiSet.h"
#include "Core/Sets/ImageBufferStreamWriterSet.h"
#include "Core/Sets/MultiSet.h"
#include "Core/Sets/MultiSetConversion.h"
#include "Core/Sets/Object3DSet.h"
#include "Core/Sets/SetNameShortening.h"
#include "Core/Sets/SetTrashCan.h"
#include "Core/Sets/StreamSetConfiguration.h"
#include "Core/Sets/StreamSetConversion.h"
#include "Core/Sets/ViewCallbackSetAdapter.h"
#include "Core/Sets/SetCreateKinds.h"

#include "Buffer2File.IM7/SampleBuffers.h"
#include "support/BufferDescription.h"

#include "Core/Buffer/Buffer.h"
#include "Core/Common/ActivityControl.h"
#include "Core/Common/ActivityFeedback.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <cctype>
#include <functional>
#include <stdexcept>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace SetKill
{
using SetApi::C_SetFactory;
using SetApi::I_Set;

inline C_SetFactory& factory()
{
    return C_SetFactory::Instance();
}

//! The folder of the call's sets.
inline QString root;

inline QString at(const QString& name)
{
    return root + QLatin1Char('/') + name;
}

inline void nativeSet(const QString& name, unsigned int size, std::uint32_t seed)
{
    std::unique_ptr<SetApi::C_Set> set = SetApi::C_Set::Create(at(name), QString(), I_Set::SET_TYPE_IMAGE);
    for (unsigned int i = 0; i < size; ++i)
        set->AppendBuffer(SampleBuffers::makeImages(BufferApi::DT_WORD, 6, 4, 1, 1, seed + i).get());
    set->Close();
}

//! A multi set with the sub sets Sub1 and Sub2 of the sizes given.
inline void multiSet(const QString& name, unsigned int firstSize = 2, unsigned int secondSize = 2)
{
    std::unique_ptr<SetApi::MultiSet> multi = SetApi::MultiSet::Create(at(name), QString(), I_Set::SET_TYPE_IMAGE);
    for (const auto& [sub, seed, size] : {std::tuple{"Sub1", 10u, firstSize}, std::tuple{"Sub2", 20u, secondSize}})
    {
        std::unique_ptr<SetApi::C_Set> set =
            multi->CreateSubSet<SetApi::C_Set>(QLatin1String(sub), I_Set::SET_TYPE_IMAGE);
        for (unsigned int i = 0; i < size; ++i)
            set->AppendBuffer(SampleBuffers::makeImages(BufferApi::DT_WORD, 6, 4, 1, 1, seed + i).get());
        set->Close();
    }
    multi->Close();
}

inline void write(const QString& name, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(at(name)).absolutePath());
    QFile file(at(name));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        throw std::runtime_error("the sets of the call could not be laid out");
}

inline std::shared_ptr<SetApi::SetTrashCan> trashCan()
{
    return std::make_shared<SetApi::SetTrashCan>(at(QStringLiteral("trash")), QString(), false, false);
}

//! The user's entries around the sets, which no call may touch.
inline void userEntries()
{
    write(QStringLiteral("notes.txt"), "beside the sets");
    write(QStringLiteral("xs/keep.txt"), "a folder whose name starts like the set's");
    write(QStringLiteral("x.setting"), "a file whose name starts like the parameter file's");
}

//! What a kill of the call may leave besides the sets as they were or as the call leaves them.
enum class Leaves
{
    //! Nothing: a kill at any moment leaves every set as before or as after the call.
    BeforeOrAfter,
    //! The part of the new sets made so far, at the new name (and names that begin with it),
    //! with everything else as before: the creates make a new set entry by entry.
    PartOfNewSets,
    //! Each of the new sets whole as after the call or not there at all, with everything of
    //! before as it was: a call that makes several sets moves each in whole, one by one.
    WholeNewSets,
};

struct Call
{
    std::function<void()> setup;
    std::function<bool()> run;
    Leaves leaves = Leaves::BeforeOrAfter;
};

//! The calls by name.
inline const std::map<std::string, Call>& calls()
{
    static const std::map<std::string, Call> table = [] {
        std::map<std::string, Call> c;
        const auto x = [] { nativeSet(QStringLiteral("x"), 2, 1); };
        const auto xt = [] {
            nativeSet(QStringLiteral("x"), 2, 1);
            nativeSet(QStringLiteral("t"), 1, 40);
            write(QStringLiteral("t/mine.txt"), "kept by a merge");
        };
        c["Create"] = {[] {},
                       [] {
                           // A native set writes its parameter file when it is closed.
                           const std::shared_ptr<I_Set> set =
                               factory().Create(at(QStringLiteral("t")), SetApi::SET_TYPE_ID_IMAGE, false);
                           set->Close();
                           return QFileInfo::exists(at(QStringLiteral("t.set")));
                       }};
        // A user's entries at the first staging and lock names of the new set: the create
        // takes the next free names, and no kill touches the user's.
        c["CreateBesideUsersStagingNames"] = {[] {
                                                  write(QStringLiteral(".t.writing"), "the user's file");
                                                  write(QStringLiteral(".t.writing.1/mine.txt"), "the user's folder");
                                                  write(QStringLiteral(".t.writing.lock"), "the user's lock name");
                                              },
                                              [] {
                                                  const std::shared_ptr<I_Set> set = factory().Create(
                                                      at(QStringLiteral("t")), SetApi::SET_TYPE_ID_IMAGE, false);
                                                  set->Close();
                                                  return QFileInfo::exists(at(QStringLiteral("t.set")));
                                              }};
        // A host application's callback set: moved in whole, both callbacks in its first
        // parameter file.
        c["CreateViewCallbackSet"] = {[] {},
                                      [] {
                                          const std::shared_ptr<SetApi::ViewCallbackSetAdapter> set =
                                              SetApi::CreateViewCallbackSet(at(QStringLiteral("t")), QString(),
                                                                            QStringLiteral("HostView"),
                                                                            QStringLiteral("V"), QStringLiteral("L"));
                                          set->Close();
                                          return QFileInfo::exists(at(QStringLiteral("t.set")));
                                      }};
        // A create over a set of two buffers with the user's notes in its folder, by every
        // call that replaces a set of any kind: the old set or the new one, the notes kept.
        const auto xWithNotes = [] {
            nativeSet(QStringLiteral("x"), 2, 1);
            write(QStringLiteral("x/notes.txt"), "the user's notes in the set's folder");
        };
        const auto closed = [](const std::shared_ptr<I_Set>& set) {
            if (!set || !set->IsOpen())
                return false;
            set->Close();
            return true;
        };
        c["CreateOverFactory"] = {
            xWithNotes,
            [closed] { return closed(factory().Create(at(QStringLiteral("x")), SetApi::SET_TYPE_ID_IMAGE, false)); }};
        c["CreateOverFactoryOrThrow"] = {
            xWithNotes, [closed] {
                return closed(factory().CreateOrThrow(at(QStringLiteral("x")), SetApi::SET_TYPE_ID_IMAGE, false));
            }};
        c["CreateOverFactoryWithType"] = {
            xWithNotes, [closed] {
                return closed(factory().CreateWithDepricatedSetType(QString(), at(QStringLiteral("x")),
                                                                    I_Set::SET_TYPE_VECTOR, false, false));
            }};
        c["CreateOverNative"] = {xWithNotes, [] {
                                     std::unique_ptr<SetApi::C_Set> set = SetApi::C_Set::Create(
                                         at(QStringLiteral("x")), QStringLiteral("new"), I_Set::SET_TYPE_IMAGE);
                                     set->Close();
                                     return true;
                                 }};
        c["CreateOverGeneric"] = {xWithNotes, [] {
                                      return SetApi::CreateGenericSet(at(QStringLiteral("x")), QStringLiteral("new"),
                                                                      SetApi::SET_TYPE_ID_OTF)
                                          ->IsOpen();
                                  }};
        c["CreateOverObject3D"] = {xWithNotes, [] {
                                       std::unique_ptr<SetApi::Object3DSet> set =
                                           SetApi::Object3DSet::create(at(QStringLiteral("x")), QStringLiteral("new"));
                                       set->Close();
                                       return true;
                                   }};
        c["CreateMultiSet"] = {
            [] {}, [] { return factory().CreateMultiSet(at(QStringLiteral("t")), I_Set::SET_TYPE_IMAGE) != nullptr; }};
        c["StreamCreate"] = {[] {},
                             [] {
                                 SetApi::StreamSetConfiguration configuration;
                                 configuration.createRecordingSet(at(QStringLiteral("t")), QString(), QString(),
                                                                  QString());
                                 return true;
                             }};
        c["Remove"] = {x, [] {
                           QString error;
                           return factory().Remove(at(QStringLiteral("x")), error);
                       }};
        c["RemoveProgress"] = {x, [] {
                                   RTE::ActivityControl control;
                                   RTE::ActivityFeedback feedback;
                                   return factory().Remove(at(QStringLiteral("x")), control, feedback, nullptr);
                               }};
        c["Move"] = {xt, [] { return factory().Move(at(QStringLiteral("x")), at(QStringLiteral("t")), false); }};
        c["MoveProgress"] = {x, [] {
                                 RTE::ActivityControl control;
                                 RTE::ActivityFeedback feedback;
                                 return factory().Move(at(QStringLiteral("x")), at(QStringLiteral("t")), control,
                                                       feedback, false);
                             }};
        c["MoveList"] = {[] {
                             nativeSet(QStringLiteral("x"), 2, 1);
                             QDir().mkpath(at(QStringLiteral("dest")));
                         },
                         [] {
                             RTE::ActivityControl control;
                             RTE::ActivityFeedback feedback;
                             return factory().Move(QList<QString>{at(QStringLiteral("x"))}, at(QStringLiteral("dest")),
                                                   control, feedback, false);
                         }};
        c["CopyReplace"] = {
            xt, [] { return factory().Copy(at(QStringLiteral("x")), at(QStringLiteral("t")), true, true); }};
        c["CopyMerge"] = {xt,
                          [] { return factory().Copy(at(QStringLiteral("x")), at(QStringLiteral("t")), true, false); }};
        c["CopyProgress"] = {x, [] {
                                 RTE::ActivityControl control;
                                 RTE::ActivityFeedback feedback;
                                 return factory().Copy(at(QStringLiteral("x")), at(QStringLiteral("t")), control,
                                                       feedback, false, true);
                             }};
        c["CopyList"] = {[] {
                             nativeSet(QStringLiteral("x"), 2, 1);
                             QDir().mkpath(at(QStringLiteral("dest")));
                         },
                         [] {
                             RTE::ActivityControl control;
                             RTE::ActivityFeedback feedback;
                             return factory()
                                 .Copy(QList<QString>{at(QStringLiteral("x"))}, at(QStringLiteral("dest")), control,
                                       feedback, false)
                                 .first;
                         }};
        c["CopyMultiSet"] = {[] { multiSet(QStringLiteral("x")); },
                             [] { return factory().CopyMultiSet(at(QStringLiteral("x")), at(QStringLiteral("t"))); }};
        c["Rename"] = {x, [] { return factory().Rename(at(QStringLiteral("x")), QStringLiteral("t")); }};
        c["RenameCase"] = {x, [] { return factory().Rename(at(QStringLiteral("x")), QStringLiteral("X")); }};
        c["MakeHidden"] = {x, [] {
                               factory().makeHidden(at(QStringLiteral("x")), QStringLiteral("hidden by the table"));
                               return true;
                           }};
        // A hidden set: its marker moves and goes with it, so that a kill leaves the set,
        // marker included, whole at one name.
        const auto hiddenX = [] {
            nativeSet(QStringLiteral("x"), 2, 1);
            factory().makeHidden(at(QStringLiteral("x")), QStringLiteral("hidden before the call"));
        };
        c["RenameHidden"] = {hiddenX, [] { return factory().Rename(at(QStringLiteral("x")), QStringLiteral("t")); }};
        // A copy of a hidden set over a hidden set: the old marker leaves with the old set,
        // the copy's arrives with the copy.
        c["CopyHidden"] = {[hiddenX] {
                               hiddenX();
                               nativeSet(QStringLiteral("t"), 1, 7);
                               factory().makeHidden(at(QStringLiteral("t")), QStringLiteral("the replaced set's"));
                           },
                           [] { return factory().Copy(at(QStringLiteral("x")), at(QStringLiteral("t")), true, true); }};
        c["RemoveHidden"] = {hiddenX, [] {
                                 QString error;
                                 return factory().Remove(at(QStringLiteral("x")), error);
                             }};
        c["TrashPutHidden"] = {[hiddenX] {
                                   hiddenX();
                                   QDir().mkpath(at(QStringLiteral("trash")));
                               },
                               [] { return trashCan()->put(at(QStringLiteral("x"))); }};
        c["TrashRestoreHidden"] = {[hiddenX] {
                                       hiddenX();
                                       if (!trashCan()->put(at(QStringLiteral("x"))))
                                           throw std::runtime_error("the sets of the call could not be laid out");
                                   },
                                   [] { return trashCan()->restore({at(QStringLiteral("trash/x"))}); }};
        c["TrashPut"] = {[] {
                             nativeSet(QStringLiteral("x"), 2, 1);
                             QDir().mkpath(at(QStringLiteral("trash")));
                         },
                         [] { return trashCan()->put(at(QStringLiteral("x"))); }};
        c["TrashRestore"] = {[] {
                                 nativeSet(QStringLiteral("x"), 2, 1);
                                 if (!trashCan()->put(at(QStringLiteral("x"))))
                                     throw std::runtime_error("the sets of the call could not be laid out");
                             },
                             [] { return trashCan()->restore({at(QStringLiteral("trash/x"))}); }};
        c["TrashEmpty"] = {[] {
                               nativeSet(QStringLiteral("x"), 2, 1);
                               if (!trashCan()->put(at(QStringLiteral("x"))))
                                   throw std::runtime_error("the sets of the call could not be laid out");
                           },
                           [] {
                               trashCan()->empty();
                               return true;
                           }};
        c["Shorten"] = {
            [] { nativeSet(QStringLiteral("ExperimentRun"), 2, 1); },
            [] { return SetApi::SetNameShortening::shorten(root, QStringLiteral("ExperimentRun")).has_value(); }};
        c["Unshorten"] = {[] {
                              nativeSet(QStringLiteral("ExperimentRun"), 2, 1);
                              if (!SetApi::SetNameShortening::shorten(root, QStringLiteral("ExperimentRun")))
                                  throw std::runtime_error("the sets of the call could not be laid out");
                          },
                          [] { return SetApi::SetNameShortening::unshorten(root, false).failed.empty(); }};
        c["ConvertStreamSet"] = {
            [] {
                SetApi::ImageBufferStreamWriterSet writer(at(QStringLiteral("x")), I_Set::SET_TYPE_IMAGE);
                for (std::uint32_t seed : {1u, 2u})
                    writer.AppendBuffer(SampleBuffers::makeImages(BufferApi::DT_WORD, 6, 4, 1, 1, seed).get());
                // Entries in the recording's folder that are no stream's: each moves into the
                // converted set, and a kill leaves it in the one set or the other.
                write(QStringLiteral("x/notes.txt"), "the user's notes");
                write(QStringLiteral("x/.hidden-notes"), "the user's hidden notes");
                write(QStringLiteral("x/Settings_SetInfo.xml"), "<the set's information/>");
                write(QStringLiteral("x/analysis/result.txt"), "the user's folder");
            },
            [] {
                RTE::ActivityControl control;
                RTE::ActivityFeedback feedback;
                std::exception_ptr error;
                SetApi::ConvertStreamSetToNativeSet(at(QStringLiteral("x")), SetApi::CompressionOptions(), control,
                                                    feedback, error);
                return !error;
            }};
        // The second sub set has one buffer: a kill between the buffers of a set is met in
        // the first, and each step of the second comes after the whole first conversion.
        c["ConvertMultiSet"] = {
            [] { multiSet(QStringLiteral("x"), 2, 1); },
            [] {
                std::unique_ptr<SetApi::MultiSet> multi = SetApi::MultiSet::Open(at(QStringLiteral("x")));
                return !SetApi::ConvertMultiSetToSingleSets(*multi, QString(), at(QStringLiteral("t")), QString(),
                                                            I_Set::SET_TYPE_IMAGE)
                            .empty();
            },
            Leaves::WholeNewSets};
        // Every set type's create by path over a set of its kind with the user's notes in its
        // folder, and into an empty folder (a host made it first): the old set whole or the
        // new one, the notes and the folder kept, never a mix of the two nor a half set.
        const auto camel = [](const std::string& text) {
            std::string name;
            bool upper = true;
            for (const char ch : text)
            {
                if (ch == ' ')
                {
                    upper = true;
                    continue;
                }
                name += upper ? char(std::toupper(static_cast<unsigned char>(ch))) : ch;
                upper = false;
            }
            return name;
        };
        for (const SetCreateKinds::Kind& kind : SetCreateKinds::kinds())
        {
            // The native set's create over a set of its kind is the row "CreateOverNative".
            if (kind.name != "native")
                c["CreateOverSameKind" + camel(kind.name)] = {[kind] {
                                                       SetCreateKinds::makeBase(at(QStringLiteral("x")));
                                                       kind.make(at(QStringLiteral("x")), 5);
                                                       write(QStringLiteral("x/notes.txt"), "the user's notes");
                                                   },
                                                   [kind] {
                                                       kind.createAlone(at(QStringLiteral("x")));
                                                       return true;
                                                   }};
            c["CreateInEmptyFolder" + camel(kind.name)] = {[] {
                                                                SetCreateKinds::makeBase(at(QStringLiteral("t")));
                                                                QDir().mkpath(at(QStringLiteral("t")));
                                                            },
                                                            [kind] {
                                                                kind.createAlone(at(QStringLiteral("t")));
                                                                return true;
                                                            }};
        }
        c["CreateInEmptyFolderStreamSet"] = {[] { QDir().mkpath(at(QStringLiteral("t"))); },
                                             [] {
                                                 SetCreateKinds::createRecording(at(QStringLiteral("t")));
                                                 return true;
                                             }};
        return c;
    }();
    return table;
}

//! The names the call works on, the new one first.
inline QStringList namesOf(const std::string& call)
{
    if (call.rfind("Trash", 0) == 0)
        return {QStringLiteral("trash/x"), QStringLiteral("x")};
    if (call == "MoveList" || call == "CopyList")
        return {QStringLiteral("dest/x"), QStringLiteral("x")};
    if (call == "Shorten" || call == "Unshorten")
        return {QStringLiteral("Experime~01"), QStringLiteral("ExperimentRun")};
    if (call == "RenameCase")
        return {QStringLiteral("X"), QStringLiteral("x")};
    if (call == "ConvertMultiSet")
        return {QStringLiteral("t_01"), QStringLiteral("t_02")};
    if (call == "ConvertStreamSet" || call.rfind("CreateOver", 0) == 0)
        return {QStringLiteral("x")};
    return {QStringLiteral("t"), QStringLiteral("x")};
}

//! What the set at the path reads as: its kind and size and a digest of every buffer's
//! description; "unreadable: <reason>" when it cannot be read whole.
inline std::string describeSet(const QString& path)
{
    try
    {
        const std::shared_ptr<I_Set> set = factory().Open(path, false);
        if (!set || !set->IsOpen())
            return "not opened";
        std::string text = set->GetTypeIdentifier().toStdString();
        if (auto* multi = dynamic_cast<SetApi::I_MultiSet*>(set.get()))
        {
            text += " sub sets " + std::to_string(multi->GetSubSetCount());
            return text;
        }
        const unsigned int size = set->getSize();
        text += " size " + std::to_string(size);
        QCryptographicHash digest(QCryptographicHash::Sha1);
        for (unsigned int i = 0; i < size; ++i)
        {
            const std::unique_ptr<BufferApi::I_Buffer> buffer = set->LoadBuffer(i);
            if (!buffer)
                return "unreadable: buffer " + std::to_string(i) + " missing";
            digest.addData(QByteArray::fromStdString(TestSupport::describeBuffer(*buffer)));
        }
        return text + " " + digest.result().toHex().left(16).toStdString();
    }
    catch (const std::exception& error)
    {
        return std::string("unreadable: ") + error.what();
    }
}

//! Every set below root, one line each, sorted: its path and what it reads as.
inline std::string describeSets()
{
    std::string text;
    QStringList sets;
    QDirIterator it(root, {QStringLiteral("*.set")}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        sets.append(QDir(root).relativeFilePath(it.next()).chopped(4));
    sets.sort();
    for (const QString& set : sets)
    {
        // Entries inside a staging folder are a change's, not sets of the user's.
        if (set.contains(QStringLiteral(".writing")))
            continue;
        text += set.toStdString() + ": " + describeSet(at(set)) + "\n";
    }
    return text;
}

//! Meets what is at the call's names: "read" (Exists and Open of each) or "change" (a
//! rename to "probe" of the first that is a set, the new name first). Gives the reason
//! when the meeting throws.
inline std::string meet(const std::string& call, const std::string& how)
{
    const QStringList names = namesOf(call);
    try
    {
        if (how == "read")
        {
            for (const QString& name : names)
            {
                factory().Exists(at(name));
                factory().Open(at(name), false);
            }
            return std::string();
        }
        // A change of two names settles what a kill left at the name it renames; what it
        // left at the other is settled by the next look at that name.
        for (const QString& name : names)
            if (factory().Rename(at(name), QStringLiteral("probe")))
                break;
        for (const QString& name : names)
            factory().Exists(at(name));
    }
    catch (const std::exception& error)
    {
        return std::string("meeting failed: ") + error.what() + "\n";
    }
    return std::string();
}
//! The names of the calls, for the table.
inline std::vector<std::string> callNames()
{
    std::vector<std::string> names;
    for (const auto& [name, call] : calls())
        names.push_back(name);
    return names;
}
} // namespace SetKill
