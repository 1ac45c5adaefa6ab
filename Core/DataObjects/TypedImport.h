#pragma once

// The typed import rule shared by the image entries of the file import: an object of the
// requested concrete class is moved into the result, any other is converted.

#include <memory>
#include <utility>

namespace DataObjects::Private
{
//! Moves `*untyped` into the result when it is a `Concrete` (no pixel copied), otherwise
//! returns `convert(*untyped)`. The untyped object is destroyed in either case.
template <typename Concrete, typename Untyped, typename Convert>
Concrete movedOrConverted(std::unique_ptr<Untyped> untyped, Convert&& convert)
{
    if (auto* typed = dynamic_cast<Concrete*>(untyped.get()))
        return Concrete(std::move(*typed));
    return std::forward<Convert>(convert)(std::as_const(*untyped));
}
} // namespace DataObjects::Private
