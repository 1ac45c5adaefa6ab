// The corrections against a reference image (dark, background, white, sCMOS dark): the
// pixel rules, the size checks, the recorded processing bits and the one-frame IM7 side
// files they keep their references in.

#include "Core/DataObjects/FrameDataIo.h"
#include "Core/DataObjects/ReferenceImageCorrections.h"
#include "Core/DataObjects/ScmosBlinkerCorrection.h"
#include "Core/DataObjects/ScmosDarkImageSubtraction.h"

#include "Core/Common/Exception.h"
#include "Core/DataObjects/AttributesContainer.h"
#include "Core/DataObjects/DataObjectsToFilesystem.h"
#include "Core/DataObjects/FrameTransformerChain.h"
#include "Core/DataObjects/Image.h"
#include "Core/DataObjects/ImageBuffer.h"
#include "Core/DataObjects/ImageVolume.h"

#include "FrameCorrectionTestSupport.h"
#include "support/FileSizeLimit.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

using namespace DataObjects;
using namespace FrameCorrectionTests;

namespace
{
using Words = std::vector<std::uint16_t>;

// The corrections take their reference as a shared pointer, which lets clones use the same pixels.
std::shared_ptr<FrameData> wordReference(const QSize& size, const Words& pixels)
{
    return std::make_shared<FrameData>(frameOf(size, pixels));
}

std::shared_ptr<FloatFrame> floatReference(const QSize& size, const std::vector<float>& pixels)
{
    return std::make_shared<FloatFrame>(floatFrameOf(size, pixels));
}

std::shared_ptr<FrameData> randomWordReference(const QSize& size, unsigned int seed, unsigned int maxValue)
{
    return std::make_shared<FrameData>(randomFrame(size, seed, maxValue));
}

// Divisors between 0.25 and 4 make pixels both brighter and darker; at 0.25 a pixel above 16383
// passes 65535 and is limited. The same seed gives the same image again within a run.
std::shared_ptr<FloatFrame> randomWhite(const QSize& size, unsigned int seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> value(0.25f, 4.0f);
    auto white = std::make_shared<FloatFrame>(size);
    for (float& w : *white)
        w = value(random);
    white->data()[0] = 0.0f; // a pixel left as it is
    return white;
}

//! One transformer of each class with a reference of the size.
struct Kind
{
    // Shown in failure messages, and also the key by which mismatch() chooses the expected text,
    // so the two have to be changed together.
    const char* name;
    // The key under which fromRegistry() finds the prototype of the class.
    const char* id;
    // Appended to the prefix given to store() and load() to form the name of the side file.
    const char* suffix;
    // Builds a transformer whose reference has the given size; different seeds give different
    // pixels.
    std::function<std::unique_ptr<FrameTransformer>(const QSize&, unsigned int seed)> make;
};

// Built at the first call and shared by the tests after that. StoreNeverOverwrites pairs its
// messages with these entries by index, so the order matters.
const std::vector<Kind>& kinds()
{
    static const std::vector<Kind> all = {
        {"dark", "dark-image-subtraction", "-dark.im7",
         [](const QSize& s, unsigned int seed) {
             return std::make_unique<DarkImageSubtraction>(randomWordReference(s, seed, 4000));
         }},
        {"background", "background-subtraction", "-bgnd.im7",
         [](const QSize& s, unsigned int seed) {
             return std::make_unique<BackgroundSubtraction>(randomWordReference(s, seed, 4000));
         }},
        {"white", "white-image-correction", "-white.im7",
         [](const QSize& s, unsigned int seed) {
             return std::make_unique<WhiteImageCorrection>(randomWhite(s, seed));
         }},
        {"sCMOS dark", "intensity-correction-1", "-scmos-1.im7",
         [](const QSize& s, unsigned int seed) {
             // The constructor refuses pixel counts that are not a multiple of 4. Sizes used with
             // kinds() have to respect that for all entries, as 13 x 8 = 104 does.
             return std::make_unique<ScmosDarkImageSubtraction>(randomWordReference(s, seed, 4000));
         }},
    };
    return all;
}

//! The size-mismatch message of each class for a dark/reference of `reference` and a frame
//! of `frame`.
std::string mismatch(const std::string& kind, const QSize& reference, const QSize& frame)
{
    // The first three classes name no sizes in their message, so the two size arguments matter for
    // the sCMOS dark image alone.
    if (kind == "dark")
        return "LogicError: Size of camera image and dark image do not match";
    if (kind == "background")
        return "LogicError: Size of camera image and background image do not match";
    if (kind == "white")
        return "LogicError: Size of camera image and white image do not match";
    // Widened to 64 bits before the multiplication, so that the product can't overflow int.
    const auto count = [](const QSize& s) { return std::to_string(std::int64_t(s.width()) * s.height()); };
    const auto shape = [](const QSize& s) { return std::to_string(s.width()) + " x " + std::to_string(s.height()); };
    // Equal counts would read as "expected 12, got 12", so the message then gives the shapes. A 4
    // x 3 reference reports "expected 12, got 16" for a 4 x 4 frame, but "expected 4 x 3, got 3 x
    // 4" for a transposed one.
    const bool sameCount = count(reference) == count(frame);
    return "LogicError: Lumetra sCMOS correction 1: Image area mismatch: expected " +
           (sameCount ? shape(reference) : count(reference)) + ", got " + (sameCount ? shape(frame) : count(frame));
}

// The deduced return type has to be the same in all branches, which is why the white correction
// with its float reference is left out; callers must handle it first. Any other class ends in
// std::bad_cast at the last cast.
const auto& reference(const FrameTransformer& t)
{
    if (const auto* dark = dynamic_cast<const DarkImageSubtraction*>(&t))
        return dark->reference();
    if (const auto* background = dynamic_cast<const BackgroundSubtraction*>(&t))
        return background->reference();
    return dynamic_cast<const ScmosDarkImageSubtraction&>(t).reference();
}

//! Size and pixels of the reference of any of the four classes, as text.
std::string describeReference(const FrameTransformer& t)
{
    std::string text;
    // Generic because the references come in two pixel types. std::to_string writes floats with
    // six decimals, so the text is a comparison to that precision, not bit by bit.
    const auto add = [&](const auto& frame) {
        text = std::to_string(frame.frameSize().width()) + " x " + std::to_string(frame.frameSize().height()) + ":";
        for (const auto value : pixelsOf(frame))
            text += " " + std::to_string(value);
    };
    // The white correction has to be tried first: reference() would throw std::bad_cast for it.
    if (const auto* white = dynamic_cast<const WhiteImageCorrection*>(&t))
        add(white->reference());
    else
        add(reference(t));
    return text;
}

// Tells whether two transformers use the very same frame object, where describeReference()
// compares contents. It returns a void pointer because the frames differ in type. The address is
// good for comparing as long as some transformer still holds the frame.
const void* referenceAddress(const FrameTransformer& t)
{
    if (const auto* white = dynamic_cast<const WhiteImageCorrection*>(&t))
        return &white->reference();
    return &reference(t);
}
} // namespace

