#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace quillon::test {

// The value of an environment variable that the test script sets once it has started a
// service ("" when unset).
inline std::string serviceEnv(const char* name)
{
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

inline bool runningInCi()
{
    const std::string ci = serviceEnv("CI");
    return !ci.empty() && ci != "0" && ci != "false";
}

} // namespace quillon::test

// Skips the test when the service named by `envVar` was not started by scripts/test.sh,
// or fails it in CI, where every service must be there.
#define QUILLON_REQUIRE_SERVICE(envVar, what)                                                    \
    do {                                                                                         \
        if (::quillon::test::serviceEnv(envVar).empty()) {                                       \
            if (::quillon::test::runningInCi())                                                  \
                FAIL() << what << " is not running (" << envVar << " unset); scripts/test.sh "   \
                                  "starts it";                                                   \
            else                                                                                 \
                GTEST_SKIP() << what << " is not running (" << envVar                            \
                             << " unset); run the tests through scripts/test.sh";               \
        }                                                                                        \
    } while (0)
