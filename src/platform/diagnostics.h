#pragma once

namespace quillon {

// Developer diagnostics on stderr, only when QUILLON_DEBUG is set. Users see notices instead.
bool diagnosticsEnabled();
void diag(const char* format, ...) __attribute__((format(printf, 1, 2)));

} // namespace quillon