TEST(ReferenceImageCorrections, ConstantsAndRecordedProcessing)
{
    struct Case
    {
        std::unique_ptr<FrameTransformer> t;
        const char* id;
        const char* label;
        FrameTransformer::Category category;
        const char* before; // "FrameProcessing" before update
        const char* after;
    };
    // Filled with push_back because the unique_ptr member can't be copied out of an initializer
    // list. The order counts: the loop further down takes the first three as those that need the
    // attribute, and index 3 as the sCMOS correction.
    std::vector<Case> cases;
    // Dark sets bit 3: 0 becomes 8.
    cases.push_back({std::make_unique<DarkImageSubtraction>(), "dark-image-subtraction", "Dark image subtraction",
                     FrameTransformer::DarkImage, "0", "8"});
    // Background sets bit 0 and has to keep the 8 already there, giving 9.
    cases.push_back({std::make_unique<BackgroundSubtraction>(), "background-subtraction", "Background subtraction",
                     FrameTransformer::Background, "8", "9"});
    // White sets bit 4: 9 + 16 = 25.
    cases.push_back({std::make_unique<WhiteImageCorrection>(), "white-image-correction", "White image subtraction",
                     FrameTransformer::WhiteImage, "9", "25"});
    // The 5 has to come back unchanged, since this correction has no bit of its own.
    cases.push_back({std::make_unique<ScmosDarkImageSubtraction>(), "intensity-correction-1", "Intensity correction 1",
                     FrameTransformer::IntensityCorrection1, "5", "5"});
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.t->id(), QString::fromLatin1(c.id));
        EXPECT_EQ(c.t->label(), QString::fromLatin1(c.label)) << c.id;
        EXPECT_EQ(c.t->category(), c.category) << c.id;
        EXPECT_EQ(c.t->minimalZentuVersion(), QVersionNumber(10, 2, 0)) << c.id;
        EXPECT_EQ(c.t->transformed(QSize(640, 480)), QSize(640, 480)) << c.id;
        EXPECT_TRUE(frameTransformers().exists(QString::fromLatin1(c.id))) << c.id;

        AttributesContainer attributes;
        attributes.setAV("FrameProcessing", AttributeValue(std::string(c.before)));
        c.t->update(attributes);
        EXPECT_EQ(attributes.attributeValue("FrameProcessing").toStdString(), c.after) << c.id;
    }

    // The subtractions need the attribute; the sCMOS correction records nothing.
    for (std::size_t i = 0; i < 3; ++i)
    {
        AttributesContainer empty;
        EXPECT_EQ(thrown([&] { cases[i].t->update(empty); }), "LogicError: Attribute FrameProcessing does not exist")
            << cases[i].id;
    }
    AttributesContainer untouched;
    untouched.setAV("Other", AttributeValue(std::string("x")));
    cases[3].t->update(untouched);
    // Still one attribute: the update did not create FrameProcessing on the way.
    EXPECT_EQ(untouched.toStdVector().size(), 1u);
}

