/*
 * Styles and paints the dropdown and the date field so that both share their measures, colours and
 * chevron. Style sheets built from PickerMetrics shape the box and suppress Qt's own arrow; each
 * paintEvent lets the control be drawn first and then puts the chevron on top. The dropdown also
 * rebuilds its options while holding on to the selected value, and changes its sheet when it turns
 * invalid.
 */
#include "desktop/kit/forms/pickers.h"

#include <QAbstractButton>
#include <QCalendarWidget>
#include <QPainter>
#include <QStandardItemModel>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QStyledItemDelegate>
#include <QTextCharFormat>

#include <algorithm>
#include <utility>

#include "desktop/kit/icons/icons.h"
#include "desktop/kit/style/fonts.h"
#include "desktop/kit/style/surface.h"
#include "desktop/kit/text/format.h"
#include "desktop/kit/text/tool_tip.h"

namespace halvorune::desktop::kit {

namespace {

// All in pixels. chevron_room is kept free of text at the right edge, and chevron_from_right is
// the distance from that edge to the chevron's centre.
struct PickerMetrics {
    int height;
    int font_px;
    int padding;
    int chevron_room;
    int chevron_from_right;
};

PickerMetrics picker_metrics(PickerSize size) {
    return size == PickerSize::large ? PickerMetrics{48, 15, 14, 34, 20} : PickerMetrics{40, 14, 12, 32, 18};
}

// %6 serves twice, as the right padding and as the width of the drop-down area, so the text stops
// where the chevron's room begins. The arrow is given no image or size because
// paint_picker_chevron draws it.
QString picker_style_sheet(const QString& selector, PickerSize size, ARGB border, ARGB focused_border) {
    const PickerMetrics metrics = picker_metrics(size);
    return QString(
               "%1 { background: %2; color: %3; border: 1px solid %4; border-radius: 8px; padding: 0 %5px; "
               "padding-right: %6px; }"
               "%1:focus { border-color: %7; }"
               "%1:disabled { color: %8; border-color: %9; }"
               "%1::drop-down { width: %6px; border: 0; }"
               "%1::down-arrow { image: none; width: 0; height: 0; }")
        .arg(selector, css_colour(colour::raised), css_colour(colour::text), css_colour(border),
             QString::number(metrics.padding), QString::number(metrics.chevron_room),
             css_colour(focused_border), css_colour(colour::muted), css_colour(colour::line));
}

QString list_style_sheet(ARGB border) {
    return QString(
               "QComboBox QAbstractItemView { background: %1; color: %2; border: 1px solid %3; padding: 4px; "
               "outline: 0; "
               "selection-background-color: %4; selection-color: %5; }"
               "QComboBox QAbstractItemView::item { border: 0; padding: 6px 8px; }"
               "QComboBox QAbstractItemView::item:selected { background: %4; }"
               "QComboBox QAbstractItemView::item:disabled { color: %6; }")
        .arg(css_colour(colour::surface), css_colour(colour::text), css_colour(border),
             css_colour(colour::cyan_fill), css_colour(colour::cyan_text), css_colour(colour::muted));
}

// Call it only when no other painter is active on the picker. A large picker 200 wide and 48 high
// has its chevron centred at 180, 24.
void paint_picker_chevron(QWidget* picker, PickerSize size) {
    QPainter painter(picker);
    paint_chevron(&painter,
                  QPointF(picker->width() - picker_metrics(size).chevron_from_right, picker->height() / 2.0),
                  4.5, picker->isEnabled() ? colour::secondary : colour::muted);
}

// Qt's own arrows are green and its weekends pure red, whatever the palette.
void dress_calendar(QCalendarWidget* calendar) {
    QTextCharFormat weekend;
    weekend.setForeground(to_qcolor(colour::secondary));
    for (const auto day : {Qt::Saturday, Qt::Sunday}) calendar->setWeekdayTextFormat(day, weekend);
    for (const auto& [name, icon] : {std::pair("qt_calendar_prevmonth", Icon::chevron_left),
                                     std::pair("qt_calendar_nextmonth", Icon::chevron_right)}) {
        // These are the object names of Qt's own buttons inside the calendar; if one is not found,
        // its arrow simply keeps its look.
        if (auto* arrow = calendar->findChild<QAbstractButton*>(name))
            arrow->setIcon(make_icon(icon, 12, colour::text));
    }
}

}  // namespace

Dropdown::Dropdown(PickerSize size, QWidget* parent) : QComboBox(parent), size_(size) {
    setObjectName("dropdown");
    setFont(kit::font({picker_metrics(size).font_px}));
    setFixedHeight(picker_metrics(size).height);
    setCursor(Qt::PointingHandCursor);
    // The preferred width follows the minimum length set below, not the longest option, so a long
    // text cannot stretch the form.
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    setMinimumContentsLength(12);
    setItemDelegate(new QStyledItemDelegate(this));  // The default one ignores the list's style sheet.
    restyle();
}

void Dropdown::set_options(const std::vector<Option>& options) {
    // Taken before refill, which clears the items and the selection with them.
    const QVariant value = currentData();
    refill(options);
    if (set_current(value)) return;
    // Reached when the old value is gone or there was none, as on the first fill. A disabled
    // option at the front is passed over; with none enabled, nothing further is chosen.
    const auto first_enabled = std::ranges::find_if(options, &Option::enabled);
    if (first_enabled != options.end()) setCurrentIndex(static_cast<int>(first_enabled - options.begin()));
}

bool Dropdown::set_current(const QVariant& value) {
    // An unset value is not looked up, so it counts as not found and the selection stays.
    const int index = value.isValid() ? findData(value) : -1;
    if (index >= 0) setCurrentIndex(index);
    return index >= 0;
}

void Dropdown::set_invalid(bool invalid) {
    // exchange returns the old state, so the style sheet is rebuilt only when the state really
    // changes.
    if (std::exchange(invalid_, invalid) != invalid) restyle();
}

void Dropdown::paintEvent(QPaintEvent*) {
    {
        // As QComboBox paints itself, but a text too long for the field ends in an ellipsis, not at its edge.
        QStylePainter painter(this);
        QStyleOptionComboBox option;
        initStyleOption(&option);
        const QRect field =
            style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
        // Only the copy in the style option is shortened; the item and currentText keep the full
        // text.
        option.currentText = fontMetrics().elidedText(option.currentText, Qt::ElideRight, field.width());
        painter.drawComplexControl(QStyle::CC_ComboBox, option);
        painter.drawControl(QStyle::CE_ComboBoxLabel, option);
    }
    // The block above has ended its painter by now; Qt allows only one active painter on a widget.
    paint_picker_chevron(this, size_);
}

void Dropdown::refill(const std::vector<Option>& options) {
    // Clearing and adding move the current index, and listeners such as a form would take each
    // move for a choice by the user.
    const QSignalBlocker quiet(this);
    clear();
    auto* items = qobject_cast<QStandardItemModel*>(model());
    for (const Option& option : options) {
        // The count before adding is the index that the new item will get.
        const int index = count();
        addItem(bounded_text(option.text), option.data);
        if (!option.detail.isEmpty()) setItemData(index, plain_tool_tip(option.detail), Qt::ToolTipRole);
        // Only a QStandardItemModel, QComboBox's default, offers items to disable; with another
        // model the option would stay enabled.
        if (!option.enabled && items) items->item(index)->setEnabled(false);
    }
}

void Dropdown::restyle() {
    // An invalid dropdown keeps the error colour with focus too; otherwise the cyan focus border
    // would hide it.
    const ARGB border = invalid_ ? colour::error : colour::border;
    setStyleSheet(picker_style_sheet("QComboBox", size_, border, invalid_ ? colour::error : colour::cyan) +
                  list_style_sheet(border));
}

DateField::DateField(PickerSize size, QWidget* parent) : QDateEdit(parent), size_(size) {
    setObjectName("date_field");
    setFont(kit::font({.px = picker_metrics(size).font_px, .tabular = size != PickerSize::large}));
    setFixedHeight(picker_metrics(size).height);
    setMinimumWidth(180);
    setLocale(QLocale::c());  // The month names of `format_date`, whatever the system's language.
    setCalendarPopup(true);
    // Must follow setCalendarPopup, since calendarWidget returns null while the popup is off.
    dress_calendar(calendarWidget());
    setDisplayFormat("d MMM yyyy");
    setStyleSheet(picker_style_sheet("QDateEdit", size, colour::border, colour::cyan));
}

void DateField::paintEvent(QPaintEvent* event) {
    // The base class paints the whole field, so the chevron has to come after it.
    QDateEdit::paintEvent(event);
    paint_picker_chevron(this, size_);
}

}  // namespace halvorune::desktop::kit
