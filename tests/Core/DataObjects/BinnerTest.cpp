/*
 * Checks that Binner sums blocks of pixels into single 16-bit pixels, stopping at 65535, and that
 * it carries its factors into frame attributes and a settings file. Pixel results are held against
 * small literal tables and against binnedPlainly, a direct reference run on random images. The
 * attribute tests pass containers through update and through its two steps on their own. The file
 * tests share the rule that a prefix plus "-binning.xml" names the side file: one stores and
 * reloads it, others build faulty documents or an unwritable place and compare the errors. Each
 * test builds its own binners and data, so none depends on another having run.
 */
#include "Core/DataObjects/Binner.h"

#include "Core/Common/Exception.h"
#include "Core/Common/SettingsDocument.h"

#include "FrameSideFileTestSupport.h"

#include <gtest/gtest.h>

#include <QFileInfo>

#include <algorithm>
#include <random>

using namespace DataObjects;
using namespace FrameSteps;

namespace
{
// Block sums written out plainly: exact sums in 64 bits, then limited.
std::vector<std::uint16_t> binnedPlainly(const std::vector<std::uint16_t>& in, int width, int height, int xb, int yb,
                                         int& outWidth, int& outHeight)
{
    // A factor larger than the image is cut to the image, so the single block covers what there
    // is: factor 4 on width 3 sums 3 pixels. Because the output is then one pixel wide, j * nx + k
    // below stays inside the row.
    const int nx = xb > 1 ? std::max(1, std::min(xb, width)) : 1;
    const int ny = yb > 1 ? std::max(1, std::min(yb, height)) : 1;
    // Division truncates, so pixels that do not fill a block are dropped: width 7 with factor 3
    // gives 2 and ignores the last pixel. The lower bound of 1 keeps an output when the factor
    // exceeds the side.
    outWidth = xb > 1 ? std::max(1, width / xb) : width;
    outHeight = yb > 1 ? std::max(1, height / yb) : height;
    // First the rows (each sum limited), then the columns of the limited sums.
    std::vector<std::uint64_t> rows(std::size_t(outWidth) * height);
    for (int y = 0; y < height; ++y)
        for (int j = 0; j < outWidth; ++j)
        {
            std::uint64_t sum = 0;
            for (int k = 0; k < nx; ++k)
                sum += in[std::size_t(y) * width + j * nx + k];
            // Limiting here and again after the columns gives the same as limiting the full block
            // sum once. No value is negative, so a row that reaches 65535 already forces the whole
            // block to the limit.
            rows[std::size_t(y) * outWidth + j] = std::min<std::uint64_t>(sum, 65535);
        }
    std::vector<std::uint16_t> out(std::size_t(outWidth) * outHeight);
    for (int i = 0; i < outHeight; ++i)
        for (int x = 0; x < outWidth; ++x)
        {
            std::uint64_t sum = 0;
            for (int k = 0; k < ny; ++k)
                sum += rows[std::size_t(i * ny + k) * outWidth + x];
            out[std::size_t(i) * outWidth + x] = std::uint16_t(std::min<std::uint64_t>(sum, 65535));
        }
    return out;
}

AttributesContainer attributesOf(std::initializer_list<std::pair<std::string, AttributeValue>> entries)
{
    AttributesContainer attributes;
    for (const auto& [name, value] : entries)
        attributes.setAV(name, value);
    return attributes;
}
} // namespace

TEST(Binner, BlockSums)
{
    // The rows cover a plain block (1 + 2 + 5 + 6 = 14), a remainder that is dropped, factors
    // larger than the side, and sums that stop at 65535, such as 40000 + 40000.
    const struct
    {
        int xb, yb, width, height;
        std::vector<std::uint16_t> in;
        QSize outSize;
        std::vector<std::uint16_t> out;
    } cases[] = {
        {2, 2, 4, 2, {1, 2, 3, 4, 5, 6, 7, 8}, QSize(2, 1), {14, 22}},
        {3, 1, 7, 1, {1, 2, 3, 4, 5, 6, 7}, QSize(2, 1), {6, 15}},
        {4, 1, 3, 1, {1, 2, 3}, QSize(1, 1), {6}},
        {2, 1, 2, 1, {40000, 40000}, QSize(1, 1), {65535}},
        {1, 2, 2, 3, {1, 2, 3, 4, 5, 6}, QSize(2, 1), {4, 6}},
        {1, 5, 1, 3, {1, 2, 3}, QSize(1, 1), {6}},
        {2, 2, 5, 5, std::vector<std::uint16_t>(25, 1), QSize(2, 2), {4, 4, 4, 4}},
        {2, 2, 2, 2, {65535, 65535, 65535, 65535}, QSize(1, 1), {65535}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.xb << " x " << c.yb << " on " << c.width << " x " << c.height);
        const Binner binner(c.xb, c.yb);
        const FrameData result = binner.transformed(frameOf(c.width, c.height, c.in));
        EXPECT_EQ(result.frameSize(), c.outSize);
        // The size overload predicts the output without any pixels, so it has to agree with the
        // frame that the other overload really produces.
        EXPECT_EQ(binner.transformed(QSize(c.width, c.height)), c.outSize);
        EXPECT_EQ(pixelsOf(result), c.out);
    }
    EXPECT_EQ(Binner(2, 3).transformed(QSize(5, 5)), QSize(2, 1));

    FrameData frame = frameOf(2, 1, {5, 6});
    // Taken before the frame is moved away. Finding the same address in the result shows that
    // factors of 1 hand the pixel buffer through without copying it.
    const std::uint16_t* const storage = frame.data();
    const FrameData same = Binner(1, 1).transformed(std::move(frame));
    EXPECT_EQ(same.data(), storage);
    EXPECT_EQ(pixelsOf(same), (std::vector<std::uint16_t>{5, 6}));
}