TEST(ReferenceImageCorrections, SubtractionsNeverWrap)
{
    struct Case
    {
        std::uint16_t pixel, reference, expected;
    };
    // A difference below zero becomes 0. In plain 16-bit arithmetic 99 - 100 would wrap to 65535
    // and turn a dark pixel into the brightest one.
    const std::vector<Case> cases = {{1000, 100, 900},  {100, 100, 0},     {99, 100, 0}, {0, 65535, 0},
                                     {65535, 0, 65535}, {65535, 1, 65534}, {1, 0, 1},    {40000, 39999, 1}};
    Words pixels, references, expected;
    for (const Case& c : cases)
    {
        pixels.push_back(c.pixel);
        references.push_back(c.reference);
        expected.push_back(c.expected);
    }
    // Two rows, so the number of cases has to stay even; with an odd number the division would
    // drop one and the size would no longer fit the pixel list.
    const QSize size(int(cases.size()) / 2, 2);
    const DarkImageSubtraction dark(wordReference(size, references));
    const BackgroundSubtraction background(wordReference(size, references));
    for (const FrameTransformer* t :
         {static_cast<const FrameTransformer*>(&dark), static_cast<const FrameTransformer*>(&background)})
    {
        FrameData frame = frameOf(size, pixels);
        // Taken before the move, to compare it with the buffer of the result: the correction has
        // to work in the caller's memory and not allocate a second frame.
        const std::uint16_t* storage = frame.data();
        const FrameData out = t->transformed(std::move(frame));
        EXPECT_EQ(out.data(), storage) << t->id().toStdString() << ": in place";
        EXPECT_EQ(out.frameSize(), size);
        EXPECT_EQ(pixelsOf(out), expected) << t->id().toStdString();
    }
}

TEST(ReferenceImageCorrections, WhiteDivisionLimitsTruncatesAndSkips)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        std::uint16_t pixel;
        float white;
        std::uint16_t expected;
        const char* why;
    };
    // The rules behind the rows: a white value of zero or below leaves the pixel alone; otherwise
    // the quotient is cut to an integer and limited to 65535. So 1001 / 2 = 500.5 gives 500, and
    // 40000 / 0.5 = 80000 gives 65535. NaN counts as too large even for a zero pixel, while an
    // infinite white gives 0.
    const std::vector<Case> cases = {
        {1001, 2.0f, 500, "500.5 truncated"},
        {40000, 0.5f, 65535, "80000 limited"},
        {7, 0.0f, 7, "zero white leaves the pixel"},
        {7, -0.0f, 7, "negative zero leaves the pixel"},
        {7, -1.0f, 7, "negative white leaves the pixel"},
        {7, -inf, 7, "negative infinity leaves the pixel"},
        {7, 1e-30f, 65535, "tiny white on a non-zero pixel"},
        {0, 1e-30f, 0, "tiny white on zero"},
        {1, 1e-45f, 65535, "denormal white, infinite quotient"},
        {7, nan, 65535, "not a number"},
        {0, nan, 65535, "not a number on zero"},
        {7, -nan, 65535, "not a number with the sign set"},
        {65535, inf, 0, "infinite white"},
        {65535, 1.0f, 65535, "65535 stays"},
        {10, 3.0f, 3, "3.33 truncated"},
        {65535, 0.99999994f, 65535, "just above 65535 limited"},
        {3, 1.5f, 2, "exact"},
        {0, 2.0f, 0, "zero stays"},
    };
    Words pixels, expected;
    std::vector<float> whites;
    for (const Case& c : cases)
    {
        pixels.push_back(c.pixel);
        whites.push_back(c.white);
        expected.push_back(c.expected);
    }
    // A single row, so that any number of cases fits.
    const QSize size(int(cases.size()), 1);
    const WhiteImageCorrection white(floatReference(size, whites));
    FrameData frame = frameOf(size, pixels);
    const std::uint16_t* storage = frame.data();
    const FrameData out = white.transformed(std::move(frame));
    EXPECT_EQ(out.data(), storage) << "in place";
    const Words got = pixelsOf(out);
    // Compared one by one instead of as whole vectors, so that a failure names the pixel, the
    // white value and the rule it belongs to.
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(got[i], expected[i]) << cases[i].pixel << " / " << cases[i].white << ": " << cases[i].why;
}

