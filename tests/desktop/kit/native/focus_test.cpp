#include <gtest/gtest.h>

#include <QTest>

#include "desktop/kit/messages/dialog.h"
#include "desktop/kit/style/colours.h"
#include "tests/support/widgets.h"

namespace halvorune::desktop::kit {
namespace {

// Before main makes the application.
const bool on_system_screen = qputenv("HALVORUNE_TEST_PLATFORM", SYSTEM_SCREEN);

using test::colour_at;

// Windows activates a window as it opens, where X does it later: the default button then takes the focus
// at once, and the dialog tells it that a Tab brought it. Each time, no key was pressed.
TEST(FocusRing, ShowsOnADialogOnlyOnceAKeyMovesTheFocus) {
    QWidget window;
    window.resize(800, 600);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    Dialog dialog("Settings", "Done", &window);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    test::settle();
    Button* done = dialog.submit_button();
    // A ring sets the button apart from its own cyan fill.
    const QPoint inside_ring(done->width() / 2, 3);
    ASSERT_TRUE(done->hasFocus());
    EXPECT_NE(colour_at(done, inside_ring), colour::ink);

    test::press(done, Qt::Key_Backtab);
    test::press(dialog.cancel_button(), Qt::Key_Tab);
    ASSERT_TRUE(done->hasFocus());
    EXPECT_EQ(colour_at(done, inside_ring), colour::ink);

    // The program hands the keyboard on, as when an editor closes and its button takes the focus back.
    dialog.cancel_button()->setFocus(Qt::MouseFocusReason);
    done->setFocus(Qt::OtherFocusReason);
    test::settle();
    EXPECT_EQ(colour_at(done, inside_ring), colour::ink);
}

}  // namespace
}  // namespace halvorune::desktop::kit
