#pragma once

namespace quillon {

// The desktop-sound link to one phone. A host without an entry counts as idle.
enum class LinkState { idle, waiting, playing, declined, noAnswer };

} // namespace quillon