TEST(ReferenceImageCorrections, ScmosDarkAddsThePedestalAndLimits)
{
    struct Case
    {
        std::uint16_t pixel, dark, expected;
    };
    // The result is pixel - dark + 300, limited to 0..65535 at the end and not in between: 0 - 299
    // + 300 has to give 1, whereas cutting the difference to 0 first would give 300. At the lower
    // end 0 - 400 + 300 = -100 becomes 0, and at the upper end 65235 + 300 just reaches 65535.
    const std::vector<Case> cases = {{1000, 100, 1200}, {100, 100, 300},   {0, 400, 0},         {65535, 0, 65535},
                                     {65235, 0, 65535}, {65234, 0, 65534}, {0, 300, 0},         {1, 300, 1},
                                     {0, 299, 1},       {0, 65535, 0},     {65535, 65535, 300}, {5, 5, 300}};
    Words pixels, darks, expected;
    for (const Case& c : cases)
    {
        pixels.push_back(c.pixel);
        darks.push_back(c.dark);
        expected.push_back(c.expected);
    }
    // Four columns, so the number of cases has to stay a multiple of 4. That also meets the
    // constructor's own rule for the pixel count.
    const QSize size(4, int(cases.size()) / 4);
    const ScmosDarkImageSubtraction correction(wordReference(size, darks));
    FrameData frame = frameOf(size, pixels);
    const std::uint16_t* storage = frame.data();
    const FrameData out = correction.transformed(std::move(frame));
    EXPECT_EQ(out.data(), storage) << "in place";
    EXPECT_EQ(pixelsOf(out), expected);

    // The registry prototype: 16 x 1 zeros, so 300 is added to every pixel.
    auto prototype = fromRegistry(QStringLiteral("intensity-correction-1"));
    // A ramp from 65230 to 65245 that crosses the limit: index 5 reaches exactly 65535 and the
    // ones after it are cut to it.
    Words sixteen(16);
    for (std::size_t i = 0; i < 16; ++i)
        sixteen[i] = std::uint16_t(65230 + i);
    Words plus300;
    // p + 300 is computed as int, so the sum can't wrap before std::min limits it.
    for (const std::uint16_t p : sixteen)
        plus300.push_back(std::uint16_t(std::min(65535, p + 300)));
    EXPECT_EQ(pixelsOf(prototype->transformed(frameOf(QSize(16, 1), sixteen))), plus300);
}

TEST(ReferenceImageCorrections, FramesOfAnotherShapeAreRefusedUntouched)
{
    struct Case
    {
        QSize reference, frame;
    };
    // The rows with equal counts matter most: a check that compared 12 pixels with 12 would let
    // the transposed frame through and pair pixels with the wrong reference values.
    const std::vector<Case> cases = {
        {{4, 3}, {4, 4}}, // one row more
        {{4, 3}, {4, 2}}, // one row less
        {{4, 3}, {3, 4}}, // transposed: same count
        {{8, 2}, {4, 4}}, // same count, another shape
        {{4, 3}, {0, 0}}, // empty
    };
    for (const Kind& kind : kinds())
        for (const Case& c : cases)
        {
            const auto t = kind.make(c.reference, 3);
            FrameData frame = randomFrame(c.frame, 4);
            // Copied now because the frame is handed over by std::move below.
            const Words before = pixelsOf(frame);
            EXPECT_EQ(thrown([&] { t->transformed(std::move(frame)); }), mismatch(kind.name, c.reference, c.frame))
                << kind.name << " " << c.reference.width() << "x" << c.reference.height() << " on " << c.frame.width()
                << "x" << c.frame.height();
            // Reading the frame after std::move is intended. The cast alone moves nothing, so the
            // pixels are still here if the size check throws before the frame is taken over or
            // written to.
            EXPECT_EQ(pixelsOf(frame), before) << kind.name;
        }
}