TEST(Binner, SumsAboveFactor65537DoNotWrap)
{
    // 65538 pixels of 65535 add up to 65538 * 65535, which wraps a 32-bit sum to 65534.
    const int n = 65538;
    const std::vector<std::uint16_t> full(n, 65535);
    const FrameData row = Binner(n, 1).transformed(frameOf(n, 1, full));
    EXPECT_EQ(pixelsOf(row), std::vector<std::uint16_t>{65535});
    const FrameData column = Binner(1, n).transformed(frameOf(1, n, full));
    EXPECT_EQ(pixelsOf(column), std::vector<std::uint16_t>{65535});
}

TEST(Binner, AgreesWithPlainBlockSums)
{
    // The fixed seed gives the same images on each run, so a failure can be repeated. Adding a
    // factor or size in the middle shifts the random values of the cases after it.
    std::mt19937 random(1959);
    // Together with the sizes these include blocks that divide evenly, blocks that leave a
    // remainder, and 9 x 9 on 3 x 2, where both factors exceed the image and one pixel remains.
    const int factors[][2] = {{2, 2}, {4, 4}, {3, 1}, {1, 3}, {2, 5}, {7, 2}, {5, 5}, {9, 9}};
    const QSize sizes[] = {QSize(16, 12), QSize(17, 13), QSize(3, 2), QSize(40, 9)};
    for (const auto& f : factors)
        for (const QSize size : sizes)
        {
            SCOPED_TRACE(testing::Message()
                         << f[0] << " x " << f[1] << " on " << size.width() << " x " << size.height());
            std::vector<std::uint16_t> pixels(std::size_t(size.width()) * size.height());
            // High values make many sums reach the limit, low ones keep others below it.
            const int high = int(random() % 2) == 0 ? 65535 : 9000;
            // The modulus is high + 1, so high itself can occur. With 9000 a 2 x 2 block reaches
            // at most 36000 and is never limited, while a 9 x 9 block usually is.
            for (auto& p : pixels)
                p = std::uint16_t(random() % (high + 1));
            int w = 0, h = 0;
            const std::vector<std::uint16_t> expected =
                binnedPlainly(pixels, size.width(), size.height(), f[0], f[1], w, h);
            const FrameData result = Binner(f[0], f[1]).transformed(frameOf(size.width(), size.height(), pixels));
            EXPECT_EQ(result.frameSize(), QSize(w, h));
            EXPECT_EQ(pixelsOf(result), expected);
        }
}

// Zero and negative factors are refused by the constructor on either axis, so no binner with such
// a factor comes into being. One factor above 1 is enough to make it active.
TEST(Binner, FactorsArePositive)
{
    for (const int bad : {0, -1, -7})
    {
        EXPECT_EQ(messageOf<RTE::InvalidArgumentError>([&] { Binner(bad, 1); }),
                  "Cannot assign new value that is not in accepted range");
        EXPECT_EQ(messageOf<RTE::InvalidArgumentError>([&] { Binner(1, bad); }),
                  "Cannot assign new value that is not in accepted range");
    }
    EXPECT_FALSE(Binner(1, 1).isActive());
    EXPECT_TRUE(Binner(2, 1).isActive());
    EXPECT_TRUE(Binner(1, 2).isActive());

    const Binner binner(3, 4);
    EXPECT_EQ(binner.id(), "binning");
    EXPECT_EQ(binner.label(), "Bin image");
    EXPECT_EQ(binner.category(), FrameTransformer::Binning);
    EXPECT_EQ(binner.minimalZentuVersion(), QVersionNumber(10, 2, 0));
    const auto clone = binner.clone();
    // The cast to a reference throws if the clone has another type, so type and factors are
    // checked together.
    EXPECT_EQ(dynamic_cast<const Binner&>(*clone).xBinning(), 3);
    EXPECT_EQ(dynamic_cast<const Binner&>(*clone).yBinning(), 4);
}

