/*
 * Writes prefixed lines to stderr behind a switch taken from the environment.
 */
#include "platform/diagnostics.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace quillon {

bool diagnosticsEnabled()
{
    // Read at the first call and kept, so later changes have no effect; a value starting with 0
    // means off.
    static const bool enabled = [] {
        const char* value = std::getenv("QUILLON_DEBUG");
        return value != nullptr && *value != '\0' && *value != '0';
    }();
    return enabled;
}

void diag(const char* format, ...)
{
    if (!diagnosticsEnabled())
        return;
    std::va_list args;
    va_start(args, format);
    std::fputs("quillon: ", stderr);
    std::vfprintf(stderr, format, args);
    std::fputc('\n', stderr);
    va_end(args);
}

} // namespace quillon
