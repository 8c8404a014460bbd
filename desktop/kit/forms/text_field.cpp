#include "desktop/kit/forms/text_field.h"

#include <QAction>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMetaMethod>
#include <QPlainTextEdit>
#include <QScopedValueRollback>
#include <QStyle>
#include <QtMath>

#include <algorithm>
#include <utility>

#include "desktop/kit/forms/text_field_look.h"
#include "desktop/kit/layout/building.h"

namespace halvorune::desktop::kit {

TextField::TextField(const Options& options, QWidget* parent)
    : QWidget(parent),
      options_(options),
      filter_{options.max_length, options.allowed, options.single_line, options.breaks_to_spaces,
              options.counts_code_points},
      error_label_(
          named("error", new Label({}, {.type = {13}, .colour = colour::error, .wrap = true}, this))),
      counter_label_(named(
          "counter",
          new Label({}, {.type = {13}, .colour = colour::caption, .alignment = Qt::AlignRight}, this))) {
    setObjectName("text_field");
    if (options.multi_line) {
        make_text_edit();
    } else {
        make_line_edit();
    }
    editor()->setObjectName("editor");
    editor()->setFont(text_field_font(options));
    editor()->installEventFilter(this);
    setFocusProxy(editor());
    set_placeholder(options.placeholder);
    restyle();

    auto* below = hbox(12);
    below->addWidget(error_label_, 1);
    below->addWidget(counter_label_, 0, Qt::AlignTop);
    auto* column = vbox(6, this);
    column->addWidget(editor());
    column->addLayout(below);
    error_label_->hide();
    counter_label_->set_text(counter_text());
    counter_label_->setVisible(options.counter && options.max_length > 0);
}

TextField::TextField(QWidget* parent) : TextField(Options(), parent) {}

// The editor loses the focus as it goes, which is no leaving by the user.
TextField::~TextField() {
    editor()->removeEventFilter(this);
}

QString TextField::text() const {
    return options_.trim && !options_.password ? raw_text().trimmed() : raw_text();
}

QString TextField::raw_text() const {
    return line_edit_ ? line_edit_->text() : text_edit_->toPlainText();
}

void TextField::set_text(const QString& text) {
    if (const QString normal = normalise(text); normal != raw_text()) write(normal);
    counter_label_->set_text(counter_text());
}

QString TextField::counter_text() const {
    if (options_.max_length <= 0) return {};
    return QString("%1/%2").arg(QString::number(filter_.length(raw_text())),
                                QString::number(options_.max_length));
}

void TextField::set_error(const QString& error) {
    const bool look_changes = error.isEmpty() != this->error().isEmpty();
    error_label_->set_text_or_hide(error);
    if (look_changes) restyle();
}

void TextField::set_placeholder(const QString& placeholder) {
    editor()->setProperty("placeholderText", placeholder);
}

void TextField::set_read_only(bool read_only) {
    if (editor()->property("readOnly").toBool() == read_only) return;
    editor()->setProperty("readOnly", read_only);
    restyle();
}

void TextField::set_monospace(bool monospace) {
    if (std::exchange(options_.monospace, monospace) != monospace)
        editor()->setFont(text_field_font(options_));
}

void TextField::set_type_size(int height, int px) {
    QFont resized = editor()->font();
    resized.setPixelSize(px);
    editor()->setFont(resized);
    if (line_edit_) line_edit_->setFixedHeight(height);
}

QWidget* TextField::editor() const {
    return line_edit_ ? static_cast<QWidget*>(line_edit_) : text_edit_;
}

bool TextField::eventFilter(QObject*, QEvent* event) {
    if (event->type() == QEvent::FocusOut) emit left();
    return event->type() == QEvent::KeyPress && handle_key(static_cast<QKeyEvent*>(event)->key());
}

void TextField::make_line_edit() {
    const TextFieldMetrics metrics = text_field_metrics(options_.size);
    line_edit_ = new QLineEdit(this);
    line_edit_->setFixedHeight(metrics.height);
    if (options_.password) line_edit_->setEchoMode(QLineEdit::Password);
    // Qt's limit cuts before our filter runs, so it would count characters that are about to be dropped.
    if (options_.max_length > 0 && !options_.counts_code_points && !filter_.restricts_characters())
        line_edit_->setMaxLength(options_.max_length);
    if (options_.leading_icon != Icon::none) {
        auto* icon = named("leading", new IconView(options_.leading_icon, metrics.leading_icon_size(),
                                                   colour::cyan, line_edit_));
        icon->setAttribute(Qt::WA_TransparentForMouseEvents);
        icon->move(metrics.padding, (metrics.height - icon->height()) / 2);
    }
    if (options_.clearable) add_clear_action();
    connect(line_edit_, &QLineEdit::textEdited, this, &TextField::on_text_changed);
    connect(line_edit_, &QLineEdit::returnPressed, this, &TextField::submitted);
}

void TextField::make_text_edit() {
    constexpr int vertical_padding = 20;
    const int text_height =
        qCeil(QFontMetricsF(text_field_font(options_)).lineSpacing()) * std::max(options_.lines, 1);
    text_edit_ = new QPlainTextEdit(this);
    text_edit_->setTabChangesFocus(true);
    text_edit_->document()->setDocumentMargin(1);  // With the usual one, the last line would not fit.
    text_edit_->setFixedHeight(text_height + 2 * text_field_metrics(options_.size).border + vertical_padding);
    connect(text_edit_, &QPlainTextEdit::textChanged, this, &TextField::on_text_changed);
}

void TextField::add_clear_action() {
    const QIcon cross =
        make_icon(Icon::close, text_field_metrics(options_.size).font_px - 2, colour::secondary);
    QAction* action = named("clear", line_edit_->addAction(cross, QLineEdit::TrailingPosition));
    action->setToolTip("Clear");
    action->setVisible(false);
    connect(line_edit_, &QLineEdit::textChanged, action,
            [action](const QString& text) { action->setVisible(!text.isEmpty()); });
    connect(action, &QAction::triggered, this, [this] {
        write({});
        line_edit_->setFocus(Qt::OtherFocusReason);
        on_text_changed();
    });
}

// The application's style sheet looks at the properties only when it polishes the editor.
void TextField::restyle() {
    mark_text_field(editor(), options_, !error().isEmpty());
    if (!editor()->testAttribute(Qt::WA_WState_Polished)) return;
    editor()->style()->unpolish(editor());
    editor()->style()->polish(editor());
}

void TextField::write(const QString& text, std::optional<int> cursor) {
    const QScopedValueRollback writing(updating_, true);
    if (line_edit_) {
        line_edit_->setText(text);
        if (cursor) line_edit_->setCursorPosition(*cursor);
        return;
    }
    text_edit_->setPlainText(text);
    QTextCursor place = text_edit_->textCursor();
    place.setPosition(cursor.value_or(0));
    text_edit_->setTextCursor(place);
}

void TextField::on_text_changed() {
    if (updating_) return;
    if (const QString normal = normalise(raw_text()); normal != raw_text()) {
        const int cursor = line_edit_ ? line_edit_->cursorPosition() : text_edit_->textCursor().position();
        write(normal, std::min(cursor, static_cast<int>(normal.size())));
    }
    counter_label_->set_text(counter_text());
    emit edited(raw_text());
}

bool TextField::handle_key(int key) {
    if (key == Qt::Key_Escape) {
        const bool wanted = isSignalConnected(QMetaMethod::fromSignal(&TextField::escaped));
        emit escaped();
        return wanted;
    }
    const bool submits =
        (key == Qt::Key_Return || key == Qt::Key_Enter) && text_edit_ && options_.single_line;
    if (submits) emit submitted();
    return submits;
}

}  // namespace halvorune::desktop::kit
