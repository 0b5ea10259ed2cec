#pragma once

#include <memory>
#include <utility>

namespace quillon {

// Wraps `fn(object, args...)` into a callable for delayed work and callbacks that holds the object
// weakly: once the object is gone, calling it does nothing. Objects pass `weak_from_this()`.
template <typename T, typename Fn>
auto weakly(std::weak_ptr<T> object, Fn fn)
{
    return [object = std::move(object), fn = std::move(fn)](auto&&... args) {
        if (const auto self = object.lock())
            fn(*self, std::forward<decltype(args)>(args)...);
    };
}

} // namespace quillon
