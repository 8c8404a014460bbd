#include "desktop/services/media_factory.h"

#include <gmock/gmock.h>

#include <atomic>
#include <thread>

extern "C" {
#include <libavutil/log.h>
}

#include "media/engine/sender_engine.h"
#include "media/present/d3d11_presenter.h"
#include "platform/linux/com_object.h"
#include "tests/support/ticket_office.h"
#include "tests/support/wait.h"

namespace halvorune::desktop {
namespace {

TEST(MediaFactory, DrawsOnlyOnWindowSystemsThatItKnows) {
    const std::pair<const char*, bool> cases[] = {{"xcb", true},   {"windows", true},      {"Windows", false},
                                                  {"xcb2", false}, {"wayland-egl", false}, {"", false}};
    for (const auto& [name, draws] : cases) {
        const auto presenter = make_presenter_for(parse_window_system(name), {}, {});
        EXPECT_EQ(dynamic_cast<media::D3D11Presenter*>(presenter.get()) != nullptr, draws) << name;
    }
    EXPECT_EQ(parse_window_system("wayland-egl"), WindowSystem::wayland);
}

// The system's encoder needs COM on the encode thread, also when no camera was ever opened.
TEST(MediaFactory, TakesTheProcessIntoCOMsApartmentBeforeAnyCamera) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows's own COM keeps no count of the apartment's users, as the Linux stand-in does";
#endif
    test::TicketOffice office;
    const auto factory = make_media_factory(office, {.capture = false});
    EXPECT_EQ(platform::apartment_usages, 1);
}

TEST(MediaFactory, TheNewestFactoryHearsFfmpegsWarnings) {
    test::TicketOffice office;
    std::vector<std::string> lines;
    const auto factory = [&](const std::string& name) {
        return make_media_factory(office,
                                  {.log = [&lines, name](std::string_view category, const std::string& line) {
                                      lines.push_back(name + " " + std::string(category) + ": " + line);
                                  }});
    };
    auto older = factory("older"), newer = factory("newer");
    older.reset();
    av_log(nullptr, AV_LOG_INFO, "chatter\n");
    av_log(nullptr, AV_LOG_ERROR, "\r\n");
    av_log(nullptr, AV_LOG_WARNING, "trouble %d\r\n", 1);
    newer.reset();
    av_log(nullptr, AV_LOG_ERROR, "too late\n");
    EXPECT_THAT(lines, testing::ElementsAre("newer ffmpeg: trouble 1"));
}

TEST(MediaFactory, DroppingASenderReturnsAtOnceAndTheFactoryWaitsForIt) {
    test::TicketOffice office;
    auto factory = make_media_factory(office, {.capture = false});
    auto sender = factory->make_sender();
    // Shared, so that a factory that doesn't wait fails the test rather than crashing it.
    struct Release {
        test::Watched<bool> dropped;
        std::atomic<bool> ended = false;
    };
    const auto release = std::make_shared<Release>();
    sender->stop([release] {
        // In vain only when dropping the sender waited for its release.
        const bool dropped_first = release->dropped.wait_for(true);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        release->ended = dropped_first;
    });
    sender.reset();
    release->dropped.set(true);
    factory.reset();
    EXPECT_TRUE(release->ended);
}

}  // namespace
}  // namespace halvorune::desktop
