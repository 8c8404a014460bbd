// The control room on a stage, as a Member sees it.
#pragma once

#include <gmock/gmock.h>

#include "desktop/screens/control/control_screen.h"
#include "desktop/screens/control/tile/channel_tile.h"
#include "tests/support/screen_bench.h"
#include "tests/support/widgets.h"

// Waits for a value, and shows the last one when it does not come.
#define ASSERT_BECOMES(actual, expected)                               \
    do {                                                               \
        (void)test::run_until([&] { return (actual) == (expected); }); \
        ASSERT_EQ(actual, expected);                                   \
    } while (false)

namespace halvorune::desktop::control {

class ControlRoom : public testing::Test {
protected:
    void build(Options options = {}) {
        using namespace std::chrono_literals;
        options.on_forbidden = [this] { ++refusals; };
        options.tick_ms = 20ms;
        options.retry_first_ms = 20ms;
        screen = std::make_unique<ControlScreen>(bench.context, std::move(options));
        test::show_window(screen.get(), {1900, 1000});
    }

    // The live topic is subscribed to before the control room's.
    void open(Options options = {}) {
        // A connection that came up later would reload everything, at a moment of its own.
        ASSERT_TRUE(test::run_until([&] { return bench.context.push.is_connected(); }));
        build(std::move(options));
        // The tiles come a slice at a time.
        ASSERT_TRUE(test::run_until([&] {
            return status()["loaded"].toBool() && stage.subscribers(stage.control_room_topic()) == 1 &&
                   bench.context.api.is_idle() &&
                   screen->findChildren<ChannelTile*>().size() == status()["channels"].toInt();
        }));
    }

    void finish_requests() {
        ASSERT_TRUE(test::run_until([&] { return bench.context.api.is_idle(); }));
    }

    ChannelTile* tile(const QString& name = "Main") const {
        return test::find<ChannelTile>(screen.get(), "tile_" + stage.channel_id(name));
    }
    QString text(const QString& name) const { return test::text_of(screen.get(), name); }
    QJsonObject status() const { return bench.status.document()["control"].toObject(); }
    kit::Dialog* dialog() const { return test::try_find<kit::Dialog>(screen.get()); }
    QJsonObject last_body(const QString& operation) const { return stage.requests(operation).back().body; }

    stage::Answer as_admin(const QString& operation, const QJsonObject& params,
                           const QJsonObject& body = {}) {
        return stage.call(stage::seeded::admin, operation, params, body);
    }

    stage::Stage stage;
    const QString main = stage.channel_id();
    test::ScreenBench bench{stage, stage::seeded::member};
    int refusals = 0;
    std::unique_ptr<ControlScreen> screen;
};

}  // namespace halvorune::desktop::control