// The size is divided by the factors and the last two entries of "AOIused" are multiplied by them,
// so repeated binning accumulates: 2 x 2 followed by 2 x 1 gives 4 and 2, and 1280 becomes 640,
// then 320.
TEST(Binner, UpdateScalesRealFrameSizeAndAoi)
{
    AttributesContainer attributes = attributesOf({{"RealFrameSize", std::vector<int>{1280, 1024}}});
    Binner(2, 2).update(attributes);
    EXPECT_EQ(attributes.attributeValue("RealFrameSize").value<std::vector<int>>(), (std::vector<int>{640, 512}));
    // The container had no "AOIused", so update created it, counting from 0, 0, 1, 1.
    EXPECT_EQ(attributes.attributeValue("AOIused").value<std::vector<int>>(), (std::vector<int>{0, 0, 2, 2}));
    Binner(2, 1).update(attributes);
    EXPECT_EQ(attributes.attributeValue("RealFrameSize").value<std::vector<int>>(), (std::vector<int>{320, 512}));
    EXPECT_EQ(attributes.attributeValue("AOIused").value<std::vector<int>>(), (std::vector<int>{0, 0, 4, 2}));
    EXPECT_FALSE(attributes.contains("FrameProcessing"));

    const AttributesContainer before(attributes);
    Binner(1, 1).update(attributes);
    EXPECT_EQ(attributes.attributeValue("AOIused"), before.attributeValue("AOIused"));
    EXPECT_EQ(attributes.attributeValue("RealFrameSize"), before.attributeValue("RealFrameSize"));

    // Truncating division without lower limit; no "RealFrameSize" stays without one.
    AttributesContainer narrow = attributesOf({{"RealFrameSize", std::vector<int>{1, 5}}});
    Binner(2, 2).update(narrow);
    // 1 / 2 becomes 0 here, whereas the frame size itself never falls below 1. The two rules
    // differ on purpose of this test, so they cannot share one calculation.
    EXPECT_EQ(narrow.attributeValue("RealFrameSize").value<std::vector<int>>(), (std::vector<int>{0, 2}));
    AttributesContainer none;
    Binner(2, 2).update(none);
    EXPECT_FALSE(none.contains("RealFrameSize"));

    // Factors beyond int are kept whole as doubles instead of wrapping.
    AttributesContainer large = attributesOf({{"AOIused", std::vector<int>{3, 4, 1 << 30, 5}}});
    Binner(4, 2).update(large);
    // 4 * 2^30 is 4294967296, above the int maximum of 2147483647. The whole list changes its
    // type, including entries that would still fit, so a reader of the attribute has to expect
    // both kinds.
    ASSERT_TRUE(large.attributeValue("AOIused").IsList<double>());
    EXPECT_EQ(large.attributeValue("AOIused").value<std::vector<double>>(),
              (std::vector<double>{3, 4, 4294967296.0, 10}));

    // The two steps alone work on an inactive binner as well.
    AttributesContainer alone =
        attributesOf({{"RealFrameSize", std::vector<int>{8, 6}}, {"AOIused", std::vector<int>{1, 2, 3, 4}}});
    const Binner inactive(1, 1);
    // Factors of 1 divide and multiply without effect. The calls that follow show that each step
    // touches only its own attribute: 8 and 6 become 4 and 2 while "AOIused" waits, then its 3 and
    // 4 become 6 and 12.
    inactive.patchRealFrameSize(alone);
    inactive.patchAoiUsed(alone);
    EXPECT_EQ(alone.attributeValue("RealFrameSize").value<std::vector<int>>(), (std::vector<int>{8, 6}));
    Binner(2, 3).patchRealFrameSize(alone);
    EXPECT_EQ(alone.attributeValue("RealFrameSize").value<std::vector<int>>(), (std::vector<int>{4, 2}));
    EXPECT_EQ(alone.attributeValue("AOIused").value<std::vector<int>>(), (std::vector<int>{1, 2, 3, 4}));
    Binner(2, 3).patchAoiUsed(alone);
    EXPECT_EQ(alone.attributeValue("AOIused").value<std::vector<int>>(), (std::vector<int>{1, 2, 6, 12}));
}