TEST(ReferenceImageCorrections, RegistryPrototypesAndConstructorRefusals)
{
    // The prototypes of the subtractions and the white correction hold a 1 x 1 reference
    // of 0: one pixel passes (the white 0 leaves it), anything larger is refused.
    for (const char* id : {"dark-image-subtraction", "background-subtraction", "white-image-correction"})
    {
        auto prototype = fromRegistry(QString::fromLatin1(id));
        // Subtracting 0 and skipping a white of 0 both leave 1234 as it is.
        EXPECT_EQ(pixelsOf(prototype->transformed(frameOf(QSize(1, 1), {1234}))), Words{1234}) << id;
        EXPECT_NE(thrown([&] { prototype->transformed(randomFrame(QSize(2, 1), 1)); }), "") << id;
    }
    // Both have 16 pixels, so it is the shape that is refused, and the message gives shapes
    // instead of counts.
    EXPECT_EQ(thrown([] {
                  fromRegistry(QStringLiteral("intensity-correction-1"))->transformed(randomFrame(QSize(4, 4), 1));
              }),
              "LogicError: Lumetra sCMOS correction 1: Image area mismatch: expected 16 x 1, got 4 x 4");

    // The expected source file is part of each row because the message carries the place of the
    // check: three constructors share one file and the sCMOS one has its own.
    const std::vector<std::pair<const char*, std::function<void()>>> nulls = {
        {"ReferenceImageCorrections.cpp", [] { DarkImageSubtraction(std::shared_ptr<FrameData>()); }},
        {"ReferenceImageCorrections.cpp", [] { BackgroundSubtraction(std::shared_ptr<FrameData>()); }},
        {"ReferenceImageCorrections.cpp", [] { WhiteImageCorrection(std::shared_ptr<FloatFrame>()); }},
        {"ScmosDarkImageSubtraction.cpp", [] { ScmosDarkImageSubtraction(std::shared_ptr<FrameData>()); }},
    };
    for (const auto& [file, make] : nulls)
    {
        const std::string error = thrown(make);
        // rfind with position 0 tests for a prefix. The line number that follows is left open, so
        // that edits to the source file don't break the test.
        EXPECT_EQ(error.rfind("InvalidArgumentError: Pointer may not be NULL (", 0), 0u) << error;
        EXPECT_NE(error.find(std::string(file) + ", line "), std::string::npos) << error;
    }

    struct Size
    {
        QSize size;
        const char* error;
    };
    // The product has to be a multiple of 4, not the width or height: 6 x 2 = 12 is accepted, 10 x
    // 3 = 30 is not. An empty text stands for a constructor that does not throw.
    for (const Size& s : std::vector<Size>{
             {{10, 3}, "InvalidArgumentError: Lumetra sCMOS correction 1: Image size must be multiple of 4, but is 30"},
             {{3, 3}, "InvalidArgumentError: Lumetra sCMOS correction 1: Image size must be multiple of 4, but is 9"},
             {{2, 3}, "InvalidArgumentError: Lumetra sCMOS correction 1: Image size must be multiple of 4, but is 6"},
             {{2, 2}, ""},
             {{6, 2}, ""}})
        EXPECT_EQ(thrown([&] { ScmosDarkImageSubtraction(randomWordReference(s.size, 1, 10)); }), s.error)
            << s.size.width() << " x " << s.size.height();
}

TEST(ReferenceImageCorrections, ClonesShareTheReference)
{
    for (const Kind& kind : kinds())
    {
        const auto t = kind.make(QSize(4, 2), 5);
        const auto copy = t->clone();
        EXPECT_NE(copy.get(), t.get()) << kind.name;
        EXPECT_EQ(copy->id(), t->id()) << kind.name;
        // The address has to be equal, not just the contents. Sharing makes clones cheap, but it
        // also means that load() must not write into the frame it finds; the round-trip test
        // checks this.
        EXPECT_EQ(referenceAddress(*copy), referenceAddress(*t)) << kind.name << ": no pixel copy";
    }
}

