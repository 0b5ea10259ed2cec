#pragma once

#include <QIcon>

namespace quillon {

// The program's icon drawn at the usual sizes: the same picture as the installed SVG (which Qt
// cannot read without its SVG module), for the windows and the desktop's task list.
QIcon appIcon();

} // namespace quillon
