/*
 * Builds the widgets that list Channels by state: a tickable live row, an up-next row and card, a
 * muted offline row, and the caption for a group. Rows and cards are filled from a Channel once
 * and nothing here updates them, so a changed Channel needs a new widget. Only the live row
 * handles the mouse itself: a left click anywhere in it ends as a click on its check box, so a
 * listener on that box need not watch the row. The make functions return widgets without a parent,
 * which the caller has to place in a layout or delete.
 */
#include "desktop/screens/watch/channel_rows.h"

#include <QMouseEvent>

#include "desktop/kit/controls/toggles.h"
#include "desktop/kit/icons/icons.h"
#include "desktop/kit/layout/boxes.h"
#include "desktop/kit/status/badge.h"
#include "desktop/kit/text/label.h"

namespace halvorune::desktop::watch {
namespace {

namespace colour = kit::colour;
using kit::Label;

// Both lines wrap, so a long title makes the row taller instead of being cut.
kit::Stack* make_two_lines(const QString& first, const QString& second, bool greyed = false) {
    auto* lines = new kit::Stack(2);
    lines->add(new Label(first, {.type = {.px = 14, .weight = 600, .tabular = true},
                                 .colour = greyed ? colour::muted : colour::text,
                                 .wrap = true}));
    lines->add(new Label(
        second, {.type = {.px = 12}, .colour = greyed ? colour::muted : colour::secondary, .wrap = true}));
    return lines;
}

}  // namespace

LiveRow::LiveRow(const Channel& channel, Look look)
    : kit::Panel(kit::PanelKind::outlined), check_box_(new kit::CheckBox) {
    // Fill and border share one colour, so a tick tints the whole row and draws no outline.
    const kit::ARGB fill = look.ticked ? colour::cyan_fill : colour::window;
    set_colours(fill, fill);
    set_padding(10, 10);
    setCursor(look.disabled ? Qt::ArrowCursor : Qt::PointingHandCursor);
    if (look.disabled) setToolTip("4 Broadcasts are in view. Untick one to add this one.");

    // A Channel without a title shows its name on both lines: title "" and name "Chess" give
    // "Chess" over "Chess".
    const QString title = channel.title.isEmpty() ? channel.name : channel.title;
    // The box carries the Channel's id, so code that holds only the box can tell which Channel it
    // stands for.
    check_box_->setObjectName(channel.id);
    check_box_->setAccessibleName(title);
    // Set before the constructor returns, when no caller can have connected to the box yet, so the
    // initial state isn't taken for a member's tick.
    check_box_->setChecked(look.ticked);
    check_box_->setEnabled(!look.disabled);

    auto* row = add(new kit::Row(12));
    row->add(check_box_, 0, Qt::AlignVCenter);
    kit::Stack* lines = row->add(make_two_lines(title, channel.name, look.disabled), 1, Qt::AlignVCenter);
    if (!look.waiting) {
        row->add(new kit::Badge("LIVE", kit::Tone::live), 0, Qt::AlignVCenter);
        return;
    }
    // Beside the texts the wide badge would squeeze the title into a narrow column of short lines.
    lines->add_spacing(4);
    lines->add(new kit::Badge("RECONNECTING", kit::Tone::reconnecting), 0, Qt::AlignLeft);
}

void LiveRow::mousePressEvent(QMouseEvent* event) {
    // Accepting the press makes Qt send the matching release to this row. Other buttons are
    // ignored and pass on to the parent.
    event->setAccepted(event->button() == Qt::LeftButton);
}

void LiveRow::mouseReleaseEvent(QMouseEvent* event) {
    // Letting go outside the row cancels the click, as with an ordinary button.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        check_box_->click();
    kit::Panel::mouseReleaseEvent(event);
}

QWidget* make_caption(const QString& text, QMargins margins) {
    auto* caption =
        new Label(text, {.type = {.px = 11, .weight = 600, .letter_spacing = 0.1, .uppercase = true},
                         .colour = colour::caption});
    caption->setContentsMargins(margins);
    return caption;
}

QWidget* make_up_next_row(const Channel& channel) {
    auto* panel = new kit::Panel(kit::PanelKind::outlined);
    panel->set_colours(colour::window, colour::raised);
    panel->set_padding(10, 10);
    panel->setAccessibleName(up_next_text(channel));
    auto* row = panel->add(new kit::Row(12));
    row->add(new kit::IconView(kit::Icon::clock, 18, colour::cyan));
    row->add(make_two_lines(up_next_text(channel), channel.name + " · no video yet"), 1);
    return panel;
}

// Both texts elide where the list's row wraps, so a narrow area doesn't make the card taller.
QWidget* make_up_next_card(const Channel& channel) {
    auto* card = new kit::Panel;
    card->set_padding(18, 16);
    card->setAccessibleName(up_next_text(channel));
    auto* row = card->add(new kit::Row(14));
    row->add(new kit::IconView(kit::Icon::clock, 22, colour::cyan));
    auto* lines = row->add(new kit::Stack(2), 1);
    lines->add(new Label(up_next_text(channel), {.type = {.px = 16, .weight = 600}, .elide = true}));
    lines->add(new Label(channel.name, {.type = {.px = 13}, .colour = colour::secondary, .elide = true}));
    return card;
}

// With no panel around it the row sets its own padding, whose first value matches that of the live
// and up-next rows.
QWidget* make_offline_row(const Channel& channel) {
    auto* row = new kit::Row(12);
    row->set_padding(10, 6);
    row->add(new kit::IconView(kit::Icon::ring, 18, colour::muted));
    row->add(new Label(channel.name, {.colour = colour::muted, .wrap = true}), 1);
    return row;
}

}  // namespace halvorune::desktop::watch
