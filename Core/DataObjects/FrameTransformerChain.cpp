/*
 * Keeps transformer steps sorted by category and runs sizes, frames and attributes through them in
 * that same order, each step working on the result of the one before. The chain owns its steps, so
 * copies are made by cloning, and with() and without() edit such a copy. Updating the attributes
 * is all or nothing: a snapshot is put back when a step throws.
 */
#include "Core/DataObjects/FrameTransformerChain.h"

#include "Core/Common/Exception.h"
#include "Core/DataObjects/Attributes.h"
#include "Core/DataObjects/FrameProcessingAttributes.h"

#include <array>
#include <optional>
#include <utility>

namespace DataObjects
{
namespace
{
std::vector<std::unique_ptr<FrameTransformer>> clones(const std::vector<std::unique_ptr<FrameTransformer>>& steps)
{
    std::vector<std::unique_ptr<FrameTransformer>> result;
    result.reserve(steps.size());
    for (const auto& step : steps)
        result.push_back(step->clone());
    return result;
}

// The attributes a step's update may write.
const std::array<std::string, 5> recordNames = {"FrameProcessing", "FrameRotation", "RealFrameSize", "AOIused",
                                                "RGBFrame"};

// The values of the recorded attributes at one moment, to put back after a failure.
class RecordSnapshot
{
public:
    explicit RecordSnapshot(const Attributes& attributes)
    {
        // A missing attribute leaves its slot without value, which lets restore() tell it from one
        // that was present but empty.
        for (std::size_t i = 0; i < recordNames.size(); ++i)
            if (attributes.contains(recordNames[i]))
                m_values[i] = attributes.attributeValue(recordNames[i]);
    }

    void restore(Attributes& attributes) const
    {
        for (std::size_t i = 0; i < recordNames.size(); ++i)
        {
            attributes.remove(recordNames[i]);
            if (m_values[i])
                attributes.setAV(recordNames[i], *m_values[i]);
        }
    }

private:
    // Slot i belongs to recordNames[i]; a name added there needs this size raised as well, since
    // the loops run over the names.
    std::array<std::optional<AttributeValue>, 5> m_values;
};
} // namespace

FrameTransformerChain::FrameTransformerChain() = default;

FrameTransformerChain::FrameTransformerChain(const FrameTransformerChain& other)
    : m_transformers(clones(other.m_transformers))
{
}

FrameTransformerChain::FrameTransformerChain(FrameTransformerChain&& other) noexcept
    : m_transformers(std::move(other.m_transformers))
{
    other.m_transformers.clear();
}

FrameTransformerChain& FrameTransformerChain::operator=(const FrameTransformerChain& other)
{
    if (this == &other)
        return *this;
    // Cloning can throw, so it fills a local first and this chain keeps its steps on failure;
    // after the swap the local destroys the old ones.
    std::vector<std::unique_ptr<FrameTransformer>> copy = clones(other.m_transformers);
    m_transformers.swap(copy);
    return *this;
}

FrameTransformerChain& FrameTransformerChain::operator=(FrameTransformerChain&& other) noexcept
{
    if (this == &other)
        return *this;
    m_transformers.clear();
    m_transformers = std::move(other.m_transformers);
    // A vector that was moved from in an assignment has unspecified contents, so clearing makes
    // the source reliably empty.
    other.m_transformers.clear();
    return *this;
}

FrameTransformerChain::~FrameTransformerChain() = default;

FrameTransformerChain FrameTransformerChain::with(std::unique_ptr<FrameTransformer> transformer) const
{
    if (!transformer)
        RTE_THROW(RTE::InvalidArgumentError, QStringLiteral("Cannot add null pointer to transformer chain"));
    // Dropping the step of the same category first keeps categories unique. The new step then goes
    // before the first higher one: with categories 2, 4, 7, adding another 4 leaves 2, 7, the
    // search stops at 7, and the result is 2, 4, 7.
    FrameTransformerChain result = without(transformer->category());
    auto& steps = result.m_transformers;
    auto place = steps.begin();
    while (place != steps.end() && (*place)->category() < transformer->category())
        ++place;
    steps.insert(place, std::move(transformer));
    return result;
}

FrameTransformerChain FrameTransformerChain::without(FrameTransformer::Category category) const
{
    FrameTransformerChain result(*this);
    auto& steps = result.m_transformers;
    for (auto step = steps.begin(); step != steps.end(); ++step)
        if ((*step)->category() == category)
        {
            // Erasing invalidates the loop's iterator, so the loop has to end here; with unique
            // categories nothing is left to find.
            steps.erase(step);
            break;
        }
    return result;
}

QSize FrameTransformerChain::transformed(const QSize& size) const
{
    QSize result = size;
    for (const auto& step : m_transformers)
        result = step->transformed(result);
    return result;
}

FrameData FrameTransformerChain::transformed(FrameData&& frame) const
{
    FrameData result = std::move(frame);
    // Each step consumes the frame and its return value takes the place; when a step throws, the
    // caller's frame has already been moved from.
    for (const auto& step : m_transformers)
        result = step->transformed(std::move(result));
    return result;
}

void FrameTransformerChain::update(Attributes& attributes) const
{
    if (attributesTransformed(attributes))
        return;
    // Taken before addFrameProcessing(), so a "FrameProcessing" created by this call is removed
    // again on failure. Without the snapshot, a step that swaps "RealFrameSize" from [640, 480] to
    // [480, 640] would swap it back to [640, 480] on a retry.
    const RecordSnapshot before(attributes);
    try
    {
        addFrameProcessing(attributes);
        for (const auto& step : m_transformers)
            step->update(attributes);
    }
    catch (...)
    {
        before.restore(attributes);
        throw;
    }
    // Marked last, so after a failed step the flag is still 0 and the update can be repeated; an
    // empty chain also gets here and marks the frame.
    markAsTransformed(attributes);
}

void FrameTransformerChain::forEachTransformer(const std::function<void(const FrameTransformer&)>& function) const
{
    for (const auto& step : m_transformers)
        function(*step);
}
} // namespace DataObjects
