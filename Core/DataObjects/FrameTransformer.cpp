/*
 * Keeps one prototype per transformer id and hands out clones, so callers never get the registered
 * object itself. Registration refuses null, empty and duplicate ids, which makes the first match
 * of a search the only one.
 */
#include "Core/DataObjects/FrameTransformer.h"

#include "Core/Common/Exception.h"

namespace DataObjects
{
FrameTransformer::~FrameTransformer() = default;

FrameTransformers::FrameTransformers() = default;

FrameTransformers::~FrameTransformers()
{
    // The order in which a vector destroys its elements is not specified, so they are popped one
    // by one.
    while (!m_prototypes.empty())
        m_prototypes.pop_back();
}

void FrameTransformers::registerPrototype(std::unique_ptr<FrameTransformer> prototype)
{
    if (!prototype)
        RTE_THROW(RTE::InvalidArgumentError, QStringLiteral("Transformer has invalid ID"));
    const QString id = prototype->id();
    if (id.isEmpty())
        RTE_THROW(RTE::InvalidArgumentError, QStringLiteral("Transformer has invalid ID"));
    if (exists(id))
        RTE_THROW(RTE::InvalidArgumentError,
                  QStringLiteral("Frame transformer '%1' is already registered (id: %2").arg(prototype->label(), id));
    m_prototypes.push_back(std::move(prototype));
}

bool FrameTransformers::exists(const QString& id) const
{
    for (const auto& prototype : m_prototypes)
        if (prototype->id() == id)
            return true;
    return false;
}

std::optional<std::unique_ptr<FrameTransformer>> FrameTransformers::create(const QString& id) const
{
    for (const auto& prototype : m_prototypes)
        if (prototype->id() == id)
            return prototype->clone();
    return std::nullopt;
}

FrameTransformers& frameTransformers()
{
    // A local static is built on the first call, so static initialisers of other source files can
    // register regardless of their order.
    static FrameTransformers registry;
    return registry;
}
} // namespace DataObjects