TEST(ReferenceImageCorrections, InAChainTheyRunByCategoryAndRecordTheirBits)
{
    // 48 pixels, a multiple of 4 as the sCMOS dark image demands. All five steps are built for
    // this one size.
    const QSize size(8, 6);
    const auto scmos = std::make_shared<ScmosDarkImageSubtraction>(randomWordReference(size, 1, 400));
    const auto blinkers = std::make_shared<ScmosBlinkerCorrection>(
        BlinkerCollection(std::make_shared<std::vector<QPoint>>(std::vector<QPoint>{{2, 1}, {5, 4}})), size);
    const auto dark = std::make_shared<DarkImageSubtraction>(randomWordReference(size, 2, 300));
    const auto white = std::make_shared<WhiteImageCorrection>(randomWhite(size, 3));
    const auto background = std::make_shared<BackgroundSubtraction>(randomWordReference(size, 4, 200));

    // Added in another order; the chain orders them by category.
    FrameTransformerChain chain;
    // with() returns the extended chain, so the result has to be assigned back; calling it alone
    // would leave the chain empty.
    for (const FrameTransformer* step :
         std::vector<const FrameTransformer*>{background.get(), white.get(), blinkers.get(), dark.get(), scmos.get()})
        chain = chain.with(step->clone());
    std::vector<std::string> ids;
    // Reads the order back from the chain itself, so that a wrong order shows up here by name and
    // not just as differing pixels below.
    chain.forEachTransformer([&](const FrameTransformer& t) { ids.push_back(t.id().toStdString()); });
    EXPECT_EQ(ids,
              (std::vector<std::string>{"intensity-correction-1", "image-intensity-correction-2",
                                        "dark-image-subtraction", "white-image-correction", "background-subtraction"}));

    const FrameData frame = randomFrame(size, 7);
    FrameData byHand(frame);
    // The order expected from the chain, written out. It affects the pixels: subtracting before
    // the white division is not the same as after it, and the limits at 0 and 65535 lose
    // information at each step.
    for (const FrameTransformer* step :
         std::vector<const FrameTransformer*>{scmos.get(), blinkers.get(), dark.get(), white.get(), background.get()})
        byHand = step->transformed(std::move(byHand));
    // The chain gets a copy, since transformed() may use up the frame it is given.
    EXPECT_EQ(pixelsOf(chain.transformed(FrameData(frame))), pixelsOf(byHand));
    EXPECT_EQ(chain.transformed(size), size);

    AttributesContainer attributes;
    // FrameProcessing is left out on purpose. The update of a subtraction throws without it, so
    // during the chain's update it has to exist by the time the dark image is reached.
    attributes.setAV("Acq.AttributesTransformed", AttributeValue(std::string("0")));
    chain.update(attributes);
    EXPECT_EQ(attributes.attributeValue("FrameProcessing").toStdString(), "25"); // bits 0, 3 and 4
    EXPECT_EQ(attributes.attributeValue("Acq.AttributesTransformed").toStdString(), "1");
}

// Side files ------------------------------------------------------------------------------

TEST(ReferenceSideFiles, RoundTripIntoAFreshPrototypeTransformsAlike)
{
    // An odd width that still gives a multiple of 4 pixels (104), as the sCMOS entry needs.
    const QSize size(13, 8);
    for (const Kind& kind : kinds())
    {
        const auto original = kind.make(size, 21);
        // Folders of the prefix that do not exist yet are created.
        const QString prefix = TestSupport::makeTempFolder() + "/new/folders/run";
        original->store(prefix);
        EXPECT_TRUE(QFileInfo(prefix + kind.suffix).isFile()) << kind.name;

        auto loaded = fromRegistry(QString::fromLatin1(kind.id));
        const void* prototypeReference = referenceAddress(*loaded);
        // Cloned before the load, so it shares the prototype's reference. load() therefore has to
        // put a new frame in place and not overwrite the shared one, or this clone would change
        // along with it.
        const auto earlierClone = loaded->clone();
        loaded->load(prefix);
        EXPECT_EQ(describeReference(*loaded), describeReference(*original)) << kind.name;
        EXPECT_EQ(referenceAddress(*earlierClone), prototypeReference)
            << kind.name << ": clones keep the old reference";
        // Comparing results as well as references shows that anything derived from the reference
        // is renewed by load() too.
        for (unsigned int seed = 1; seed <= 4; ++seed)
        {
            const FrameData frame = randomFrame(size, seed);
            EXPECT_EQ(pixelsOf(loaded->transformed(FrameData(frame))),
                      pixelsOf(original->transformed(FrameData(frame))))
                << kind.name << " seed " << seed;
        }
    }
}

TEST(ReferenceSideFiles, StoreNeverOverwrites)
{
    const QString folder = TestSupport::makeTempFolder();
    // In the order of kinds(), since the loop uses one index for both lists.
    const std::vector<std::string> messages = {
        "LogicError: File for dark image already exists: ", "LogicError: File for background image already exists: ",
        "LogicError: File for white image already exists: ",
        "LogicError: Lumetra sCMOS: File for intensity correction 1 already exists: "};
    for (std::size_t i = 0; i < kinds().size(); ++i)
    {
        const Kind& kind = kinds()[i];
        const QString prefix = folder + "/run";
        const QString name = prefix + kind.suffix;
        kind.make(QSize(4, 4), 1)->store(prefix);
        const QByteArray first = readFile(name);
        // The second store uses another size and seed, so the byte comparison that follows would
        // notice if the file had been replaced or partly written.
        EXPECT_EQ(thrown([&] { kind.make(QSize(8, 4), 2)->store(prefix); }), messages[i] + name.toStdString())
            << kind.name;
        EXPECT_EQ(readFile(name), first) << kind.name;

        // A folder of that name counts as existing too.
        ASSERT_TRUE(QDir().mkpath(folder + "/taken" + kind.suffix));
        EXPECT_EQ(thrown([&] { kind.make(QSize(4, 4), 1)->store(folder + "/taken"); }),
                  messages[i] + (folder + "/taken" + kind.suffix).toStdString())
            << kind.name;
    }
}

