#include "Core/DataObjects/LinearScaleFromBufferScale.h"

#include "Core/Buffer/Component.h"

namespace DataObjects::Private
{
std::unique_ptr<Hn::LinearScale> GetScaleOnComponent(BufferApi::I_Component* component)
{
    auto scale = std::make_unique<Hn::LinearScale>(component->GetScale());
    scale->setChangedCallback([component](const Hn::LinearScale& changed) { component->SetScale(changed); });
    return scale;
}
} // namespace DataObjects::Private
