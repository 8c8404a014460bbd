#include <gmock/gmock.h>

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>

#include <algorithm>

#include "desktop/kit/controls/button.h"
#include "desktop/kit/controls/button_style.h"
#include "desktop/kit/controls/menu.h"
#include "desktop/kit/controls/selectable_list.h"
#include "desktop/kit/controls/toggles.h"
#include "desktop/kit/layout/boxes.h"
#include "desktop/kit/messages/dialog.h"
#include "desktop/kit/messages/note.h"
#include "desktop/kit/messages/toast.h"
#include "tests/support/widgets.h"

namespace halvorune::desktop::kit {
namespace {

using namespace test;

TEST(Button, KeepsItsOwnHeightUnderTheThemeAndRingsOnlyForTheKeyboard) {
    Row row;
    auto* first = row.add(new Button("First", {.size = ButtonSize::small}));
    auto* second =
        row.add(new Button("Close", {.size = ButtonSize::small, .icon = Icon::close, .icon_only = true}));
    auto* pill = row.add(new Pill("All", nullptr, 26));
    show_window(&row);
    EXPECT_EQ(first->height(), 30);
    EXPECT_EQ(second->size(), QSize(30, 30));
    EXPECT_EQ(pill->height(), 26);

    press(first, Qt::Key_Tab);
    EXPECT_EQ(colour_at(second, {15, 1}), colour::cyan);
    first->setFocus(Qt::MouseFocusReason);
    EXPECT_NE(colour_at(first, {15, 1}), colour::cyan);
}

// The ring is cyan, and so is what it surrounds on some controls.
TEST(FocusRing, StandsApartFromTheFillItSurrounds) {
    Row row;
    auto* pill = row.add(new Pill("All", nullptr, 26));  // The pointer rests on the first.
    auto* button = row.add(new Button("Save", {.variant = ButtonVariant::primary}));
    auto* check = row.add(new CheckBox);
    auto* toggle = row.add(new Switch("Auto"));
    pill->setChecked(true);
    check->setChecked(true);
    toggle->setChecked(true);
    show_window(&row);
    const auto track_top = [toggle] { return (toggle->height() - 20) / 2; };
    const std::tuple<QWidget*, QPoint, ARGB> rings[] = {
        {button, {button->width() / 2, 0}, colour::cyan},
        {pill, {pill->width() / 2, 0}, colour::cyan_fill},
        {check, {9, 0}, colour::cyan},
        {toggle, {toggle->width() - 26, track_top()}, colour::cyan},
    };
    for (const auto& [control, edge, fill] : rings) {
        SCOPED_TRACE(control->metaObject()->className());
        EXPECT_EQ(colour_at(control, edge + QPoint(0, 6)), fill);
        control->setFocus(Qt::TabFocusReason);
        EXPECT_EQ(colour_at(control, edge + QPoint(0, 1)), colour::cyan);
        EXPECT_EQ(colour_at(control, edge + QPoint(0, 3)), colour::ink);
        EXPECT_EQ(colour_at(control, edge + QPoint(0, 6)), fill);
    }
}

TEST(FocusRing, LeavesAnEmptyCheckBoxEmpty) {
    CheckBox check;
    show_window(&check);
    check.setFocus(Qt::TabFocusReason);
    EXPECT_EQ(colour_at(&check, {9, 1}), colour::cyan);
    for (const QPoint inside : {QPoint(9, 3), QPoint(3, 9), QPoint(9, 9)})
        EXPECT_EQ(colour_at(&check, inside), colour::text) << inside.x() << ", " << inside.y();
}

// The knob reaches into the ring's inner band.
TEST(FocusRing, LeavesTheSwitchKnobRound) {
    Switch toggle("Auto");
    show_window(&toggle);
    toggle.setFocus(Qt::TabFocusReason);
    const QPoint knob_top(toggle.width() - 36 + 2 + 8, (toggle.height() - 20) / 2 + 3);
    EXPECT_EQ(colour_at(&toggle, knob_top), colour::secondary);
}

TEST(Button, BusyTakesNoClicksAndGivesBackTextAndState) {
    Button button("Save", {.variant = ButtonVariant::primary});
    const QSignalSpy clicked(&button, &Button::clicked);
    show_window(&button);
    for (const bool enabled : {true, false}) {
        button.setEnabled(enabled);
        button.set_busy(true, "Saving…");
        button.set_busy(true, "Still saving…");
        click(&button);
        EXPECT_EQ(button.text(), "Still saving…");
        EXPECT_EQ(colour_at(&button, {4, 20}), colour::cyan);
        button.set_busy(false);
        EXPECT_EQ(button.text(), "Save");
        EXPECT_EQ(button.isEnabled(), enabled);
    }
    EXPECT_EQ(clicked.size(), 0);
}

TEST(Button, ColoursAndWeightFollowVariantStateAndOverride) {
    using namespace colour;
    const ButtonOverride plain;
    const ButtonOverride custom{.text = amber_text, .border = amber, .border_width = 1.5, .enabled = true};
    const ButtonState rest, hovered{.hovered = true}, pressed{.pressed = true}, disabled{.disabled = true};
    struct Case {
        ButtonStyle style;
        ButtonOverride custom;
        ButtonState state;
        ButtonColours colours;
        int weight;
    };
    const Case cases[] = {
        {{.variant = ButtonVariant::primary}, plain, hovered, {cyan_text, ink}, 700},
        {{.variant = ButtonVariant::secondary}, plain, hovered, {raised, text, caption}, 500},
        {{.variant = ButtonVariant::secondary}, plain, disabled, {raised, muted, line}, 500},
        {{}, plain, rest, {none, text, border}, 500},
        {{}, plain, pressed, {raised, text, border}, 500},
        {{.emphasis = true}, plain, rest, {none, cyan, border}, 500},
        {{.emphasis = true, .heavy = true}, plain, rest, {none, text, text}, 600},
        {{.variant = ButtonVariant::link, .link_tone = LinkTone::muted}, plain, hovered, {raised, text}, 500},
        {{.variant = ButtonVariant::link, .link_tone = LinkTone::amber, .inline_link = true},
         plain,
         hovered,
         {none, amber_text},
         400},
        {{.variant = ButtonVariant::danger, .dim_when_disabled = true},
         plain,
         disabled,
         {with_alpha(live, 115), with_alpha(white, 115)},
         700},
        {{.size = ButtonSize::hero}, custom, pressed, {with_alpha(amber_text, 48), amber_text, amber}, 700},
        {{}, custom, disabled, {none, with_alpha(amber_text, 128), amber}, 600},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(button_colours(c.style, c.custom, c.state), c.colours);
        EXPECT_EQ(button_type(c.style, c.custom, 14).weight, c.weight);
    }
    EXPECT_EQ(button_type({.size = ButtonSize::form}, plain, 16).px, 15);
}

TEST(Switch, ItsLabelWrapsBesideTheTrackAndNeverGetsLowerThanTheTrack) {
    Switch toggle("Send diagnostics to Halvorune support when something goes wrong");
    EXPECT_TRUE(toggle.hasHeightForWidth());
    for (const int width : {0, 40, 52}) EXPECT_GE(toggle.heightForWidth(width), 20);
    const int one_line = toggle.heightForWidth(toggle.sizeHint().width());
    EXPECT_GT(toggle.heightForWidth(200), one_line);
    EXPECT_EQ(toggle.minimumSizeHint(), QSize(92, toggle.sizeHint().height()));
    show_window(&toggle);
    click(&toggle);
    EXPECT_TRUE(toggle.isChecked());
    EXPECT_EQ(colour_at(&toggle, {toggle.width() - 28, toggle.height() / 2}), colour::cyan);
}

TEST(SelectableList, SkipsDisabledItemsAndKeepsItsSelectionAcrossARefresh) {
    SelectableList list;
    QStringList chosen;
    QObject::connect(&list, &SelectableList::chosen, [&](const QString& id) { chosen.append(id); });
    list.set_items({{.id = "a", .enabled = false}, {.id = "b"}, {.id = "c", .enabled = false}, {.id = "d"}});
    show_window(&list);
    for (const auto key : {Qt::Key_Down, Qt::Key_Up, Qt::Key_Down, Qt::Key_Down, Qt::Key_Home, Qt::Key_End})
        press(&list, key);
    EXPECT_EQ(chosen.join(""), "bdbd");
    for (const int row : {3, 2, 1}) click(&list, list.row_rect(row).center());
    EXPECT_EQ(chosen.join(""), "bdbdb");

    list.set_items({{.id = "d"}, {.id = "b"}});
    EXPECT_EQ(list.selected_key(), "b");
    list.set_items({{.id = "b", .enabled = false}});
    EXPECT_EQ(list.selected_key(), "");
    EXPECT_EQ(chosen.size(), 5);
}

TEST(Menu, OpensOnTheScreenAndGoesAwayOnEscape) {
    Button anchor("Account");
    show_window(&anchor);
    const QPointer<Menu> menu = new Menu(300, &anchor);
    const QSignalSpy closed(menu, &Menu::closed);
    const QSignalSpy signed_out(menu->add_item("Sign out", "sign_out"), &MenuButton::clicked);
    menu->open_below(&anchor);
    EXPECT_EQ(menu->x(), anchor.screen()->availableGeometry().left());
    EXPECT_EQ(menu->y(), anchor.geometry().bottom() + 7);

    click(menu, "sign_out");
    press(find(menu, "sign_out"), Qt::Key_Space);
    press(find(menu, "sign_out"), Qt::Key_Return);
    EXPECT_EQ(signed_out.size(), 3);
    press(menu, Qt::Key_Escape);
    EXPECT_EQ(closed.size(), 1);
    EXPECT_TRUE(menu.isNull());
}

TEST(Dialog, DimsTheWholeWindowWhileShownAndCanRefuseToGo) {
    QWidget window;
    Dialog dialog("Update", "Restart", new QWidget(&window));
    show_window(&window, {700, 500});
    dialog.set_dismissable(false);
    show_window(&dialog);
    window.resize(750, 550);
    EXPECT_EQ(find(&window, "scrim")->geometry(), window.rect());

    press(&dialog, Qt::Key_Escape);
    dialog.close();
    EXPECT_TRUE(dialog.isVisible());
    dialog.set_dismissable(true);
    click(&dialog, "cancel");
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(try_find(&window, "scrim"), nullptr);
}

TEST(Dialog, StandsInTheMiddleOfItsWindowAndStaysThereAsItGrows) {
    QWidget window;
    show_window(&window, {720, 560});
    window.move(40, 30);
    Dialog dialog("Run sheet", "Save", new QWidget(&window));
    show_window(&dialog);
    const auto off_middle = [&] { return dialog.geometry().center() - window.geometry().center(); };
    EXPECT_LE(off_middle().manhattanLength(), 1) << off_middle().x() << ", " << off_middle().y();

    const int height_before = dialog.height();
    auto* late = new QWidget;
    late->setFixedHeight(160);
    dialog.body()->addWidget(late);
    settle();
    EXPECT_GE(dialog.height(), height_before + 160);
    EXPECT_LE(off_middle().manhattanLength(), 1) << off_middle().x() << ", " << off_middle().y();
}

// Its body scrolls rather than the dialog reaching past its window, and it is whole again once the window is
// tall enough.
TEST(Dialog, StaysWithinItsWindowAsTheWindowChanges) {
    QWidget window;
    show_window(&window, {900, 448});
    window.move(0, 0);
    Dialog dialog("Change password", "Change password", &window);
    auto* tall = new QWidget;
    tall->setFixedHeight(500);
    dialog.body()->addWidget(tall);
    show_window(&dialog);
    for (const int height : {448, 900, 400}) {
        SCOPED_TRACE(height);
        window.resize(900, height);
        settle();
        EXPECT_TRUE(window.geometry().contains(dialog.geometry()));
        EXPECT_TRUE(find(&dialog, "submit")->isVisible());
        const auto* body = find<QScrollArea>(&dialog, "dialog_body");
        EXPECT_EQ(body->verticalScrollBar()->maximum() > 0, height < 800);
    }
}

// Tab from the buttons wraps round to the body's first field, which a scrolled body has taken out of view.
TEST(Dialog, BringsTheFocusedFieldIntoViewOfAScrolledBody) {
    QWidget window;
    show_window(&window, {900, 448});
    Dialog dialog("Change password", "Change password", &window);
    auto* first = new QLineEdit;
    auto* tall = new QWidget;
    tall->setFixedHeight(400);
    auto* last = new QLineEdit;
    for (QWidget* widget : {static_cast<QWidget*>(first), tall, static_cast<QWidget*>(last)})
        dialog.body()->addWidget(widget);
    show_window(&dialog);
    auto* body = find<QScrollArea>(&dialog, "dialog_body");
    const auto in_view = [body](const QWidget* widget) {
        return body->viewport()->rect().contains(
            QRect(widget->mapTo(body->viewport(), QPoint()), widget->size()));
    };
    ASSERT_GT(body->verticalScrollBar()->maximum(), 0);
    ASSERT_FALSE(in_view(last));

    press(first, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), last);
    EXPECT_TRUE(in_view(last));
    press(last, Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_TRUE(in_view(first));

    body->verticalScrollBar()->setValue(body->verticalScrollBar()->maximum());
    dialog.submit_button()->setFocus(Qt::TabFocusReason);
    press(dialog.submit_button(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), first);
    EXPECT_TRUE(in_view(first));
}

// A body that fits takes the height of its content at the dialog's width, not at a narrower one where a
// sentence would wrap: no empty band above and below it.
TEST(Dialog, ABodyThatFitsIsAsTallAsItsContent) {
    const QString consequences[] = {
        "They can no longer sign in.",
        "They can also manage Viewers, Channels, the team and billing.",
        "You can no longer manage Viewers, Channels, the team or billing, and you leave this screen. Only "
        "another Admin can make you an Admin again.",
    };
    QWidget window;
    show_window(&window, {1280, 800});
    for (const QString& consequence : consequences) {
        SCOPED_TRACE(consequence.toStdString());
        ConfirmDialog dialog("Make member@example.test an Admin?", consequence, "Make Admin", &window);
        show_window(&dialog);
        const auto* text = find<Label>(&dialog, "consequence");
        EXPECT_EQ(text->height(), text->heightForWidth(text->width()));
        EXPECT_EQ(dialog.height(), dialog.layout()->totalHeightForWidth(dialog.width()));
        EXPECT_EQ(find<QScrollArea>(&dialog, "dialog_body")->verticalScrollBar()->maximum(), 0);
    }
}

TEST(Dialog, ALongTitleWrapsAndStaysWholeAboveTheBody) {
    for (const int letters : {3, 25, 200}) {
        SCOPED_TRACE(letters);
        const QString title = QString("Deactivate %1@example.test?").arg(QString(letters, 'a'));
        ConfirmDialog dialog(title, "They can no longer sign in.", "Deactivate");
        dialog.show();
        settle();
        const auto* heading = find<Label>(&dialog, "dialog_title");
        EXPECT_LT(dialog.width(), 720);
        EXPECT_EQ(heading->text().remove(QChar(0x200B)), title);
        EXPECT_EQ(heading->height() > 2 * heading->fontMetrics().height(), letters == 200);
        EXPECT_GE(heading->height(), heading->heightForWidth(heading->width()));
        EXPECT_LE(heading->geometry().bottom(), find(&dialog, "consequence")->mapTo(&dialog, QPoint()).y());
    }
}

TEST(Dialog, GrowsToHoldAnErrorShownAfterItOpenedAndShrinksOnceItClears) {
    QWidget window;
    show_window(&window, {900, 700});
    ConfirmDialog dialog("Deactivate ada@example.test?", "They can no longer sign in.", "Deactivate",
                         &window);
    show_window(&dialog);
    const int height_before = dialog.height();
    dialog.show_error(
        "Couldn't reach the service, so nothing was changed. Check your connection and try "
        "again; if it keeps happening, tell whoever runs the service for your organisation.");
    settle();
    const auto* error = find<Label>(&dialog, "error");
    EXPECT_GE(error->height(), error->heightForWidth(error->width()));
    const QWidget* consequence = find(&dialog, "consequence");
    EXPECT_GT(error->y(), consequence->mapTo(&dialog, QPoint(0, consequence->height())).y());
    EXPECT_LT(error->geometry().bottom(), find(&dialog, "confirm_action")->y());

    dialog.show_error({});
    settle();
    EXPECT_EQ(dialog.height(), height_before) << "no empty band where the error was";
}

TEST(Dialog, ASubtitleStandsBesideTheTitle) {
    Dialog dialog("Run sheet", "Save", nullptr);
    dialog.set_subtitle("Drone 1");
    dialog.show();
    const auto* heading = find<Label>(&dialog, "dialog_title");
    const auto* subtitle = find<Label>(&dialog, "dialog_subtitle");
    EXPECT_EQ(heading->text(), "Run sheet");
    EXPECT_GT(subtitle->x(), heading->x() + heading->fontMetrics().horizontalAdvance("Run sheet"));
}

TEST(Confirm, RunsOnlyWhenTheActionIsTaken) {
    QWidget window;
    show_window(&window);
    int runs = 0;
    const auto ask = [&] {
        ConfirmDialog* dialog = confirm(&window, "Stop?", "It ends.", "Stop", [&] { ++runs; });
        show_window(dialog);
        return dialog;
    };
    press(ask()->focusWidget(), Qt::Key_Return);
    press(ask(), Qt::Key_Escape);
    EXPECT_EQ(runs, 0);
    click(ask(), "confirm_action");
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(try_find(&window, "confirm"), nullptr);

    ConfirmDialog* kept = ask();
    kept->set_keep_open(true);
    click(kept, "confirm_action");
    EXPECT_TRUE(kept->isVisible());
}

TEST(InlineMessage, AnActionMayReplaceItselfAndStaysLeftOfDismiss) {
    InlineMessage message;
    QString seen;
    message.set_dismiss("Hide", {});
    message.set_action("Retry", [&, captured = QString("still ") + "alive"] {
        message.set_action({}, {});
        seen = captured;
    });
    message.show_message("Failed.", MessageTone::danger);
    settle();
    EXPECT_LT(find(&message, "message_action")->x(), find(&message, "message_dismiss")->x());
    click(&message, "message_action");
    EXPECT_EQ(seen, "still alive");
    EXPECT_FALSE(is_shown(&message, "message_action"));
}

TEST(Toast, FitsItsHostAndHidesBeforeItsActionOrAfterItsTime) {
    QWidget host;
    auto* toast = new Toast(&host);
    show_window(&host, {300, 200});
    bool hidden_first = false;
    toast->show_message("A text that is far too wide for this small window", 0, "Undo",
                        [&] { hidden_first = toast->isHidden(); });
    settle();
    EXPECT_EQ(toast->x(), 16);
    EXPECT_EQ(toast->width(), 268);
    click(toast, "toast_action");
    EXPECT_TRUE(hidden_first);

    toast->show_message("Saved.", 1);
    EXPECT_LT(toast->width(), 200);
    EXPECT_TRUE(run_until([&] { return toast->isHidden(); }));
}

TEST(NoteBanner, ACompactBannerPutsItsNoteBesideTheIconWithoutKickerOrButtons) {
    NoteBanner banner;
    banner.set_editable(true);
    banner.set_note("Back in five minutes");
    show_window(&banner);
    const auto* note = banner.findChild<Label*>("note_text");
    const auto* edit = banner.findChild<QWidget*>("note_edit");
    const auto labels = banner.findChildren<Label*>();
    const Label* kicker = *std::ranges::find(labels, "Viewers see", &Label::full_text);
    EXPECT_EQ(note->font().pixelSize(), 15);
    EXPECT_TRUE(edit->isVisible());

    banner.set_compact(true);
    EXPECT_EQ(note->font().pixelSize(), 18);
    EXPECT_FALSE(edit->isVisible());
    EXPECT_FALSE(kicker->isVisible());
    banner.set_dense(true);
    EXPECT_EQ(note->font().pixelSize(), 15);

    banner.set_compact(false);
    EXPECT_TRUE(edit->isVisible());
    EXPECT_TRUE(kicker->isVisible());
    banner.set_note({});
    EXPECT_TRUE(banner.isHidden());
}

TEST(NoteEditor, CountsCodePointsAndCancelsOnEscape) {
    NoteEditor editor(4);
    const QSignalSpy cancelled(&editor, &NoteEditor::cancelled);
    editor.start("🎥");
    show_window(&editor);
    type(editor.input(), "🎬🎬ab");
    EXPECT_EQ(editor.text(), "🎥🎬🎬a");
    EXPECT_EQ(text_of(&editor, "note_count"), "4 / 4");
    EXPECT_EQ(editor.post_button()->text(), "Update");
    press(editor.input(), Qt::Key_Escape);
    EXPECT_EQ(cancelled.size(), 1);
}

}  // namespace
}  // namespace halvorune::desktop::kit
