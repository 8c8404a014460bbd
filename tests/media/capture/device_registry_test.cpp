/*
 * Checks how capture devices become a named list that stays current, with a fake feed or a
 * scripted enumerator in place of the system. A DeviceRegistry owns its feed, lists it again at a
 * change or on request, and tells its subscribers when the result differs. The tests keep a raw
 * pointer to the feed to change it or hold it up, which is good only while the registry lives.
 * Results can come later than the call that causes them, so the tests poll with wait_until.
 */
#include "media/capture/device/device_registry.h"

#include <gmock/gmock.h>

#include "media/capture/device/mode_choice.h"
#include "media/capture/mf/device_feed.h"
#include "tests/media/capture/fake_feed.h"
#include "tests/support/wait.h"

namespace halvorune::media::capture::device {
namespace {

using namespace std::chrono_literals;
using test::FakeFeed;
using test::patience;
using test::wait_until;
using testing::ElementsAre;

const FeedDevice cam{.id = "cam", .address = "at-1", .name = "Cam"};
const FeedDevice desk{.id = "desk", .address = "at-2", .name = "Desk"};

TEST(DeviceNaming, TellsTwinsApartAndRemembersThem) {
    const FakeFeed feed;
    DeviceNaming naming;
    const auto listed = [&](FakeFeed::Devices devices) {
        std::vector<std::string> lines;
        for (const auto& [device, address] : naming.derive_entries(feed, std::move(devices))) {
            lines.push_back(device.uri + " " + device.name);
        }
        return lines;
    };
    // The k entries share an id, so the URI takes the second field too, while the lone d needs
    // nothing more. The j entries share that field as well and fall back on the address. The entry
    // without an id is left out and uses up no number, so the next Cam is (#3). The last entry
    // repeats address 6 and is dropped.
    EXPECT_THAT(listed({{"k", "A", "1", "Cam"},
                        {"k", "B", "2", "Cam"},
                        {"", "", "3", "Cam"},
                        {"d", "", "4", "Desk"},
                        {"j", "X", "5", "Cam"},
                        {"j", "X", "6", "J"},
                        {"j", "X", "6", "Again"}}),
                ElementsAre("mf:k@A Cam", "mf:k@B Cam (#2)", "mf:d Desk", "mf:j@5 Cam (#3)", "mf:j@6 J"));
    // B is now the only k, yet keeps the URI it had beside its twin. The (#2) is worked out for
    // each list and goes.
    EXPECT_THAT(listed({{"k", "B", "2", "Cam"}, {"j", "X", "6", "J"}}),
                ElementsAre("mf:k@B Cam", "mf:j@6 J"));
}

TEST(DeviceRegistry, ListsAtAChangeAndOnceMoreWhenItHasSettledAndNotifiesOnlyOfDifferences) {
    auto* feed = new FakeFeed({}, 30ms);
    DeviceRegistry registry{std::unique_ptr<DeviceFeed>(feed)};
    std::atomic<int> changes = 0;
    Subscription subscription = registry.on_change([&] { ++changes; });
    ASSERT_TRUE(registry.wait_listed(patience));

    feed->change_to({cam});
    ASSERT_TRUE(wait_until([&] { return feed->listings == 3; }));
    EXPECT_EQ(registry.lookup("cam"), "at-1");
    EXPECT_EQ(registry.devices(0ms).size(), 1U);
    ASSERT_TRUE(wait_until([&] { return feed->listings == 4; }));
    // Going from no devices to cam is the one difference among these listings, so one call is
    // right.
    EXPECT_EQ(changes, 1);
}

TEST(DeviceRegistry, SurvivesAFeedOrASubscriberThatThrows) {
    auto* feed = new FakeFeed({cam});
    feed->broken = true;
    DeviceRegistry registry{std::unique_ptr<DeviceFeed>(feed)};
    EXPECT_TRUE(registry.wait_listed(patience));
    EXPECT_FALSE(registry.lookup("cam"));

    // Calling an empty std::function throws std::bad_function_call, which makes this the
    // subscriber that throws. Finding desk later shows that listing goes on after it.
    const Subscription empty = registry.on_change({});
    feed->broken = false;
    registry.request_refresh();
    ASSERT_TRUE(wait_until([&] { return registry.lookup("cam").has_value(); }));
    feed->change_to({desk});
    EXPECT_TRUE(wait_until([&] { return registry.lookup("desk").has_value(); }));
}

TEST(DeviceMonitor, ASubscriptionOutlivesItAndEndsSafelyFromAnyThread) {
    auto* feed = new FakeFeed;
    auto monitor = make_device_monitor(std::make_shared<DeviceRegistry>(std::unique_ptr<DeviceFeed>(feed)));
    std::atomic<int> once_calls = 0;
    std::atomic<int> slow_calls = 0;
    std::atomic<bool> running = false;
    Subscription once;
    once = monitor->on_change([&] {
        ++once_calls;
        // Runs inside the callback that it ends, so it can't wait for that callback to finish, as
        // slow.reset() does below.
        once.reset();
    });
    Subscription slow = monitor->on_change([&] {
        running = true;
        ++slow_calls;
        std::this_thread::sleep_for(30ms);
        running = false;
    });
    const Subscription keeps_the_registry = monitor->on_change([] {});
    monitor.reset();

    feed->change_to({cam});
    ASSERT_TRUE(wait_until([&] { return slow_calls == 1; }));
    feed->change_to({desk});
    // The count goes up before the 30 ms sleep, so the second call is normally still running here
    // and reset() has to wait for it.
    ASSERT_TRUE(wait_until([&] { return slow_calls == 2; }));
    slow.reset();
    EXPECT_FALSE(running);
    EXPECT_EQ(once_calls, 1);
}

TEST(DeviceRegistry, ACallbackMayOwnAnotherSubscription) {
    auto* feed = new FakeFeed;
    DeviceRegistry registry{std::unique_ptr<DeviceFeed>(feed)};
    std::atomic<int> owned_calls = 0;
    const auto owned = [&] {
        return std::make_shared<Subscription>(registry.on_change([&] { ++owned_calls; }));
    };
    // The callback is the sole owner of the subscription in held, so ending the outer one ends the
    // inner one on the way. Destroying callbacks under a non-recursive lock would hang here.
    Subscription ended_here = registry.on_change([held = owned()] {});
    ended_here.reset();

    Subscription ends_itself;
    ends_itself = registry.on_change([&, held = owned()] { ends_itself.reset(); });
    std::atomic<int> passes = 0;
    const Subscription last = registry.on_change([&] { ++passes; });
    feed->change_to({cam});
    ASSERT_TRUE(wait_until([&] { return passes == 1; }));
    feed->change_to({desk});
    ASSERT_TRUE(wait_until([&] { return passes == 2; }));
    // The first owned subscription ended before any change. The second was registered before its
    // owner, as the capture is made first, and is called for cam; the owner then ends both, so
    // desk adds nothing.
    EXPECT_EQ(owned_calls, 1);
}

TEST(DeviceRegistry, ADeferredTeardownNeverWaitsAndReportsBeingLate) {
    auto* feed = new FakeFeed;
    // Holds up the first listing inside the feed, so the registry can't get past it before the
    // unlock below.
    feed->mutex.lock();
    auto registry = std::make_shared<DeviceRegistry>(std::unique_ptr<DeviceFeed>(feed));
    const auto late = std::make_shared<std::atomic<int>>();
    auto handle = defer_registry_teardown(std::move(registry), 20ms, [late] { ++*late; });
    EXPECT_TRUE(handle->devices(1ms).empty());

    handle.reset();
    EXPECT_TRUE(wait_until([&] { return *late == 1; }));
    feed->mutex.unlock();

    handle = defer_registry_teardown(std::make_shared<DeviceRegistry>(std::make_unique<FakeFeed>()), 1h,
                                     [late] { ++*late; });
    handle.reset();
    // The test's own copy is the last one once both callbacks are destroyed, so this teardown has
    // ended without being late.
    EXPECT_TRUE(wait_until([&] { return late.use_count() == 1; }));
    EXPECT_EQ(*late, 1);
}

TEST(MfDeviceFeed, ProbesADeviceOnceForEachAppearance) {
    struct Enumerator final : mf::DeviceEnumerator {
        std::vector<mf::EnumeratedDevice> list() override {
            const int listing = listings++;
            if (listing == 2) throw std::runtime_error("busy");
            if (listing == 4) return {};
            return {{"CAM", "First"}, {"cam", "Second"}};
        }
        std::optional<std::vector<Mode>> modes(const std::string& /*id*/, bool& /*refused*/) override {
            probed_at.push_back(listings - 1);
            if (probed_at.size() == 1) return std::nullopt;
            return std::vector<Mode>{{640, 480, 30}};
        }
        bool watch(std::function<void()> /*on_change*/) override { return false; }

        std::atomic<int> listings = 0;
        std::vector<int> probed_at;
    };
    auto* enumerator = new Enumerator;
    const auto registry = mf::make_device_registry(std::unique_ptr<Enumerator>(enumerator), 0ms);
    ASSERT_TRUE(wait_until([&] {
        registry->request_refresh();
        return enumerator->listings > 6;
    }));

    // The probe in listing 0 gives nothing, so listing 1 tries again and succeeds. Listing 2
    // throws, which doesn't count as the device going away, so 3 needs no probe. Listing 4 is
    // empty, so 5 probes afresh. CAM and cam count as one device, or there would be more probes
    // than these.
    EXPECT_THAT(enumerator->probed_at, ElementsAre(0, 1, 5));
    EXPECT_THAT(registry->devices(0ms),
                ElementsAre(testing::Field(&ListedDevice::name, "First · 640×480 at 30 fps")));
}

TEST(ModeChoice, SettlesSizeThenRateThenFormat) {
    using enum PixelFormat;
    const std::vector<Mode> webcam{{640, 480, 30, 1, yuy2},   {1280, 720, 10, 1, yuy2},
                                   {1920, 1080, 5, 1, yuy2},  {1280, 720, 30, 1, mjpg},
                                   {1920, 1080, 30, 1, mjpg}, {1920, 1080, 60, 1, mjpg},
                                   {3840, 2160, 30, 1, mjpg}, {1920, 1080, 30, 1, nv12}};
    struct Case {
        std::vector<Mode> modes;
        SourceSpec spec;
        std::size_t chosen;
    };
    // With fps_num 15 the size is settled first at 1080p; then 5 fps wins, being 10 away where 30
    // fps is 15 away, although 720p has a nearer 10 fps. Without a request, 1080p at 5 fps gives
    // way to 720p at 25. Ties go up: 26 over 24 for 25, and 680 over 600 for 640. 960x960 and
    // 1280x720 both have 921,600 pixels, and the wider wins.
    const Case cases[] = {
        {webcam, {}, 5},
        {webcam, {.width = 1280}, 3},
        {webcam, {.fps_num = 15}, 2},
        {webcam, {.fps_num = 30}, 7},
        {{{3840, 2160, 30}, {2560, 1440, 30}}, {}, 1},
        {{{1920, 1080, 5}, {1280, 720, 25}}, {}, 1},
        {{{1280, 720, 5}, {1920, 1080, 5}}, {}, 1},
        {{{1920, 1080, 120}, {1920, 1080, 90}}, {}, 1},
        {{{1280, 720, 24}, {1280, 720, 26, 1, mjpg}}, {.fps_num = 25}, 1},
        {{{960, 960, 30}, {1280, 720, 30}}, {}, 1},
        {{{600, 480, 30}, {680, 480, 30}}, {.width = 640}, 1},
    };
    for (const auto& [modes, spec, chosen] : cases)
        EXPECT_EQ(choose_mode(modes, spec), modes[chosen]) << format_mode(modes[chosen]);
    EXPECT_FALSE(
        choose_mode(std::vector<Mode>{{640, 480, 30, 1, i420}, {640, 480, 30, 0}, {0, 480, 30}}, {}));
}

}  // namespace
}  // namespace halvorune::media::capture::device
