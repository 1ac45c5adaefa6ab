// A multi set whose middle sub set is there but does not open (its parameter file damaged,
// no parameter file at all, or of a type this library does not read) is no multi set with a
// missing sub set: the items before it are read as they are, every index from there on is
// refused with an error that names the sub set, never answered with another sub set's item;
// a conversion refuses before it makes anything. A sub set that is missing altogether is
// skipped, as a multi set has always done.
//
// A removal of items from a multi set one of whose sub sets can be read but not changed (a
// read-only folder) is refused before any sub set changes, with the system's error number
// and the sub set's name. Root may write anywhere, so as root the removal runs as the
// unprivileged account in a child process.

#include "FolderTree.h"
#include "NumberedLoop.h"
#include "StoredMultiSetSupport.h"

#include "Core/Sets/C_Set.h"
#include "Core/Sets/C_SetFactory.h"
#include "Core/Sets/MultiSet.h"
#include "Core/Sets/MultiSetConversion.h"

#include "Core/Buffer/Buffer.h"
#include "Core/Buffer/FrameImage.h"
#include "Core/Common/Exception.h"
#include "Core/Common/SystemFileError.h"
#include "Core/DataObjects/Image.h"

#include "support/TestSupport.h"
#include "support/Unprivileged.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStringList>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace
{
using SetApi::C_SetFactory;
using SetApi::I_Set;
using SetApi::MultiSet;

constexpr auto image = I_Set::SET_TYPE_IMAGE;

using NumberedLoop::firstPixel;

//! Makes the multi set Loop in root with the sub sets S0, S1, ... of the sizes (no stored
//! counts).
void makeLoop(const QString& root, const std::vector<unsigned int>& sizesOfSubSets = NumberedLoop::sizes)
{
    NumberedLoop::make(root + "/Loop", QStringLiteral("Loop"), sizesOfSubSets);
}

std::shared_ptr<MultiSet> openLoop(const QString& root)
{
    return std::dynamic_pointer_cast<MultiSet>(C_SetFactory::Instance().Open(root + "/Loop", false));
}

//! What happened to the middle sub set S1.
struct Damage
{
    const char* name;
    std::function<void(const QString& subSet)> apply;
    //! Whether S1 counts as missing (skipped) rather than there and not opening.
    bool missing;
};

const std::vector<Damage>& damages()
{
    static const std::vector<Damage> all = {
        {"a folder in the parameter file's place",
         [](const QString& s) {
             ASSERT_TRUE(QFile::remove(s + ".set"));
             ASSERT_TRUE(QDir().mkpath(s + ".set"));
         },
         false},
        {"a parameter file of binary garbage",
         [](const QString& s) { MultiSetTests::writeFile(s + ".set", QByteArray("\x01\x02garbage\xff\x00 x", 14)); },
         false},
        {"a parameter file of a set type no one registered",
         [](const QString& s) {
             MultiSetTests::writeFile(s + ".set", "#GROUP Sets\nSetIdentifier = \"NoSuchSetType\";\nSetType = 1;\n");
         },
         false},
        {"a set that stays unopened although its folder holds buffers",
         [](const QString& s) {
             MultiSetTests::writeFile(s + ".set", "#GROUP Sets\nSetLoadCallback = \"host only\";\n");
         },
         false},
        {"the parameter file gone, the folder with its buffers kept",
         [](const QString& s) { ASSERT_TRUE(QFile::remove(s + ".set")); }, true},
        {"the whole sub set gone",
         [](const QString& s) {
             ASSERT_TRUE(QFile::remove(s + ".set"));
             ASSERT_TRUE(QDir(s).removeRecursively());
         },
         true},
    };
    return all;
}

//! A fresh folder with the multi set Loop whose middle sub set S1 met the damage: the folder.
QString damagedLoop(const Damage& damage)
{
    const QString root = TestSupport::makeTempFolder();
    makeLoop(root);
    damage.apply(root + "/Loop/S1");
    return root;
}

//! One read of the multi set as the caller sees it: its value, "E" for an error of the
//! library's file errors that names S1, else what was thrown.
QString outcome(const QString& subSet, const std::function<QString()>& read)
{
    try
    {
        return read();
    }
    catch (const RTE::FileError& error)
    {
        return error.message().contains(subSet) || error.fileName() == subSet
                   ? QStringLiteral("E")
                   : QStringLiteral("unnamed: ") + error.message();
    }
    catch (const std::exception& error)
    {
        return QStringLiteral("other error: ") + QString::fromLocal8Bit(error.what());
    }
}

TEST(MultiSetDamagedSubSet, ReadsBeforeItAreWholeAndFromItOnAreRefusedNamingIt)
{
    for (const Damage& damage : damages())
    {
        SCOPED_TRACE(damage.name);
        const QString root = damagedLoop(damage);
        const QString subSet = root + "/Loop/S1";
        const std::shared_ptr<MultiSet> loop = openLoop(root);
        ASSERT_TRUE(loop && loop->IsOpen());

        // Per index 0 ... 7 (one past the last item): the first pixel of the item.
        QStringList expected;
        QStringList loaded;
        QStringList planes;
        QStringList described;
        for (unsigned int index = 0; index <= 7; ++index)
        {
            QString want;
            if (damage.missing)
            {
                // S1 is skipped: S0's items, then S2's, then nothing.
                const int values[] = {0, 1, 200, 201};
                want = index < 4 ? QString::number(values[index]) : QStringLiteral("none");
            }
            else
            {
                want = index < 2 ? QString::number(index) : QStringLiteral("E");
            }
            expected << want;
            loaded << outcome(subSet, [&] {
                try
                {
                    return QString::number(firstPixel(loop->LoadBuffer(index).get()));
                }
                catch (const RTE::VerificationFailed&)
                {
                    return QStringLiteral("none");
                }
            });
            planes << outcome(subSet, [&] {
                try
                {
                    return loop->loadPlane(index, 0, 0) ? QString::number(firstPixel(loop->LoadBuffer(index).get()))
                                                        : QStringLiteral("none");
                }
                catch (const RTE::VerificationFailed&)
                {
                    return QStringLiteral("none");
                }
            });
            described << outcome(subSet, [&] {
                try
                {
                    loop->GetBufferStructureInformation(index);
                    return want == QStringLiteral("E") ? QStringLiteral("described") : want;
                }
                catch (const RTE::VerificationFailed&)
                {
                    return QStringLiteral("none");
                }
            });
        }
        EXPECT_EQ(loaded.join(','), expected.join(','));
        EXPECT_EQ(planes.join(','), expected.join(','));
        EXPECT_EQ(described.join(','), expected.join(','));
        // The total leaves the sub set out and is never stored for later readers.
        EXPECT_EQ(loop->getSize(), 4u);
        EXPECT_EQ(openLoop(root)->getSize(), 4u);
        if (!damage.missing)
        {
            EXPECT_FALSE(MultiSetTests::readFile(root + "/Loop/RecLoopData.xml").contains("TotalElementCount"));
        }
        // The sub set by its position: an error naming it, or the null set of a missing one.
        EXPECT_EQ(outcome(subSet, [&] { return loop->GetSubSetAt(1)->IsOpen() ? "open" : QStringLiteral("null"); }),
                  damage.missing ? QStringLiteral("null") : QStringLiteral("E"));
        EXPECT_EQ(outcome(subSet, [&] { return loop->getSubSetAt(1ul)->IsOpen() ? "open" : QStringLiteral("null"); }),
                  damage.missing ? QStringLiteral("null") : QStringLiteral("E"));
    }
}

TEST(MultiSetDamagedSubSet, ConversionAndScanInfoRefuseBeforeMakingAnything)
{
    for (const Damage& damage : damages())
    {
        if (damage.missing)
            continue;
        SCOPED_TRACE(damage.name);
        const QString root = damagedLoop(damage);
        const QString subSet = root + "/Loop/S1";
        const SetTest::Tree before = SetTest::folderTree(root);
        const std::shared_ptr<MultiSet> loop = openLoop(root);
        ASSERT_TRUE(loop && loop->IsOpen());
        EXPECT_EQ(outcome(subSet,
                          [&] {
                              SetApi::ConvertMultiSetToSingleSets(*loop, root + "/Loop", root + "/Single", QString(),
                                                                  image);
                              return QStringLiteral("converted");
                          }),
                  QStringLiteral("E"));
        EXPECT_EQ(outcome(subSet,
                          [&] {
                              loop->removeItemRange(0, 0);
                              return QStringLiteral("removed");
                          }),
                  QStringLiteral("E"));
        EXPECT_TREE(before, SetTest::folderTree(root));
    }
}

// ---------------------------------------------------------------------------------------
// A sub set that can be read but not changed.

TEST(MultiSetDamagedSubSet, RemovalOfItemsIsRefusedBeforeAnySubSetChangesWhenOneCannotBeWritten)
{
    struct Row
    {
        const char* name;
        int readOnly; //!< the sub set whose folder is read-only, -1 for none
        unsigned int first;
        unsigned int last;
    };
    const Row rows[] = {
        {"the last sub set read-only", 2, 0, 0},
        {"the middle sub set read-only", 1, 1, 1},
        {"the first sub set read-only", 0, 0, 1},
        {"every sub set writable", -1, 0, 0},
    };
    const bool asRoot = TestSupport::runsAsRoot();
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        std::optional<TestSupport::UnprivilegedFolder> unprivileged;
        if (asRoot)
            unprivileged.emplace();
        const QString root = asRoot ? unprivileged->path() : TestSupport::makeTempFolder();
        makeLoop(root);
        if (asRoot)
            unprivileged->handOver();
        const QString subSet = root + QStringLiteral("/Loop/S%1").arg(std::max(row.readOnly, 0));
        if (row.readOnly >= 0)
        {
            ASSERT_EQ(::chmod(QFile::encodeName(subSet).constData(), 0555), 0);
        }
        const SetTest::Tree before = SetTest::folderTree(root);
        const auto remove = [&]() -> QByteArray {
            try
            {
                openLoop(root)->removeItemRange(row.first, row.last);
                return "removed";
            }
            catch (const RTE::SystemFileWriteError& error)
            {
                return QStringLiteral("refused %1 %2 %3")
                    .arg(error.systemError())
                    .arg(error.fileName() == subSet)
                    .arg(error.message().contains(subSet))
                    .toUtf8();
            }
            catch (const std::exception& error)
            {
                return QByteArray("other: ") + error.what();
            }
        };
        const QByteArray answer = asRoot ? TestSupport::runUnprivileged(remove) : remove();
        ::chmod(QFile::encodeName(subSet).constData(), 0755);
        if (row.readOnly >= 0)
        {
            EXPECT_EQ(answer, QStringLiteral("refused %1 1 1").arg(EACCES).toUtf8());
            EXPECT_TREE(before, SetTest::folderTree(root));
        }
        else
        {
            EXPECT_EQ(answer, QByteArray("removed"));
            // Every sub set lost its first item.
            const std::shared_ptr<MultiSet> loop = openLoop(root);
            QStringList items;
            for (unsigned int index = 0; index < loop->getSize(); ++index)
                items << QString::number(firstPixel(loop->LoadBuffer(index).get()));
            EXPECT_EQ(items.join(','), QStringLiteral("1,101,102,201"));
        }
    }
}

