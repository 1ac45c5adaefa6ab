/*
 * Scans a frame's component names in index order for an exact match, then turns the index into the
 * component, with -1 becoming null.
 */
#include "Core/Buffer/ComponentLookup.h"

#include "Core/Buffer/Frame.h"

namespace BufferApi::Detail
{
int FindExactComponentIndex(const I_Frame& frame, const std::string& name)
{
    for (int i = 0; i < frame.GetComponentCount(); ++i)
        if (frame.GetComponentName(i) == name)
            return i;
    return -1;
}

I_Component* FindExactComponent(const I_Frame& frame, const std::string& name)
{
    const int index = FindExactComponentIndex(frame, name);
    return index >= 0 ? frame.GetComponent(index) : nullptr;
}
} // namespace BufferApi::Detail
