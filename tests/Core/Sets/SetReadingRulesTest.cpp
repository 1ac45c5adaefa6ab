// The rules every call that reads a set by its name follows: the one name rule (a name the
// set layer would prepare into another names no set; an existing set may be named with a
// trailing slash, and one whose name is too long for a lock made elsewhere stays readable),
// the one rule of a parameter file (a ".set" without a parameter line is no set's, whatever
// header lines it holds), and the limits of a parameter file (a ".set" far larger than any
// parameter file is refused as a file that is no set's, never read into memory).

#include "FolderTree.h"
#include "SetFileTestSupport.h"

#include "Core/Sets/C_DataSetParameter.h"
#include "Core/Sets/C_Set.h"
#include "Core/Sets/C_SetFactory.h"
#include "Core/Sets/C_SetUtilities.h"
#include "Core/Sets/I_MultiSet.h"
#include "Core/Sets/MultiSet.h"
#include "Core/Sets/SetFileFormat.h"
#include "Core/Sets/SetFileParser.h"
#include "Core/Sets/SetNames.h"
#include "Core/Sets/SetTrashCan.h"

#include "Core/Common/Exception.h"
#include "Core/Common/SystemFileError.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

using SetApi::C_SetFactory;
using SetApi::I_Set;
using SetTest::folderTree;
using SetTest::Tree;
using SetTest::writeBytes;

