#include "platform/weakly.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

using quillon::weakly;

namespace {

struct Counter {
    std::string heard;
};

} // namespace

// Delayed work reaches the object with its arguments while the object lives; once the object is
// gone the work does nothing, and the work alone never keeps the object alive.
TEST(Weakly, CallsThroughWhileTheObjectLivesAndDoesNothingOnceItIsGone)
{
    auto counter = std::make_shared<Counter>();
    const std::function<void(const std::string&)> work
        = weakly(std::weak_ptr<Counter>(counter), [](Counter& self, const std::string& text) { self.heard += text; });
    work("a");
    work("b");
    EXPECT_EQ(counter->heard, "ab");

    const std::weak_ptr<Counter> watch = counter;
    counter.reset();
    EXPECT_TRUE(watch.expired()) << "the work held the object strongly";
    work("c"); // must not touch freed memory (the sanitizer build checks this)
}

