#pragma once

#include <functional>

namespace quillon {

using Task = std::function<void()>;

} // namespace quillon
