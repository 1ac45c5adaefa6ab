/*
 * Makes scales that behave as views: each is a copy of a frame's or component's scale with a
 * callback that writes changes back to where it came from. For a frame, the selector is first
 * turned into a matching getter and setter pair, and then both entry points share the same helper.
 */
#include "Core/DataObjects/LinearScaleFromBufferScale.h"

#include "Core/Buffer/Component.h"
#include "Core/Buffer/Frame.h"
#include "Core/Common/Exception.h"

namespace DataObjects::Private
{
namespace
{
using Getter = const Hn::LinearScale& (BufferApi::I_Frame::*)() const;
using Setter = void (BufferApi::I_Frame::*)(const Hn::LinearScale&);

//! The view: a copy of the source's scale whose callback calls `set` with every change.
template <typename Set>
std::unique_ptr<Hn::LinearScale> ScaleView(const Hn::LinearScale& source, Set set)
{
    // The callback is installed after the copy is made, so taking over the source's values does
    // not trigger a write.
    auto scale = std::make_unique<Hn::LinearScale>(source);
    scale->setChangedCallback(std::move(set));
    return scale;
}
} // namespace

std::unique_ptr<Hn::LinearScale> GetScaleOnFrame(BufferApi::I_Frame* frame, E_ScaleType type)
{
    Getter get = nullptr;
    Setter set = nullptr;
    switch (type)
    {
    case ST_X:
        get = &BufferApi::I_Frame::GetScaleX;
        set = &BufferApi::I_Frame::SetScaleX;
        break;
    case ST_Y:
        get = &BufferApi::I_Frame::GetScaleY;
        set = &BufferApi::I_Frame::SetScaleY;
        break;
    case ST_Z:
        get = &BufferApi::I_Frame::GetScaleZ;
        set = &BufferApi::I_Frame::SetScaleZ;
        break;
    case ST_I:
        get = &BufferApi::I_Frame::GetScaleI;
        set = &BufferApi::I_Frame::SetScaleI;
        break;
    default:
        RTE_THROW(RTE::Exception, QStringLiteral("Invalid scale type"));
    }
    // The pointers are captured by value, because the callback outlives this call; capturing the
    // locals by reference would leave it dangling.
    return ScaleView((frame->*get)(), [frame, set](const Hn::LinearScale& changed) { (frame->*set)(changed); });
}

std::unique_ptr<Hn::LinearScale> GetScaleOnComponent(BufferApi::I_Component* component)
{
    return ScaleView(component->GetScale(),
                     [component](const Hn::LinearScale& changed) { component->SetScale(changed); });
}
} // namespace DataObjects::Private
