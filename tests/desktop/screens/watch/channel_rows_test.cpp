/*
 * Builds the same live row twice, without and with the waiting flag, and compares the room its
 * title gets. Each measurement has its own window and hands back only a rectangle, so no widget
 * pointer outlives it.
 */
#include "desktop/screens/watch/channel_rows.h"

#include <gtest/gtest.h>

#include <QVBoxLayout>

#include "desktop/kit/text/label.h"
#include "tests/support/widgets.h"

namespace halvorune::desktop::watch {
namespace {

// In the Channel list's width a RECONNECTING badge once squeezed a long title into six short lines.
TEST(LiveRowTest, AReconnectingBadgeLeavesTheTitleItsWidth) {
    const Channel channel{.id = "CHN1",
                          .name = "Drone 1",
                          .state = Channel::State::live,
                          .broadcast_id = "BRD1",
                          .title = "Championship final of the season · heat 3 of 4"};
    const auto title_of = [&](bool waiting) {
        QWidget list;
        auto* column = new QVBoxLayout(&list);
        // The side margins leave the row 275 of the list's 299 px.
        column->setContentsMargins(12, 0, 12, 0);
        auto* row = new LiveRow(channel, {.ticked = true, .waiting = waiting});
        column->addWidget(row);
        test::show_window(&list, {299, 400});
        test::settle();
        for (const auto* label : row->findChildren<kit::Label*>()) {
            if (label->full_text() == channel.title) return label->geometry();
        }
        return QRect();
    };
    const QRect live = title_of(false);
    const QRect waiting = title_of(true);
    // Two titles that were not found would give equal empty rectangles and pass both comparisons
    // below, so both must be valid first.
    ASSERT_TRUE(live.isValid() && waiting.isValid());
    EXPECT_GE(waiting.width(), live.width());
    EXPECT_LE(waiting.height(), live.height());
}

}  // namespace
}  // namespace halvorune::desktop::watch