namespace
{
C_SetFactory& F()
{
    return C_SetFactory::Instance();
}

QString yesNo(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

//! Runs the call with the working folder set to dir, so that relative names are tried too.
template <typename Call>
auto runIn(const QString& dir, Call call)
{
    const QString current = QDir::currentPath();
    QDir::setCurrent(dir);
    const auto result = call();
    QDir::setCurrent(current);
    return result;
}

//! The absolute, cleaned path of a path as this process names it now.
QString absolute(const QString& path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

//! A native set with one buffer file.
void makeNativeSet(const QString& path)
{
    const std::shared_ptr<I_Set> set = F().Create(path, SetApi::SET_TYPE_ID_IMAGE, false);
    ASSERT_TRUE(set->IsOpen()) << path.toStdString();
    set->Close();
    ASSERT_TRUE(writeBytes(path + QStringLiteral("/B00001.im7"), "the set's buffer"));
}

//! A multi set with one (empty) native sub set "Cycle_1".
void makeMultiSet(const QString& path)
{
    const std::shared_ptr<SetApi::MultiSet> multi = F().CreateMultiSet(path, I_Set::SET_TYPE_IMAGE);
    ASSERT_TRUE(multi && multi->IsOpen()) << path.toStdString();
    multi->CreateSubSet<SetApi::C_Set>(QStringLiteral("Cycle_1"), I_Set::SET_TYPE_IMAGE)->Close();
    multi->Close();
}

//! Moves a set made at a short name to its final name (as a set made elsewhere arrives).
void moveSet(const QString& from, const QString& to)
{
    ASSERT_TRUE(QDir().rename(from, to)) << to.toStdString();
    ASSERT_TRUE(QFile::rename(from + QStringLiteral(".set"), to + QStringLiteral(".set"))) << to.toStdString();
}

// ---------------------------------------------------------------------------------------
// The one name rule of the reading calls.

struct ReadingCall
{
    const char* name;
    //! Whether the call takes the set at the name, asked with the working folder set to the
    //! folder of the sets. `expected` is the set's absolute path when it takes it.
    std::function<bool(const QString& name, const QString& expected)> takes;
    //! The set the call is asked about: a native set or a multi set.
    bool multi;
};

const std::vector<ReadingCall>& readingCalls()
{
    static const std::vector<ReadingCall> all = {
        {"Open",
         [](const QString& name, const QString& expected) {
             const std::shared_ptr<I_Set> set = F().Open(name, false);
             EXPECT_TRUE(set);
             if (!set || !set->IsOpen())
                 return false;
             EXPECT_EQ(absolute(set->GetPath()), expected);
             return true;
         },
         false},
        {"Open, cached",
         [](const QString& name, const QString& expected) {
             F().EnableCache(true);
             const std::shared_ptr<I_Set> set = F().Open(name, true);
             const bool open = set && set->IsOpen();
             if (open)
             {
                 EXPECT_EQ(absolute(set->GetPath()), expected);
             }
             F().EnableCache(false);
             return open;
         },
         false},
        {"Exists", [](const QString& name, const QString&) { return F().Exists(name); }, false},
        {"allVisible", [](const QString& name, const QString&) { return F().allVisible({name}); }, false},
        {"isMultiSet", [](const QString& name, const QString&) { return SetApi::isMultiSet(name); }, true},
    };
    return all;
}

// Every reading call of the factory against every spelling of a set's name: a spelling
// that the set layer would prepare into another name ("shot." into "shot", "N/.set" into
// "N") names no set, even where the prepared name is a set; a trailing slash names the set
// as it names its folder; a set whose name is too long for a lock, made elsewhere, is read.
// The spellings that name no set make and change no file.
TEST(SetReadingRules, EveryReadingCallTakesASetNameByTheOneNameRule)
{
    const QString root = TestSupport::makeTempFolder();
    const QString dir = root + QStringLiteral("/dir");
    ASSERT_TRUE(QDir().mkpath(dir + QStringLiteral("/plain")));
    makeNativeSet(dir + QStringLiteral("/shot"));
    ASSERT_TRUE(QDir().mkpath(dir + QStringLiteral("/shot/sub")));
    makeMultiSet(dir + QStringLiteral("/loop"));
    // Sets whose names are too long for a set's lock (made elsewhere, moved here).
    const QString longName(245, QLatin1Char('s'));
    makeNativeSet(dir + QStringLiteral("/short1"));
    moveSet(dir + QStringLiteral("/short1"), dir + QLatin1Char('/') + longName);
    makeMultiSet(dir + QStringLiteral("/short2"));
    moveSet(dir + QStringLiteral("/short2"), dir + QStringLiteral("/m") + longName.mid(1));
    // What loose preparation would read for "{S}/." and "{S}/.set": a parameter file in the
    // set's folder under the name ".set".
    ASSERT_TRUE(writeBytes(dir + QStringLiteral("/shot/.set"), "#GROUP Sets\nSetType = 256;\n"));

    struct Spelling
    {
        const char* name;
        //! {S} is the set's absolute path, {N} its name, {D} the folder of the sets, {L} the
        //! long name of the set of the call's kind
        const char* path;
        bool takes;
    };
    const std::vector<Spelling> spellings = {
        {"the empty name", "", false},
        {".", ".", false},
        {"./", "./", false},
        {"..", "..", false},
        {"N/.set", "{S}/.set", false},
        {"N/.SET/", "{S}/.SET/", false},
        {"a trailing dot", "{S}.", false},
        {"a trailing dot, relative", "{N}.", false},
        {"a trailing blank", "{S} ", false},
        {"a trailing blank, relative", "{N} ", false},
        {"a trailing dot after .set", "{S}.set.", false},
        {"a second .set", "{S}.set.set", false},
        {"D/x/.", "{S}/.", false},
        {"D/U/..", "{S}/sub/..", false},
        {"a backslash", "{D}\\{N}", false},
        {"a trailing tab", "{S}\t", false},
        {"slashes alone", "/", false},
        {"nothing at the name", "{D}/missing", false},
        {"a user's plain folder", "{D}/plain", false},
        {"the set", "{S}", true},
        {"the set, relative", "{N}", true},
        {"the set by its parameter file", "{S}.set", true},
        {"the set by its parameter file in capitals", "{S}.SET", true},
        {"a trailing slash", "{S}/", true},
        {"two trailing slashes", "{S}//", true},
        {"a trailing slash, relative", "{N}/", true},
        {"through a user's folder and ..", "{D}/plain/../{N}", true},
        {"a doubled slash inside", "{D}//{N}", true},
        {"a name too long for a lock", "{L}", true},
        {"a name too long for a lock, with a trailing slash", "{L}/", true},
    };
    for (const ReadingCall& call : readingCalls())
    {
        const QString name = call.multi ? QStringLiteral("loop") : QStringLiteral("shot");
        const QString set = dir + QLatin1Char('/') + name;
        const QString longSet =
            dir + QLatin1Char('/') + (call.multi ? QStringLiteral("m") + longName.mid(1) : longName);
        for (const Spelling& spelling : spellings)
        {
            SCOPED_TRACE(std::string(call.name) + " / " + spelling.name);
            const QString path = QString::fromUtf8(spelling.path)
                                     .replace(QStringLiteral("{S}"), set)
                                     .replace(QStringLiteral("{N}"), name)
                                     .replace(QStringLiteral("{D}"), dir)
                                     .replace(QStringLiteral("{L}"), longSet);
            const QString expected = QString::fromUtf8(spelling.path).startsWith("{L}") ? longSet : set;
            const Tree before = folderTree(root);
            bool taken = !spelling.takes;
            ASSERT_NO_THROW(taken = runIn(dir, [&] { return call.takes(path, expected); }));
            EXPECT_EQ(taken, spelling.takes);
            if (!spelling.takes)
            {
                EXPECT_TREE(before, folderTree(root));
            }
        }
    }
}

// The rule is the one the creates follow, with the two allowances of a read: the reading
// rule and the create rule agree on every name but a trailing slash and an over-long name.
TEST(SetReadingRules, TheReadingRuleIsTheCreateRuleWithTheAllowancesOfARead)
{
    const QString longName(245, QLatin1Char('s'));
    struct Row
    {
        QString name;
        QString read; //!< what the reading rule prepares it to; empty: refused
        bool made;    //!< whether the create rule takes it
    };
    const std::vector<Row> rows = {
        {QStringLiteral("D/shot"), QStringLiteral("D/shot"), true},
        {QStringLiteral("D/shot.set"), QStringLiteral("D/shot"), true},
        {QStringLiteral("D/shot/"), QStringLiteral("D/shot"), false},
        {QStringLiteral("D/shot///"), QStringLiteral("D/shot"), false},
        {QStringLiteral("D/shot.set/"), QStringLiteral("D/shot"), false},
        {QStringLiteral("D/") + longName, QStringLiteral("D/") + longName, false},
        {QStringLiteral("D/shot."), QString(), false},
        {QStringLiteral("D/shot "), QString(), false},
        {QStringLiteral("D/.set"), QString(), false},
        {QStringLiteral("D/x/."), QString(), false},
        {QStringLiteral("D/U/.."), QString(), false},
        {QStringLiteral("./"), QString(), false},
        {QStringLiteral("/"), QString(), false},
        {QString(), QString(), false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name.toStdString());
        if (row.read.isEmpty())
        {
            EXPECT_THROW(SetApi::CheckedReadSetName(row.name), RTE::InvalidArgumentError);
        }
        else
        {
            QString read;
            EXPECT_NO_THROW(read = SetApi::CheckedReadSetName(row.name));
            EXPECT_EQ(read, row.read);
        }
        bool made = false;
        try
        {
            SetApi::CheckedSetName(row.name);
            made = true;
        }
        catch (const RTE::Exception&)
        {
        }
        EXPECT_EQ(made, row.made);
    }
}

// ---------------------------------------------------------------------------------------
// A ".set" without a parameter line is no set's.

// A ".set" file that holds no parameter line (empty, or the header and group lines alone,
// which anyone can type) beside a folder with a buffer-like file is no set: no reading call
// takes it, no create writes over it, no marker is written beside it, and nothing changes.
// The same file with one parameter line is a set.
TEST(SetReadingRules, AParameterFileWithoutAParameterLineIsNoSet)
{
    struct Content
    {
        const char* name;
        QByteArray text;
        bool set;
    };
    const QByteArray header = "// set file <{S}.set> created by Zentu\n";
    const std::vector<Content> contents = {
        {"empty", QByteArray(), false},
        {"an empty line", "\n", false},
        {"the group line", "#GROUP Sets\n", false},
        {"the group line without a line feed", "#GROUP Sets", false},
        {"the header line", header, false},
        {"the header and group lines", header + "\n#GROUP Sets\n", false},
        {"the header and group lines with a byte-order mark and carriage returns",
         "\xEF\xBB\xBF" + header.chopped(1) + "\r\n\r\n#GROUP Sets\r\n", false},
        {"the header, the group line and a comment", header + "\n#GROUP Sets\n// SetType = 1;\n", false},
        {"one parameter line", header + "\n#GROUP Sets\nSetType = 256;\n", true},
        {"a parameter line alone", "SetTitle = \"x\";", true},
    };
    struct Call
    {
        const char* name;
        //! The call's answer about the set at the path.
        std::function<QString(const QString& set)> run;
        //! Its answer for a set, and for no set.
        const char* forASet;
        const char* forNoSet;
    };
    const std::vector<Call> calls = {
        {"Exists", [](const QString& s) { return yesNo(F().Exists(s)); }, "true", "false"},
        {"Open", [](const QString& s) { return yesNo(F().Open(s, false)->IsOpen()); }, "true", "false"},
        {"allVisible", [](const QString& s) { return yesNo(F().allVisible({s})); }, "true", "false"},
        {"HoldsNoSetParameters",
         [](const QString& s) { return yesNo(SetApi::C_SetUtilities::HoldsNoSetParameters(s + ".set")); }, "false",
         "true"},
        {"makeHidden",
         [](const QString& s) {
             F().makeHidden(s, QStringLiteral("hidden"));
             const bool marked = QFileInfo::exists(s + ".hidden");
             QFile::remove(s + ".hidden");
             return yesNo(marked);
         },
         "true", "false"},
        {"CreateOrThrow",
         [](const QString& s) {
             try
             {
                 return yesNo(F().CreateOrThrow(s, SetApi::SET_TYPE_ID_IMAGE, false)->IsOpen());
             }
             catch (const RTE::SystemFileWriteError& error)
             {
                 return QStringLiteral("refused %1").arg(error.systemError() == EEXIST ? "EEXIST" : "other");
             }
         },
         "true", "refused EEXIST"},
    };
    for (const Call& call : calls)
    {
        for (const Content& content : contents)
        {
            SCOPED_TRACE(std::string(call.name) + " / " + content.name);
            const QString root = TestSupport::makeTempFolder();
            const QString set = root + QStringLiteral("/S");
            ASSERT_TRUE(QDir().mkpath(set));
            ASSERT_TRUE(writeBytes(set + QStringLiteral("/B00001.im7"), "the user's image"));
            ASSERT_TRUE(
                writeBytes(set + QStringLiteral(".set"), QByteArray(content.text).replace("{S}", set.toUtf8())));
            const Tree before = folderTree(root);
            EXPECT_EQ(call.run(set), QString::fromUtf8(content.set ? call.forASet : call.forNoSet));
            if (!content.set)
            {
                EXPECT_TREE(before, folderTree(root));
            }
        }
    }
}

// ---------------------------------------------------------------------------------------
// The limits of a parameter file.

//! The bytes this process has read from files so far (rchar of /proc/self/io), -1 unknown.
qint64 bytesReadByThisProcess()
{
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : io.readAll().split('\n'))
        if (line.startsWith("rchar:"))
            return line.mid(6).trimmed().toLongLong();
    return -1;
}

//! The entries below the folder that are not hidden, each with its size (nothing is read).
std::map<QString, qint64> entrySizes(const QString& folder)
{
    std::map<QString, qint64> sizes;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
    {
        const QFileInfo info(it.next());
        sizes[info.absoluteFilePath().mid(folder.size() + 1)] = info.isDir() ? -1 : info.size();
    }
    return sizes;
}

//! What an exception says about its kind: "bad file <file>" for a file whose content is no
//! parameter file's (a verification failure naming the file, without a system error).
QString kindOf(const QString& root, const std::function<void()>& call)
{
    try
    {
        call();
    }
    catch (const RTE::FileVerificationFailed& error)
    {
        return QStringLiteral("bad file %1 (errno %2)")
            .arg(error.fileName().mid(root.size() + 1))
            .arg(error.systemError());
    }
    catch (const RTE::Exception& error)
    {
        return QStringLiteral("other: ") + error.message();
    }
    return QStringLiteral("no error");
}

// Every call that reads a set's parameter file, met with a ".set" far larger than any
// parameter file (a sparse file of 1 GiB that begins like one) or with a line longer than a
// parameter line: the calls that throw give a verification failure naming the file (no
// system error: the file is there, it is no parameter file), the calls that answer by bool
// or by a set answer "no" (or a closed set), the changing calls refuse, nothing is read
// into memory beyond the limit of a parameter file, and no entry changes.
TEST(SetReadingRules, EveryReadOfAParameterFileKeepsToItsLimits)
{
    using SetApi::SetFile::largestParameterFile;
    using SetApi::SetFile::longestParameterLine;
    struct Fixture
    {
        const char* name;
        QByteArray head;
        qint64 size; //!< 0: the head alone
    };
    const QByteArray head = "#GROUP Sets\nSetType = 256;\n";
    const std::vector<Fixture> fixtures = {
        {"a sparse file of 1 GiB", head, qint64(1) << 30},
        {"a line longer than a parameter line", head + QByteArray(longestParameterLine + 1, 'a') + '\n', 0},
    };
    struct Call
    {
        const char* name;
        std::function<QString(const QString& root, const QString& set)> run;
        const char* answer;
    };
    const std::vector<Call> calls = {
        {"Open", [](const QString& r, const QString& s) { return kindOf(r, [&] { F().Open(s, false); }); },
         "bad file Big.set (errno 0)"},
        {"Open, cached",
         [](const QString& r, const QString& s) {
             F().EnableCache(true);
             const QString kind = kindOf(r, [&] { F().Open(s, true); });
             F().EnableCache(false);
             return kind;
         },
         "bad file Big.set (errno 0)"},
        {"C_Set::Open", [](const QString& r, const QString& s) { return kindOf(r, [&] { SetApi::C_Set::Open(s); }); },
         "bad file Big.set (errno 0)"},
        {"ReadSetGroupVariables",
         [](const QString& r, const QString& s) {
             SetApi::C_DataSetParameter parameters;
             return kindOf(r, [&] { SetApi::C_SetUtilities::ReadSetGroupVariables(s + ".set", parameters); });
         },
         "bad file Big.set (errno 0)"},
        {"SetFileParser",
         [](const QString& r, const QString& s) { return kindOf(r, [&] { SetApi::SetFileParser(s + ".set"); }); },
         "bad file Big.set (errno 0)"},
        {"CreateOrThrow over it",
         [](const QString& r, const QString& s) {
             return kindOf(r, [&] { F().CreateOrThrow(s, SetApi::SET_TYPE_ID_IMAGE, false); });
         },
         "bad file Big.set (errno 0)"},
        {"Create over it",
         [](const QString&, const QString& s) {
             return yesNo(F().Create(s, SetApi::SET_TYPE_ID_IMAGE, false)->IsOpen());
         },
         "false"},
        {"HoldsNoSetParameters",
         [](const QString&, const QString& s) {
             return yesNo(SetApi::C_SetUtilities::HoldsNoSetParameters(s + ".set"));
         },
         "false"},
        {"Exists (there, but not readable as a set)",
         [](const QString&, const QString& s) { return yesNo(F().Exists(s)); }, "true"},
        {"isMultiSet", [](const QString&, const QString& s) { return yesNo(SetApi::isMultiSet(s)); }, "false"},
        {"allVisible", [](const QString&, const QString& s) { return yesNo(F().allVisible({s})); }, "false"},
        {"GetSetsFromPath",
         [](const QString& r, const QString& s) {
             for (const std::shared_ptr<I_Set>& set : SetApi::GetSetsFromPath(r, false))
                 if (set->GetPath() == s)
                     return yesNo(set->IsOpen());
             return QStringLiteral("not listed");
         },
         "false"},
        {"MakeUniqueSetName",
         [](const QString& r, const QString& s) { return SetApi::MakeUniqueSetName(s, false).mid(r.size() + 1); },
         "Big_01"},
        {"Remove", [](const QString&, const QString& s) { return yesNo(F().Remove(s)); }, "false"},
        {"Remove with errorText",
         [](const QString&, const QString& s) {
             QString text;
             return yesNo(F().Remove(s, text));
         },
         "false"},
        {"Rename", [](const QString&, const QString& s) { return yesNo(F().Rename(s, QStringLiteral("Other"))); },
         "false"},
        {"Copy", [](const QString& r, const QString& s) { return yesNo(F().Copy(s, r + "/Copy", true, true)); },
         "false"},
        {"Move", [](const QString& r, const QString& s) { return yesNo(F().Move(s, r + "/Moved", false)); }, "false"},
        {"makeHidden",
         [](const QString&, const QString& s) {
             F().makeHidden(s, QStringLiteral("hidden"));
             return yesNo(QFileInfo::exists(s + ".hidden"));
         },
         "false"},
        {"trash put",
         [](const QString&, const QString& s) {
             SetApi::SetTrashCan trash(TestSupport::makeTempFolder() + QStringLiteral("/trash"), QString(), true,
                                       false);
             return yesNo(trash.put(s));
         },
         "false"},
    };
    for (const Fixture& fixture : fixtures)
    {
        for (const Call& call : calls)
        {
            SCOPED_TRACE(std::string(fixture.name) + " / " + call.name);
            const QString root = TestSupport::makeTempFolder();
            const QString set = root + QStringLiteral("/Big");
            ASSERT_TRUE(QDir().mkpath(set));
            ASSERT_TRUE(writeBytes(set + QStringLiteral("/B00001.im7"), "the set's buffer"));
            ASSERT_TRUE(writeBytes(set + QStringLiteral(".set"), fixture.head));
            if (fixture.size > 0)
            {
                QFile file(set + QStringLiteral(".set"));
                ASSERT_TRUE(file.resize(fixture.size)); // sparse: no disk space taken
            }
            const std::map<QString, qint64> before = entrySizes(root);
            const qint64 read = bytesReadByThisProcess();
            ASSERT_GE(read, 0);
            QString answer;
            ASSERT_NO_THROW(answer = call.run(root, set));
            EXPECT_EQ(answer, QString::fromUtf8(call.answer));
            EXPECT_LT(bytesReadByThisProcess() - read, largestParameterFile);
            EXPECT_EQ(entrySizes(root), before);
            QFile file(set + QStringLiteral(".set"));
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_EQ(file.read(head.size()), head);
        }
    }
}
} // namespace
