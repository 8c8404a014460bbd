#include "base/background_thread.h"

#include <gtest/gtest.h>

#include <future>

#include "tests/support/wait.h"

namespace halvorune {
namespace {

// Shared with the tasks, which a test that fails early may leave running.
using Count = std::shared_ptr<test::Watched<int>>;

// At this pace, with each thread ending before the next begins, a detached one of MinGW's was lost now and
// then under Wine.
TEST(BackgroundThread, EveryTaskRunsOnceAlsoWhenThreadsComeAndGoQuickly) {
    constexpr int tasks = 300;
    const Count ran = std::make_shared<test::Watched<int>>();
    for (int i = 0; i < tasks; ++i) {
        run_in_background([ran] { ran->change([](int& count) { ++count; }); });
        ASSERT_TRUE(ran->wait_for(i + 1)) << "task " << i << " never ran";
    }
    std::promise<int> promise;  // A task that can only be moved.
    std::future<int> answer = promise.get_future();
    run_in_background([promise = std::move(promise)]() mutable { promise.set_value(7); });
    ASSERT_EQ(answer.wait_for(test::patience), std::future_status::ready);
    EXPECT_EQ(answer.get(), 7);
}

TEST(BackgroundThread, ATaskThatHangsHoldsUpNoOther) {
    const auto let_go = std::make_shared<test::Watched<bool>>(false);
    const Count ran = std::make_shared<test::Watched<int>>();
    run_in_background([let_go, ran] {
        (void)let_go->wait_for(true);
        ran->change([](int& count) { ++count; });
    });
    for (int i = 0; i < 3; ++i) run_in_background([ran] { ran->change([](int& count) { count += 10; }); });
    EXPECT_TRUE(ran->wait_for(30));
    let_go->set(true);
    EXPECT_TRUE(ran->wait_for(31));
}

}  // namespace
}  // namespace halvorune
