#include "desktop/connection/http/answer_budget.h"

#include <gtest/gtest.h>

namespace halvorune::desktop::api {
namespace {

using namespace std::chrono_literals;

constexpr qint64 limit = 1000;
constexpr qint64 small = 10;

class Budget : public testing::Test {
protected:
    AnswerBudget budget{{.limit = limit, .small_body_bytes = small}};
    const AnswerBudget::Time start = AnswerBudget::Time() + 1h;
    // Readers, in the order in which they first hold bytes.
    const int a = 0, b = 0, c = 0, d = 0;
};

TEST_F(Budget, PastTheLimitOnlyTheOldestReadsOnAndSmallBodiesAlways) {
    budget.hold(&a, "one", 400, start);
    budget.hold(&b, "one", 500, start);
    budget.hold(&c, "one", small - 1, start);
    EXPECT_TRUE(budget.may_read(&b, start));
    budget.hold(&b, "one", 600, start);
    for (const auto& [reader, reads] : {std::pair{&a, true}, {&b, false}, {&c, true}, {&d, true}})
        EXPECT_EQ(budget.may_read(reader, start), reads) << (reader == &b ? "b" : "");
    budget.hold(&a, "one", 5'000, start);  // The oldest reads to its own bound.
    EXPECT_TRUE(budget.may_read(&a, start));
    budget.release(&a, start);
    EXPECT_EQ(budget.held(), 600 + small - 1);
    EXPECT_TRUE(budget.may_read(&b, start));
}

TEST_F(Budget, TheTurnPassesOnOnlyFromAnAnswerThatHasNotMovedForASecond) {
    budget.hold(&a, "one", 500, start);
    budget.hold(&b, "one", 500, start);
    budget.hold(&c, "one", 500, start);
    EXPECT_EQ(budget.turn_ends(), start + 1s);
    budget.hold(&a, "one", 501, start + 900ms);
    EXPECT_FALSE(budget.may_read(&b, start + 1'500ms)) << "the first moved";
    EXPECT_EQ(budget.turn_ends(), start + 1'900ms);
    EXPECT_TRUE(budget.may_read(&b, start + 1'900ms));
    EXPECT_FALSE(budget.may_read(&a, start + 1'900ms));
    EXPECT_FALSE(budget.may_read(&c, start + 2'800ms));
    // The one that has just been given the turn has its second too, whenever it last moved.
    EXPECT_TRUE(budget.may_read(&c, start + 2'900ms));
    EXPECT_FALSE(budget.may_read(&a, start + 3'800ms));
    EXPECT_TRUE(budget.may_read(&a, start + 3'900ms)) << "round to the first again";
    budget.release(&b, start);
    budget.release(&c, start);
    EXPECT_EQ(budget.turn_ends(), std::nullopt) << "alone";
}

// A small answer reads whatever the budget says, so the turn would do nothing for it: one that dribbles a
// byte a little faster than once a second would hold the turn from every answer that needs it.
TEST_F(Budget, ASmallAnswerThatDribblesNeverHoldsTheTurn) {
    budget.hold(&a, "one", 1, start);
    budget.hold(&b, "one", 500, start);
    budget.hold(&c, "two", 600, start);
    EXPECT_TRUE(budget.may_read(&b, start));
    EXPECT_FALSE(budget.may_read(&c, start));
    for (int i = 1; i <= 3; ++i) {
        const AnswerBudget::Time now = start + i * 900ms;
        budget.hold(&a, "one", 1 + i, now);
        EXPECT_TRUE(budget.may_read(&a, now));
    }
    EXPECT_TRUE(budget.may_read(&c, start + 2'700ms)) << "the turn passed on from the one that did not move";
    EXPECT_FALSE(budget.may_read(&b, start + 2'700ms));
}

TEST_F(Budget, NoOriginTakesTheWholeBudgetFromTheOthers) {
    budget.hold(&a, "one", 500, start);
    budget.hold(&b, "one", 300, start);
    EXPECT_TRUE(budget.may_read(&b, start)) << "alone, an origin may fill the budget";
    budget.hold(&c, "two", small, start);
    EXPECT_FALSE(budget.may_read(&b, start)) << "past its share beside another";
    EXPECT_TRUE(budget.may_read(&c, start));
    budget.hold(&c, "two", 300, start);
    // Past the limit, the turn is the oldest answer's whose origin is within its share.
    EXPECT_FALSE(budget.may_read(&a, start));
    EXPECT_TRUE(budget.may_read(&c, start));
    budget.release(&c, start);
    EXPECT_TRUE(budget.may_read(&b, start));
}

}  // namespace
}  // namespace halvorune::desktop::api