TEST(ReferenceSideFiles, FailedStoresLeaveNoFile)
{
    for (const Kind& kind : kinds())
    {
        // A new folder for each class, so that the directory listing below shows what this store
        // left behind and nothing else.
        const QString folder = TestSupport::makeTempFolder();
        // 2048 random pixels, so that the file outgrows the 512-byte limit set below.
        const auto t = kind.make(QSize(64, 32), 7);

        // The folder of the prefix is a file: nothing can be created below it.
        writeFile(folder + "/plain", "x");
        EXPECT_EQ(thrown([&] { t->store(folder + "/plain/run"); }),
                  "VerificationFailed: Failed to create directory for export: the folder '" +
                      (folder + "/plain").toStdString() + "' can't be made (File exists)")
            << kind.name;

        // The disk fills up while the file is written.
        std::string error;
        {
            // The limit lives in its own block: it has to be gone again before the second store to
            // the same prefix, which must succeed.
            const TestSupport::FileSizeLimit limit(512);
            // Without a working limit the store would succeed and the test would say nothing about
            // a full disk, so it stops here.
            ASSERT_TRUE(limit.active());
            error = thrown([&] { t->store(folder + "/full"); });
        }
        EXPECT_NE(error, "") << kind.name;
        // Hidden entries are listed too, so a leftover temporary file with a leading dot would
        // also be found. The one entry allowed is the plain file written above.
        EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{QStringLiteral("plain")})
            << kind.name << ": " << error;

        // The next attempt is not refused as "already exists".
        t->store(folder + "/full");
        EXPECT_TRUE(QFileInfo(folder + "/full" + kind.suffix).isFile()) << kind.name;
    }
}

TEST(ReferenceSideFiles, FailedLoadsKeepThePreviousReference)
{
    const QString folder = TestSupport::makeTempFolder();
    // Side files of the other pixel type: a float image under the 16-bit names and a
    // 16-bit image under the white one.
    const FloatFrame floats = floatFrameOf(QSize(2, 2), {1.0f, 2.0f, 3.0f, 4.0f});
    // Four pixels, so the sCMOS rule about multiples of 4 can't be what refuses the foreign files.
    const FrameData words = frameOf(QSize(2, 2), {1, 2, 3, 4});
    FrameDataIo::save(folder + "/foreign-dark.im7", floats);
    FrameDataIo::save(folder + "/foreign-bgnd.im7", floats);
    FrameDataIo::save(folder + "/foreign-scmos-1.im7", floats);
    FrameDataIo::save(folder + "/foreign-white.im7", words);
    // A 16-bit image of 30 pixels for the sCMOS dark image.
    FrameDataIo::save(folder + "/odd-scmos-1.im7", randomFrame(QSize(10, 3), 1));
    // Not an IM7 file at all.
    for (const Kind& kind : kinds())
        writeFile(folder + "/junk" + kind.suffix, "not a buffer file");

    for (const Kind& kind : kinds())
    {
        const auto t = kind.make(QSize(4, 4), 9);
        // Recorded once and compared after the three failing loads below: none of them may touch
        // the reference.
        const std::string before = describeReference(*t);

        const QString missing = folder + "/missing" + kind.suffix;
        EXPECT_EQ(thrown([&] { t->load(folder + "/missing"); }),
                  "FileReadError: Error reading from file '" + missing.toStdString() + "'")
            << kind.name;

        // A file of the other pixel type can be read but yields a null frame, as the FrameDataIo
        // test below shows, so the error is that of the null check and not a read error.
        const std::string foreign = thrown([&] { t->load(folder + "/foreign"); });
        EXPECT_EQ(foreign.rfind("InvalidArgumentError: Pointer may not be NULL (", 0), 0u) << kind.name << foreign;

        // The text is left open here; what counts is that load() throws.
        EXPECT_NE(thrown([&] { t->load(folder + "/junk"); }), "") << kind.name;
        EXPECT_EQ(describeReference(*t), before) << kind.name;
    }
    ScmosDarkImageSubtraction scmos(randomWordReference(QSize(4, 4), 2, 100));
    const std::string before = describeReference(scmos);
    // The file itself is a proper 16-bit image, but its 10 x 3 pixels break the rule of the
    // constructor. load() has to apply the same rule, and do so before it gives up the old
    // reference.
    EXPECT_EQ(thrown([&] { scmos.load(folder + "/odd"); }),
              "InvalidArgumentError: Lumetra sCMOS correction 1: Image size must be multiple of 4, but is 30");
    EXPECT_EQ(describeReference(scmos), before);
}

