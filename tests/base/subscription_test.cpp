#include "base/subscription.h"

#include <gtest/gtest.h>

#include <string>

namespace halvorune {
namespace {

TEST(Subscription, EachRegistrationEndsExactlyOnceHoweverItsHandleMoves) {
    std::string ended;
    {
        Subscription first([&] { ended += 'a'; });
        Subscription second([&] { ended += 'b'; });
        Subscription& same = first;
        first = std::move(same);
        EXPECT_EQ(ended, "");

        first = std::move(second);
        EXPECT_EQ(ended, "a");
        const Subscription third(std::move(first));
    }
    EXPECT_EQ(ended, "ab");
}

}  // namespace
}  // namespace halvorune
