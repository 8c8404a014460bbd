#include "desktop/services/ui_dispatcher.h"

#include <gmock/gmock.h>

#include <thread>

#include "tests/support/qt.h"

namespace halvorune::desktop {
namespace {

TEST(UiDispatcher, TasksRunLaterOnTheUiThreadInOrderUnlessTheirTargetDied) {
    const UiDispatcher dispatcher;
    const auto poster = dispatcher.poster();
    const auto ui_thread = std::this_thread::get_id();
    auto doomed = std::make_unique<QObject>();
    std::vector<int> ran;

    poster.post_task([&] { ran.push_back(1); });
    poster.post(QPointer(doomed.get()), [&](QObject*) { ran.push_back(2); });
    std::thread([&] {
        poster.post_task([&] { ran.push_back(std::this_thread::get_id() == ui_thread ? 3 : -3); });
    }).join();
    doomed.reset();
    EXPECT_TRUE(ran.empty());

    ASSERT_TRUE(test::run_until([&] { return ran.size() >= 2; }));
    EXPECT_THAT(ran, testing::ElementsAre(1, 3));
}

TEST(UiDispatcher, ATaskMayDestroyItAndTheRestAreReleasedUnrun) {
    auto dispatcher = std::make_unique<UiDispatcher>();
    const auto poster = dispatcher->poster();
    const auto captured = std::make_shared<int>(0);

    poster.post_task([&] { dispatcher.reset(); });
    poster.post_task([captured] { ++*captured; });
    ASSERT_TRUE(test::run_until([&] { return !dispatcher; }));
    poster.post_task([captured] { ++*captured; });

    EXPECT_EQ(captured.use_count(), 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(*captured, 0);
}

}  // namespace
}  // namespace halvorune::desktop
