// Names of the streams and transformers of a stream set: one table of call sequences.

#include "Core/Sets/WriterNameBuilder.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <functional>
#include <string>
#include <vector>

namespace
{
using SetApi::WriterNameBuilder;

// Family keys as nextName expects them, spelled in full. The cases below expect an exact match:
// the frame reader key in lower case gets the fallback word Writer.
const QString frames = QStringLiteral("Core.Set.Recording.FrameReader");
const QString scales = QStringLiteral("Core.Set.Recording.ScaleReader");
const QString attributes = QStringLiteral("Core.Set.Recording.AttributeReader");
const QString traces = QStringLiteral("Core.Set.Recording.TraceReader");
const QString maskFrames = QStringLiteral("Core.Set.Recording.MaskFrameReader");
const QString masks = QStringLiteral("Core.Set.Recording.MaskReader");
const QString scalarFields = QStringLiteral("Core.Set.Recording.ScalarFieldFrameReader");

// One step: a call on the builder; it returns the name handed out, or nothing.
using Step = std::function<QString(WriterNameBuilder&)>;

// The lambda holds its own copy of the family, because the steps run after the temporaries passed
// in by the table are gone.
Step name(const QString& family)
{
    return [family](WriterNameBuilder& b) { return b.nextName(family); };
}

Step transformer()
{
    return [](WriterNameBuilder& b) { return b.nextTransformerName(); };
}

// A setter hands out no name, so the step returns a default QString, which is null, and the test
// loop leaves it out of the result.
Step base(unsigned int value)
{
    return [value](WriterNameBuilder& b) {
        b.setIndexBase(value);
        return QString();
    };
}

Step framePrefix(const QString& prefix)
{
    return [prefix](WriterNameBuilder& b) {
        b.setFrameFilePrefix(prefix);
        return QString();
    };
}

// The names list holds only what the naming steps return, in call order, so it is shorter than
// steps wherever a case calls a setter.
struct Case
{
    const char* what;
    std::vector<Step> steps;
    QStringList names;
};

TEST(WriterNameBuilder, NamesFollowTheFamilyWordAndTheKeysCounter)
{
    // The expected number is the current base plus the names already handed out for that key.
    // After two frame names, base 10 gives 10 + 2 = Camera12, while the unused attribute key gives
    // 10 + 0 = MetaData10. At base 4294967295 the second name wraps to 0. Counters belong to the
    // family, not the word, hence Mask1 twice.
    const std::vector<Case> cases = {
        {"a new builder numbers from 1 per family",
         {name(frames), name(frames), name(attributes), name(traces), name(scales), name(scalarFields)},
         {"Camera1", "Camera2", "MetaData1", "ADC1", "CameraScale1", "ScalarField1"}},
        {"the frame context of frames",
         {base(0), framePrefix(QStringLiteral("Frame")), name(frames), name(scales), transformer(), name(frames),
          name(attributes)},
         {"Frame0", "FrameScales0", "Transformer0", "Frame1", "MetaData0"}},
        {"the camera word gives CameraScales",
         {framePrefix(QStringLiteral("Camera")), name(scales), name(frames)},
         {"CameraScales1", "Camera1"}},
        {"families outside the table share one counter",
         {name(QStringLiteral("Vendor.Reader")), name(QStringLiteral("Other.Reader")), name(QString()),
          name(QStringLiteral("core.set.recording.framereader"))},
         {"Writer1", "Writer2", "Writer3", "Writer4"}},
        {"two families of one word count apart",
         {name(maskFrames), name(masks), name(maskFrames)},
         {"Mask1", "Mask1", "Mask2"}},
        {"a new base continues each key's counter",
         {name(frames), name(frames), base(10), name(frames), name(attributes), transformer()},
         {"Camera1", "Camera2", "Camera12", "MetaData10", "Transformer10"}},
        {"a changed word keeps the family's counter",
         {name(frames), framePrefix(QStringLiteral("Frame")), name(frames)},
         {"Camera1", "Frame2"}},
        {"transformers count apart from every family",
         {transformer(), name(frames), transformer(), transformer()},
         {"Transformer1", "Camera1", "Transformer2", "Transformer3"}},
        {"numbers wrap in 32 bits", {base(4294967295u), name(frames), name(frames)}, {"Camera4294967295", "Camera0"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Each case needs a fresh builder, since base, prefix and counters would otherwise carry
        // over into the next one.
        WriterNameBuilder builder;
        QStringList names;
        for (const Step& step : c.steps)
        {
            const QString result = step(builder);
            // The test is for null, not empty, so an empty but non-null name would still be
            // collected and fail the comparison.
            if (!result.isNull())
                names << result;
        }
        // Comparing whole lists also catches a missing or extra name, and EXPECT lets the
        // remaining cases run after a mismatch.
        EXPECT_EQ(names, c.names);
    }
}
} // namespace