// ---------------------------------------------------------------------------------------
// A sub set that does not hold the whole range (shorter than the others) refuses the
// removal before any sub set changes, as does a range that ends before it starts.

TEST(MultiSetDamagedSubSet, RemovalOfItemsIsRefusedBeforeAnySubSetChangesWhenOneIsShorterThanTheRange)
{
    struct Row
    {
        std::vector<unsigned int> sizes;
        unsigned int first;
        unsigned int last;
        //! The sub set named in the refusal; -1 when the removal goes ahead, -2 when the
        //! range itself is refused.
        int refusedBy;
        //! A sub set whose parameter file is removed after the multi set is made (missing);
        //! -1 for none.
        int missing = -1;
    };
    const Row rows[] = {
        {{3, 3, 3}, 0, 2, -1},
        {{2, 3, 2}, 1, 1, -1},
        {{3, 3, 3}, 1, 2, -1},
        {{3, 2, 3}, 0, 2, 1},
        {{3, 3, 2}, 2, 2, 2},
        {{1, 3, 3}, 1, 1, 0},
        {{3, 3, 3}, 2, 3, 0},
        {{3, 0, 3}, 0, 1, 1},
        {{4, 4, 4, 1}, 1, 3, 3},
        {{3, 3, 3}, 2, 1, -2},
        // An empty sub set holds not even item 0; a missing one holds no item at all.
        {{3, 0, 3}, 0, 0, 1},
        {{2, 2, 2}, 0, 0, 1, 1},
        {{2, 2, 2}, 0, 0, 2, 2},
    };
    for (const Row& row : rows)
    {
        QStringList sizeTexts;
        for (const unsigned int size : row.sizes)
            sizeTexts << QString::number(size);
        SCOPED_TRACE(QStringLiteral("sizes %1, items %2 to %3, missing %4")
                         .arg(sizeTexts.join(','))
                         .arg(row.first)
                         .arg(row.last)
                         .arg(row.missing)
                         .toStdString());
        const QString root = TestSupport::makeTempFolder();
        makeLoop(root, row.sizes);
        if (row.missing >= 0)
        {
            ASSERT_TRUE(QFile::remove(root + QStringLiteral("/Loop/S%1.set").arg(row.missing)));
        }
        const SetTest::Tree before = SetTest::folderTree(root);
        const QString refused =
            row.refusedBy >= 0 ? root + QStringLiteral("/Loop/S%1").arg(row.refusedBy) : root + QStringLiteral("/Loop");
        QString answer;
        try
        {
            openLoop(root)->removeItemRange(row.first, row.last);
            answer = QStringLiteral("removed");
        }
        catch (const RTE::VerificationFailed& error)
        {
            answer = error.message().contains(QLatin1Char('\'') + refused + QLatin1Char('\''))
                         ? QStringLiteral("refused")
                         : QStringLiteral("unnamed: ") + error.message();
        }
        catch (const std::exception& error)
        {
            answer = QStringLiteral("other: ") + QString::fromLocal8Bit(error.what());
        }
        if (row.refusedBy != -1)
        {
            EXPECT_EQ(answer, QStringLiteral("refused"));
            EXPECT_TREE(before, SetTest::folderTree(root));
            continue;
        }
        EXPECT_EQ(answer, QStringLiteral("removed"));
        // Every sub set lost the same items; the others are read in order.
        QStringList expected;
        for (unsigned int k = 0; k < row.sizes.size(); ++k)
            for (unsigned int j = 0; j < row.sizes[k]; ++j)
                if (j < row.first || j > row.last)
                    expected << QString::number(100 * k + j);
        const std::shared_ptr<MultiSet> loop = openLoop(root);
        QStringList items;
        for (unsigned int index = 0; index < loop->getSize(); ++index)
            items << QString::number(firstPixel(loop->LoadBuffer(index).get()));
        EXPECT_EQ(items.join(','), expected.join(','));
    }
}
} // namespace