// Fixes the file layout that load relies on: class "Binner", version 1 and two int32 children.
// Renaming any of them would break reading files that are already stored.
TEST(Binner, StoreAndLoadTheSideFile)
{
    const QString folder = TestSupport::makeTempFolder();
    const QString prefix = folder + "/cam1";
    Binner(3, 5).store(prefix);
    const QString path = prefix + "-binning.xml";
    const Storage::SettingsDocument document(path, Storage::LoadOnly);
    EXPECT_EQ(document.GetClass(), "Binner");
    EXPECT_EQ(document.GetVersion(), 1u);
    EXPECT_EQ(document.GetChild("xBinning", false, 0)->GetClass(), "int32");
    EXPECT_EQ(document.GetChild("yBinning", false, 0)->GetClass(), "int32");
    EXPECT_EQ(document.GetChildrenNames(), (QStringList{"xBinning", "yBinning"}));

    // Starts from other factors than the stored ones, so 3 and 5 can only have come from the file.
    Binner loaded(1, 1);
    loaded.load(prefix);
    EXPECT_EQ(loaded.xBinning(), 3);
    EXPECT_EQ(loaded.yBinning(), 5);

    // Store refuses to overwrite. Different factors are used for the second attempt, so the reload
    // below would reveal a replaced file.
    EXPECT_EQ(messageOf<RTE::LogicError>([&] { Binner(2, 2).store(prefix); }),
              "File for binning already exists: " + path);
    Binner again(1, 1);
    again.load(prefix);
    EXPECT_EQ(again.xBinning(), 3) << "the existing file was not replaced";
}

TEST(Binner, LoadChecksInOrder)
{
    const QString folder = TestSupport::makeTempFolder();
    int serial = 0;
    // Each call takes a new serial number and so a new file. A factor passed as nullopt is left
    // out of the document, which is distinct from a factor that is present but invalid.
    const auto writeDocument = [&](const QString& className, std::optional<int> x, std::optional<int> y) {
        const QString prefix = folder + QStringLiteral("/file%1").arg(++serial);
        Storage::SettingsDocument document(prefix + "-binning.xml", Storage::NoSync);
        document.SetClass(className);
        document.SetVersion(1);
        if (x)
            document.Set("xBinning", *x);
        if (y)
            document.Set("yBinning", *y);
        EXPECT_TRUE(document.Save());
        return prefix;
    };
    // Where several things are wrong, the expected message shows which is reported first: the
    // class before the factors, and X before Y. The value -1 has a message of its own, apart from
    // 0 and other negative values.
    const struct
    {
        QString prefix;
        QString message;
    } cases[] = {
        {folder + "/none", "No configuration file for binning found: " + folder + "/none-binning.xml"},
        {writeDocument("AddOffset", 2, 2), "Binning configuration file has wrong class name."},
        {writeDocument("Binner", std::nullopt, 2), "No binning factor for X direction found in configuration file."},
        {writeDocument("Binner", 2, std::nullopt), "No binning factor for Y direction found in configuration file."},
        {writeDocument("Binner", std::nullopt, std::nullopt),
         "No binning factor for X direction found in configuration file."},
        {writeDocument("Binner", -1, -1), "Found invalid factor for binning in X direction"},
        {writeDocument("Binner", 0, 2), "Invalid binning factor for X direction: 0"},
        {writeDocument("Binner", -9, 2), "Invalid binning factor for X direction: -9"},
        {writeDocument("Binner", 2, -1), "Found invalid factor for binning in Y direction"},
        {writeDocument("Binner", 2, 0), "Invalid binning factor for Y direction: 0"},
    };
    for (const auto& c : cases)
    {
        Binner binner(6, 7);
        EXPECT_EQ(messageOf<RTE::LogicError>([&] { binner.load(c.prefix); }), c.message);
        // Holds even when X is valid and only Y is faulty, so load must not assign X until Y has
        // been accepted as well.
        EXPECT_EQ(binner.xBinning(), 6) << "a failed load keeps the factors";
        EXPECT_EQ(binner.yBinning(), 7);
    }
}

TEST(Binner, FailedStoreIsReportedAndLeavesNoFile)
{
    const QString prefix = prefixBelowAFile();
    // Stops the test at an empty prefix; otherwise store would aim at "-binning.xml" in the
    // working directory.
    ASSERT_FALSE(prefix.isEmpty());
    // A failed write has its own exception type, unlike the LogicError for a file that already
    // exists, and must not leave a partial file that would block the next store.
    EXPECT_THROW(Binner(2, 2).store(prefix), RTE::FileWriteError);
    EXPECT_FALSE(QFileInfo::exists(prefix + "-binning.xml"));
}
