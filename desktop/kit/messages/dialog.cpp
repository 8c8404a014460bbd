#include "desktop/kit/messages/dialog.h"

#include <QApplication>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>

#include <algorithm>
#include <utility>

#include "desktop/kit/forms/form.h"
#include "desktop/kit/layout/building.h"
#include "desktop/kit/layout/cover.h"
#include "desktop/kit/style/surface.h"
#include "desktop/kit/video/video_tile.h"

namespace halvorune::desktop::kit {

namespace {

constexpr int corner_radius = 14;
constexpr int gap = 18;
constexpr int widest_title = 640;  // A title may hold an address or a name of any length.
// Below this the body gives way no further, and a window shorter still has the dialog reach past it.
constexpr int least_body_height = 96;

class Scrim : public QWidget {
public:
    explicit Scrim(QWidget* host) : QWidget(host), host_(host) {
        setObjectName("scrim");
        setAttribute(Qt::WA_TransparentForMouseEvents);
        overlay(this, host);
        show();
    }
    ~Scrim() override { undim(); }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), to_qcolor(0xB8040609)); }
    // Video lies in windows of its own, which this cannot cover, so its presenters darken it themselves.
    void showEvent(QShowEvent*) override {
        if (!std::exchange(dimming_, true)) dim_video_in(host_, true);
    }
    void hideEvent(QHideEvent*) override { undim(); }

private:
    void undim() {
        if (std::exchange(dimming_, false)) dim_video_in(host_, false);
    }

    QPointer<QWidget> host_;
    bool dimming_ = false;
};

// The body asks for all the height that its content wants, and scrolls when the window that the dialog
// stands over has less to give.
class BodyScroll : public QScrollArea {
public:
    explicit BodyScroll(QWidget* content) : content_(content) {
        setObjectName("dialog_body");
        scroll_vertically(this, content);
        content->installEventFilter(this);
        // The area itself brings a field into view only when the focus moves within it; Tab from the
        // buttons below wraps round to the first field, which may have scrolled away.
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
            if (now && content_->isAncestorOf(now)) ensureWidgetVisible(now);
        });
    }

    QSize sizeHint() const override {
        const int width = content_->sizeHint().width();
        return {width, heightForWidth(width)};
    }
    QSize minimumSizeHint() const override {
        // Not the height at the hint's width, where a wrapped text may take more lines than at the dialog's.
        const QSize least = content_->minimumSizeHint();
        return {least.width(), std::min(least.height(), least_body_height)};
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return preferred_height(content_, width); }

protected:
    // The content lies in the viewport, which has no layout to tell this that its content changed.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == content_ && event->type() == QEvent::LayoutRequest) updateGeometry();
        return QScrollArea::eventFilter(watched, event);
    }

private:
    QWidget* content_;
};

}  // namespace

Dialog::Dialog(const QString& title, const QString& submit_text, QWidget* parent,
               ButtonVariant submit_variant)
    : QDialog(parent),
      column_(vbox(gap, this, {28, 28, 28, 28})),
      subtitle_(named("dialog_subtitle", new Label({}, {.type = {15}, .colour = colour::caption}, this))),
      body_(vbox(gap)),
      error_(named("error", new Label({}, {.type = {13}, .colour = colour::error, .wrap = true}, this))),
      cancel_(named("cancel", new Button("Cancel", this))),
      submit_(named("submit", new Button(submit_text, {.variant = submit_variant}, this))) {
    setWindowFlag(Qt::FramelessWindowHint);
    setWindowTitle(title);
    setModal(true);
    setMinimumWidth(560);
    column_->addLayout(make_header(title));
    auto* content = new QWidget;
    content->setLayout(body_);
    column_->addWidget(new BodyScroll(content));
    column_->addWidget(error_);
    column_->addLayout(make_buttons());
    subtitle_->hide();
    error_->hide();

    submit_->setDefault(true);
    connect(cancel_, &Button::clicked, this, &Dialog::reject);
    connect(submit_, &Button::clicked, this, [this] {
        if (submit_->isEnabled() && !submit_->is_busy()) emit submitted();
    });
}

Dialog::~Dialog() {
    drop_scrim();
}

void Dialog::set_busy(bool busy, const QString& busy_text) {
    submit_->set_busy(busy, busy_text);
    cancel_->setEnabled(!busy);
}

void Dialog::set_dismissable(bool dismissable) {
    dismissable_ = dismissable;
    cancel_->setVisible(dismissable);
}

void Dialog::set_blocking(bool blocking) {
    blocking_ = blocking;
    setModal(blocking);
}

InlineMessage* Dialog::attach_form(Form* form, const QString& busy_text) {
    if (!form_message_) {
        form_message_ = named("form_message", new InlineMessage(this));
        column_->insertWidget(column_->indexOf(error_) + 1, form_message_);
    }
    form->bind_submit(submit_, busy_text);
    form->bind_message(form_message_);
    connect(form, &Form::saving_changed, cancel_, &Button::setDisabled);
    return form_message_;
}

bool Dialog::event(QEvent* event) {
    const bool handled = QDialog::event(event);
    // An error line or a message shown after the dialog was placed needs more height than Qt gives: the
    // layout's minimum counts a wrapped text as one line. Once it clears, the dialog gives the height back.
    if (event->type() == QEvent::LayoutRequest && isVisible()) fit();
    return handled;
}

