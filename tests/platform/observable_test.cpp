/*
 * Checks who is told when an Observable changes and how a Token ends a subscription. Resetting the
 * token unsubscribes, even from inside the notice itself or after the observed object is gone.
 */
#include "platform/observable.h"

#include <gtest/gtest.h>

namespace {

class Model : public quillon::Observable {
public:
    void touch() { changed(); }
};

} // namespace

TEST(Observable, TellsLiveSubscribersOnlyAndSurvivesUnsubscribingDuringANotice)
{
    Model model;
    int first = 0;
    int second = 0;
    auto tokenA = model.subscribe([&] { ++first; });
    // Declared before subscribing because the callback captures it by reference and resets it
    // during the first touch(), which leaves second at 1.
    quillon::Observable::Token tokenB;
    tokenB = model.subscribe([&] {
        ++second;
        tokenB.reset(); // unsubscribes itself while being told
    });
    model.touch();
    model.touch();
    EXPECT_EQ(first, 2);
    EXPECT_EQ(second, 1);
    tokenA.reset();
    model.touch();
    EXPECT_EQ(first, 2);
}

TEST(Observable, TokenMayOutliveTheModel)
{
    quillon::Observable::Token token;
    {
        Model model;
        token = model.subscribe([] {});
    }
    token.reset(); // must not touch the dead model
    SUCCEED();
}
