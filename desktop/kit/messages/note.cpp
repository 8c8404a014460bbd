#include "desktop/kit/messages/note.h"

#include <QEvent>
#include <QLineEdit>
#include <QPainter>

#include <utility>

#include "desktop/kit/layout/building.h"
#include "desktop/kit/style/surface.h"
#include "desktop/kit/text/tool_tip.h"

namespace halvorune::desktop::kit {

namespace {

constexpr int icon_size = 15;
constexpr int compact_icon_size = 18;
constexpr TextStyle kicker_style{.type = {.px = 12, .weight = 600, .letter_spacing = 0.08, .uppercase = true},
                                 .colour = colour::amber_text};
constexpr char banner_tip[] = "Every Viewer of this Channel sees this";
constexpr char editor_title[] = "Note to Viewers";
constexpr char first_post_text[] = "Show to Viewers";

Button* make_amber_link(const QString& text, QWidget* parent) {
    auto* button = new Button(text, {.variant = ButtonVariant::link, .size = ButtonSize::small}, parent);
    button->set_metrics(
        {.height = 24, .font_px = 13, .padding = 8, .radius = 6, .icon_size = 10, .icon_gap = 8});
    button->set_override({.text = colour::amber_text, .enabled = true});
    return button;
}

TextField* make_input(int max_length) {
    auto* input =
        named("note_input", new TextField({.placeholder = "e.g. Pilot has a technical issue, back shortly",
                                           .size = TextField::Size::medium,
                                           .max_length = max_length,
                                           .breaks_to_spaces = true,
                                           .counts_code_points = true,
                                           .amber = true}));
    input->editor()->setAccessibleName(editor_title);
    input->setToolTip("Every Viewer of this Channel sees it above the video until it's removed");
    return input;
}

void paint_strip(QWidget* widget) {
    constexpr double rule = 1.5;
    QPainter painter(widget);
    painter.fillRect(widget->rect(), to_qcolor(colour::amber_fill));
    painter.fillRect(QRectF(0, widget->height() - rule, widget->width(), rule), to_qcolor(colour::amber));
}

}  // namespace

NoteBanner::NoteBanner(QWidget* parent)
    : QFrame(parent),
      column_(vbox(6, this)),
      row_(hbox(0)),
      icon_(new IconView(Icon::alert, icon_size, colour::amber, this)),
      kicker_(new Label("Viewers see", kicker_style, this)),
      note_(named("note_text", new Label({}, {.colour = colour::white, .wrap = true}, this))),
      edit_(named("note_edit", make_amber_link("Edit", this))),
      remove_(named("note_remove", make_amber_link("Remove", this))) {
    setObjectName("note_banner");
    setToolTip(banner_tip);
    note_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    note_->installEventFilter(this);
    row_->addWidget(icon_, 0, Qt::AlignTop);
    row_->addWidget(kicker_, 1);
    row_->addWidget(edit_);
    row_->addWidget(remove_);
    column_->addLayout(row_);
    arrange();
    connect(edit_, &Button::clicked, this, &NoteBanner::edit_clicked);
    connect(remove_, &Button::clicked, this, &NoteBanner::remove_clicked);
}

void NoteBanner::set_note(const QString& note) {
    note_->set_text(note);
    setVisible(!note.isEmpty());
    show_tool_tip();
}

void NoteBanner::set_compact(bool compact) {
    if (std::exchange(compact_, compact) != compact) arrange();
}

void NoteBanner::set_dense(bool dense) {
    if (std::exchange(dense_, dense) != dense) arrange();
}

void NoteBanner::set_editable(bool editable) {
    if (std::exchange(editable_, editable) != editable) arrange();
}

void NoteBanner::set_one_line(bool one_line) {
    if (std::exchange(one_line_, one_line) != one_line) arrange();
}

int NoteBanner::one_line_height() const {
    // Wide enough for the longest note on one line, so that a wrapping note measures as one line.
    constexpr int wide_enough = 1 << 16;
    return preferred_height(this, wide_enough);
}

bool NoteBanner::eventFilter(QObject* watched, QEvent* event) {
    // A new width may cut the note, or show it whole again.
    if (watched == note_ && event->type() == QEvent::Resize) show_tool_tip();
    return QFrame::eventFilter(watched, event);
}

void NoteBanner::paintEvent(QPaintEvent*) {
    if (!compact_) return paint_strip(this);
    QPainter painter(this);
    paint_surface(&painter, rect(), 8, colour::amber_fill, colour::amber);
}

void NoteBanner::arrange() {
    row_->removeWidget(note_);
    column_->removeWidget(note_);
    if (compact_) {
        column_->setContentsMargins(12, 8, 12, 8);
        row_->setSpacing(10);
        row_->insertWidget(1, note_, 1);
        icon_->setFixedSize(compact_icon_size, compact_icon_size);
    } else {
        column_->setContentsMargins(16, 8, 8, 12);
        row_->setSpacing(8);
        column_->addWidget(note_);
        icon_->setFixedSize(icon_size, icon_size);
    }
    note_->setContentsMargins(0, 0, compact_ ? 0 : 8, 0);
    note_->set_type({compact_ && !dense_ ? 18 : 15, 600});
    kicker_->setVisible(!compact_);
    for (Button* button : {edit_, remove_}) button->setVisible(editable_ && !compact_);
    note_->set_elide(one_line_);
    show_tool_tip();
    update();
}

// A note cut short is whole in the tool tip; a note shown whole leaves it to say who sees it. The width is
// the one the label cuts at.
void NoteBanner::show_tool_tip() {
    const bool cut = one_line_ && note_->fontMetrics().horizontalAdvance(note()) > note_->width();
    if (cut) return set_plain_tool_tip(this, note());
    if (toolTip() != banner_tip) setToolTip(banner_tip);
}

NoteEditor::NoteEditor(int max_length, QWidget* parent)
    : QFrame(parent),
      max_length_(max_length),
      count_(named(
          "note_count",
          new Label({}, {.type = {.px = 12, .weight = 500, .tabular = true}, .colour = colour::secondary},
                    this))),
      input_(make_input(max_length)),
      field_(new FormField({}, input_, this)),
      message_(named("note_message", new InlineMessage(this))),
      cancel_(named("note_cancel", new Button("Cancel", {.size = ButtonSize::small}, this))),
      post_(named("note_post",
                  new Button(first_post_text, {.variant = ButtonVariant::warning, .size = ButtonSize::small},
                             this))) {
    setObjectName("note_editor");
    auto* column = vbox(8, this, {16, 12, 12, 12});
    column->addLayout(make_header());
    column->addWidget(field_);
    column->addWidget(message_);
    column->addLayout(make_buttons());
    connect(input_, &TextField::edited, this, &NoteEditor::update_count);
    connect(input_, &TextField::escaped, this, &NoteEditor::cancelled);
    connect(cancel_, &Button::clicked, this, &NoteEditor::cancelled);
    update_count();
}

void NoteEditor::start(const QString& current) {
    input_->set_text(current);
    input_->set_error({});
    input_->line_edit()->end(false);
    message_->clear();
    post_->setText(current.isEmpty() ? first_post_text : "Update");
    update_count();
}

void NoteEditor::update_count() {
    count_->set_text(QString("%1 / %2").arg(QString::number(code_point_count(input_->raw_text())),
                                            QString::number(max_length_)));
}

void NoteEditor::paintEvent(QPaintEvent*) {
    paint_strip(this);
}

QLayout* NoteEditor::make_header() {
    auto* row = hbox(8);
    row->addWidget(new IconView(Icon::alert, icon_size, colour::amber, this));
    row->addWidget(new Label(editor_title, kicker_style, this), 1);
    row->addWidget(count_);
    return row;
}

QLayout* NoteEditor::make_buttons() {
    auto* row = hbox(8);
    row->addStretch(1);
    row->addWidget(cancel_);
    row->addWidget(post_);
    return row;
}

}  // namespace halvorune::desktop::kit