bool Dialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == host_ && (event->type() == QEvent::Resize || event->type() == QEvent::Move)) {
        fit();
        centre();
    }
    return QDialog::eventFilter(watched, event);
}

void Dialog::reject() {
    if (dismissable_) QDialog::reject();
}

// Left to itself, Qt gives an opening dialog's default button the focus as a program would, which shows a
// ring wherever the dialog is active by then. Chosen before the dialog shows, the focus arrives with the
// dialog's activation instead, on every system.
void Dialog::setVisible(bool visible) {
    if (visible && !isVisible() && !focusWidget() && submit_->isVisibleTo(this))
        submit_->setFocus(Qt::ActiveWindowFocusReason);
    QDialog::setVisible(visible);
}

void Dialog::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paint_surface(&painter, rect(), corner_radius, colour::surface, colour::border);
}

void Dialog::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    round_mask(this, corner_radius);
    // A body whose content arrives later grows the dialog after it was placed.
    if (isVisible()) centre();
}

void Dialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    host_ = parentWidget() ? parentWidget()->window() : nullptr;
    if (host_) host_->installEventFilter(this);
    fit();
    round_mask(this, corner_radius);
    centre();
    if (blocking_ && host_ && !scrim_) scrim_ = new Scrim(host_);
}

void Dialog::hideEvent(QHideEvent* event) {
    if (host_) host_->removeEventFilter(this);
    drop_scrim();
    QDialog::hideEvent(event);
}

QLayout* Dialog::make_header(const QString& title) {
    // A question that names an address or a Channel must stay whole, so a long title takes more lines.
    auto* heading =
        named("dialog_title",
              new Label(title, {.type = {22, 600, -0.01}, .wrap = true, .break_words = true}, this));
    heading->setFixedWidth(std::min(heading->fontMetrics().horizontalAdvance(title) + 1, widest_title));
    subtitle_->share_baseline_with(*heading);
    auto* row = hbox(10);
    row->addWidget(heading, 0, Qt::AlignBottom);
    row->addWidget(subtitle_, 0, Qt::AlignBottom);
    row->addStretch(1);
    return row;
}

QLayout* Dialog::make_buttons() {
    auto* row = hbox(10);
    row->addStretch(1);
    row->addWidget(cancel_);
    row->addWidget(submit_);
    return row;
}

// The window that the dialog stands over, as far as it is on its screen; the screen when there is none.
QRect Dialog::room() const {
    const QScreen* screen = host_ ? host_->screen() : this->screen();
    const QRect available = screen ? screen->availableGeometry() : QRect();
    if (!host_) return available;
    const QRect window(host_->mapToGlobal(QPoint()), host_->size());
    return available.isValid() && available.intersects(window) ? available.intersected(window) : window;
}

// As tall as its content wants, but never taller than its window: the body scrolls instead.
void Dialog::fit() {
    if (!layout()) return;
    const int needed = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width())
                                                     : layout()->totalSizeHint().height();
    const QRect room = this->room();
    const int height = std::max(room.isValid() ? std::min(needed, room.height()) : needed, minimumHeight());
    if (height != this->height()) resize(width(), height);
}

// Qt would place a dialog as if it had the frame of the program's other windows, and this one has none,
// so it would stand above and left of the middle.
void Dialog::centre() {
    const QRect room = this->room();
    if (!room.isValid()) return;
    QRect place({}, size());
    place.moveCenter(host_ ? QRect(host_->mapToGlobal(QPoint()), host_->size()).center() : room.center());
    // Whatever spills over an edge of the window or the screen comes back, the top left first.
    place.moveLeft(std::max(std::min(place.left(), room.right() + 1 - place.width()), room.left()));
    place.moveTop(std::max(std::min(place.top(), room.bottom() + 1 - place.height()), room.top()));
    if (place.topLeft() != pos()) move(place.topLeft());
}

void Dialog::drop_scrim() {
    if (QWidget* scrim = std::exchange(scrim_, nullptr)) {
        scrim->hide();
        scrim->deleteLater();
    }
}

ConfirmDialog::ConfirmDialog(const QString& title, const QString& consequence, const QString& action,
                             QWidget* parent)
    : Dialog(title, action, parent, ButtonVariant::light) {
    setObjectName("confirm");
    setMinimumWidth(580);
    setWindowModality(Qt::WindowModal);
    body()->addWidget(named(
        "consequence", new Label(consequence, {.type = {15}, .colour = colour::secondary, .wrap = true})));
    submit_button()->setObjectName("confirm_action");
    submit_button()->setDefault(false);
    submit_button()->setAutoDefault(false);
    cancel_button()->setDefault(true);
    connect(this, &Dialog::submitted, this, [this] {
        if (!keep_open_) accept();
    });
}

ConfirmDialog* confirm(QWidget* parent, const QString& title, const QString& consequence,
                       const QString& action, std::function<void()> on_confirm) {
    auto* dialog = new ConfirmDialog(title, consequence, action, parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(dialog, &QDialog::finished, parent ? parent : dialog,
                     [on_confirm = std::move(on_confirm)](int result) {
                         if (result == QDialog::Accepted && on_confirm) on_confirm();
                     });
    dialog->open();
    return dialog;
}

}  // namespace halvorune::desktop::kit
