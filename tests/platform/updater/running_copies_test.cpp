// How an installation tells that copies of the program run from it.
#include <gmock/gmock.h>

#include <QTemporaryDir>

#include <future>

#ifdef _WIN32
#include "platform/windows/updater/running_copies.h"

namespace halvorune::platform::updater {
namespace {

using namespace std::chrono_literals;

TEST(RunningCopies, EveryCopyHoldsTheMarkAndTheLastToEndLetsGo) {
    const QTemporaryDir root;
    const std::filesystem::path path = QFileInfo(root.path()).filesystemFilePath();
    EXPECT_FALSE(copies_running(path));
    auto first = std::make_unique<RunningMark>(path);
    // Two copies side by side, as a user may run them.
    auto second = std::make_unique<RunningMark>(path);
    EXPECT_TRUE(first->held());
    EXPECT_TRUE(second->held());
    EXPECT_TRUE(copies_running(path));
    EXPECT_FALSE(wait_for_copies_to_end(path, 300ms));

    first.reset();
    EXPECT_TRUE(copies_running(path));
    auto ending = std::async(std::launch::async, [&] {
        std::this_thread::sleep_for(500ms);
        second.reset();
    });
    EXPECT_TRUE(wait_for_copies_to_end(path, 60s));
    ending.get();
    EXPECT_FALSE(copies_running(path));
    // A root that isn't there has nothing running from it.
    EXPECT_FALSE(copies_running(path / L"gone"));
}

}  // namespace
}  // namespace halvorune::platform::updater
#endif