TEST(ReferenceSideFiles, OnlyFrameZeroPlaneZeroIsTheReference)
{
    const QString folder = TestSupport::makeTempFolder();
    std::vector<ImageVolume<unsigned short>> volumes;
    std::vector<Words> planes;
    for (unsigned int f = 0; f < 2; ++f)
    {
        std::vector<Image<unsigned short>> images;
        for (unsigned int z = 0; z < 2; ++z)
        {
            Image<unsigned short> image(4, 3, true);
            Words values;
            // No value occurs in two planes: frame 0 has 0 to 11 and 100 to 111, frame 1 has 1000
            // to 1011 and 1100 to 1111. A wrong frame or plane is therefore visible in the result.
            for (unsigned int i = 0; i < 12; ++i)
                values.push_back(std::uint16_t(1000 * f + 100 * z + i));
            std::copy(values.begin(), values.end(), image.begin());
            // Kept in the order of the loops, so planes[0] is plane 0 of frame 0.
            planes.push_back(values);
            images.push_back(std::move(image));
        }
        volumes.emplace_back(std::move(images));
    }
    ExportImageBuffer(ImageBuffer<unsigned short>(std::move(volumes), AttributesContainer()),
                      folder + "/many-dark.im7");

    // Starts with the 1 x 1 prototype reference, so the size check below also shows that load()
    // takes its size from the file.
    DarkImageSubtraction dark;
    dark.load(folder + "/many");
    EXPECT_EQ(dark.reference().frameSize(), QSize(4, 3));
    EXPECT_EQ(pixelsOf(dark.reference()), planes[0]);
}

TEST(ReferenceSideFiles, FrameDataIoPixelTypesAndNames)
{
    const QString folder = TestSupport::makeTempFolder();
    const FrameData words = randomFrame(QSize(5, 3), 8);
    // Values that would not survive a detour over 16-bit integers or a limit at 0: fractions, a
    // negative number, a tiny one and a negative zero.
    const FloatFrame floats = floatFrameOf(QSize(3, 2), {0.5f, -1.0f, 1e-30f, 65535.0f, 3.25f, -0.0f});

    // Without a suffix ".im7" is appended.
    FrameDataIo::save(folder + "/words", words);
    FrameDataIo::save(folder + "/floats", floats);
    ASSERT_TRUE(QFileInfo(folder + "/words.im7").isFile());
    ASSERT_TRUE(QFileInfo(folder + "/floats.im7").isFile());

    // The result is a pointer that is null for the wrong pixel type, so it is asserted before it
    // is dereferenced.
    const auto wordsBack = FrameDataIo::loadWord(folder + "/words.im7");
    ASSERT_TRUE(wordsBack);
    EXPECT_EQ(wordsBack->frameSize(), words.frameSize());
    EXPECT_EQ(pixelsOf(*wordsBack), pixelsOf(words));
    const auto floatsBack = FrameDataIo::loadFloat(folder + "/floats.im7");
    ASSERT_TRUE(floatsBack);
    EXPECT_EQ(floatsBack->frameSize(), floats.frameSize());
    const std::vector<float> got = pixelsOf(*floatsBack);
    const std::vector<float> want = pixelsOf(floats);
    // Asserted, because the loop below indexes both vectors with the size of one.
    ASSERT_EQ(got.size(), want.size());
    // -0.0 == 0.0 holds, so the comparison of the vectors alone would not notice a lost sign.
    for (std::size_t i = 0; i < got.size(); ++i)
        EXPECT_EQ(std::signbit(got[i]), std::signbit(want[i])) << i;
    EXPECT_EQ(got, want);

    // The wrong pixel type gives an empty result without an exception. The corrections rely on
    // this: their null check turns it into the InvalidArgumentError expected for the foreign files
    // above.
    EXPECT_FALSE(FrameDataIo::loadWord(folder + "/floats.im7"));
    EXPECT_FALSE(FrameDataIo::loadFloat(folder + "/words.im7"));
}
