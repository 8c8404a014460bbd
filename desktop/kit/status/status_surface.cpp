#include "desktop/kit/status/status_surface.h"

#include <QEvent>
#include <QLayout>
#include <QPainter>

#include <algorithm>
#include <utility>

#include "desktop/kit/forms/text_field.h"
#include "desktop/kit/layout/building.h"

namespace halvorune::desktop::kit {

namespace {

constexpr FluidSize side_margin{24, 2.8, 56};
constexpr FluidSize vertical_margin{20, 2.2, 44};
constexpr FluidSize section_gap{16, 2.0, 40};
constexpr FluidSize body_gap{12, 1.6, 32};
constexpr FluidSize title_px{20, 1.6, 32};
constexpr FluidSize sub_px{30, 2.9, 58};
constexpr FluidSize note_px{16, 1.2, 22};
constexpr FluidSize metrics_gap{24, 3.2, 64};
constexpr FluidSize preview_width{240, 20.0, 400};
constexpr FluidSize go_live_height{88, 6.0, 120};
constexpr FluidSize go_live_px{32, 2.4, 48};
constexpr FluidSize go_live_padding{40, 3.4, 68};
constexpr FluidSize title_field_height{60, 4.4, 84};
constexpr FluidSize title_field_px{24, 2.0, 38};
constexpr double preview_border = 2.0;
// The width whose sizes are the smallest that the type and controls take.
constexpr int smallest_fit = 640;
// The status word's last resort, in a window too low for its smallest fitted size.
constexpr int least_word_px = 36;

void invalidate_deeply(QLayout* layout) {
    layout->invalidate();
    for (int i = 0; i < layout->count(); ++i) {
        if (QLayout* inner = layout->itemAt(i)->layout()) invalidate_deeply(inner);
    }
}

}  // namespace

StatusSurface::StatusSurface(QWidget* parent)
    : QWidget(parent),
      eyebrow_(named("status_eyebrow", new Label({}, {.type = status_caption_type, .elide = true}, this))),
      title_(named("status_title", new Label({}, {.type = {20, 600}, .elide = true}, this))),
      big_status_(new BigStatus(this)),
      sub_(named("status_sub", new Label({}, {.type = {30, 600}, .wrap = true}, this))),
      note_(named("status_note", new Label({}, {.type = {16}, .wrap = true}, this))),
      preview_(new VideoFrame(
          {.radius = 10, .border = colour::cyan_border, .border_width = preview_border, .chip_inset = 8},
          this)),
      actions_row_(hbox(12)),
      body_(vbox(0)),
      metrics_row_(new Flow(0, 12, this)),
      bottom_row_(hbox(0)) {
    setObjectName("status_surface");
    auto* root = vbox(0, this);
    // The type follows the width, so a minimum taken from it would keep the window from shrinking.
    root->setSizeConstraint(QLayout::SetNoConstraint);
    root->addLayout(make_header());
    root->addLayout(make_body(), 1);
    root->addLayout(make_bottom_row());
    apply_colours();
    refit();
}

void StatusSurface::set_tone(StatusTone tone) {
    if (std::exchange(tone_, tone) == tone) return;
    apply_colours();
    update();
}

void StatusSurface::set_sub(const QString& text) {
    if (text == sub_->full_text()) return;
    sub_->set_text_or_hide(text);
    refit_soon();
}

void StatusSurface::set_note(const QString& text) {
    if (text == note_->full_text()) return;
    note_->set_text_or_hide(text);
    refit_soon();
}

void StatusSurface::set_heading(const QString& eyebrow, const QString& title) {
    eyebrow_->set_text(eyebrow);
    title_->set_text_or_hide(title);
}

std::vector<Metric*> StatusSurface::set_metrics(const QStringList& labels) {
    for (Metric* metric : std::exchange(metrics_, {})) {
        metrics_row_->remove(metric);
        metric->hide();
        metric->deleteLater();
    }
    for (const QString& label : labels) {
        metrics_.push_back(new Metric(label, this));
        metrics_row_->add(metrics_.back());
    }
    apply_colours();
    refit();
    return metrics_;
}

Button* StatusSurface::add_action(const QString& text, bool emphasised) {
    auto* button =
        new Button(text, {.size = ButtonSize::large, .icon = emphasised ? Icon::stop : Icon::none}, this);
    if (!emphasised) {
        ButtonMetrics narrower = button->metrics();
        narrower.padding = 18;
        button->set_metrics(narrower);
    }
    actions_row_->addWidget(button);
    actions_.push_back({button, emphasised});
    apply_colours();
    return button;
}

void StatusSurface::add_to_body(QWidget* widget) {
    body_->insertWidget(body_->indexOf(note_), widget);
    widget->installEventFilter(this);
}

void StatusSurface::track_width(std::function<void(int)> hook) {
    hook(width());
    width_hooks_.push_back(std::move(hook));
}

void StatusSurface::fit_field_label(Label* label) {
    label->set_type(status_caption_type);
    fitted_labels_.emplace_back(label);
    apply_colours();
    track_width([label = QPointer(label)](int width) {
        if (label) label->set_pixel_size(status_caption_px.at(width));
    });
}

void StatusSurface::fit_go_live(Button* button) {
    button->set_variant(ButtonVariant::danger);
    button->set_icon(Icon::dot);
    button->set_dim_when_disabled(true);
    track_width([button = QPointer(button)](int width) {
        if (!button) return;
        button->set_metrics({.height = go_live_height.at(width),
                             .font_px = go_live_px.at(width),
                             .padding = go_live_padding.at(width),
                             .radius = 16,
                             .icon_size = 24,
                             .icon_gap = 20});
    });
}

void StatusSurface::fit_title_field(TextField* field) {
    field->setMaximumWidth(1100);
    track_width([field = QPointer(field)](int width) {
        if (field) field->set_type_size(title_field_height.at(width), title_field_px.at(width));
    });
}

void StatusSurface::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(rect(), to_qcolor(status_tone_colours(tone_).background));
}

void StatusSurface::resizeEvent(QResizeEvent*) {
    refit();
}

QLayout* StatusSurface::make_header() {
    auto* texts = vbox(2);
    texts->addWidget(eyebrow_);
    texts->addWidget(title_);
    auto* row = hbox(20);
    row->addLayout(texts, 1);
    row->addLayout(actions_row_);
    return row;
}

QLayout* StatusSurface::make_body() {
    note_->setMaximumWidth(900);
    note_->hide();
    body_->addStretch(1);
    body_->addWidget(big_status_);
    body_->addWidget(sub_);
    body_->addWidget(note_);
    body_->addStretch(1);
    return body_;
}

QLayout* StatusSurface::make_bottom_row() {
    preview_->set_chip("Preview", Corner::bottom_left, BadgeSize::regular);
    bottom_row_->addWidget(metrics_row_, 1, Qt::AlignBottom);
    bottom_row_->addWidget(preview_, 0, Qt::AlignBottom);
    return bottom_row_;
}

void StatusSurface::apply_colours() {
    const StatusColours colours = status_tone_colours(tone_);
    eyebrow_->set_colour(colours.secondary);
    title_->set_colour(colours.text);
    big_status_->set_colours(colours.accent, colours.accent);
    sub_->set_colour(colours.text);
    note_->set_colour(colours.secondary);
    preview_->set_frame(colours.frame, preview_border);
    for (Metric* metric : metrics_) metric->set_colours(colours.secondary, colours.text);
    for (const auto& [button, emphasised] : actions_) {
        button->set_override({.text = colours.text,
                              .border = emphasised ? colours.text : colours.frame,
                              .border_width = emphasised ? 1.5 : 1.0,
                              .enabled = true});
    }
    for (Label* label : fitted_labels_) {
        if (label) label->set_colour(colours.secondary);
    }
}

// The sizes follow the width. Where the window is too low for them, everything else shrinks first, then the
// status text, so that a wider window never shows a smaller word; in a window lower still the metrics and
// preview go, then the sub line, and then the status word shrinks further. The controls show whole, and the
// word stays: it alone says what the stream is doing.
void StatusSurface::refit() {
    const int w = width();
    fit_status(w);
    fit_rest(w);
    sub_->setVisible(!sub_->full_text().isEmpty());
    set_bottom_shown(true);
    for (int rest_w = w; too_high() && rest_w > smallest_fit;) {
        rest_w = std::max(rest_w * 9 / 10, smallest_fit);
        fit_rest(rest_w);
    }
    for (int status_w = w; too_high() && status_w > smallest_fit;) {
        status_w = std::max(status_w * 9 / 10, smallest_fit);
        fit_status(status_w);
    }
    if (too_high()) set_bottom_shown(false);
    if (too_high()) sub_->hide();
    for (int px = big_status_->word_px(); too_high() && px > least_word_px;) {
        px = std::max(px * 9 / 10, least_word_px);
        big_status_->set_word_px(px);
    }
}

void StatusSurface::set_bottom_shown(bool shown) {
    if (preview_->isHidden() != shown) return;
    preview_->setVisible(shown);
    metrics_row_->setVisible(shown);
}

void StatusSurface::fit_status(int w) {
    big_status_->fit(w);
    sub_->set_pixel_size(sub_px.at(w));
}

void StatusSurface::fit_rest(int w) {
    layout()->setContentsMargins(side_margin.at(w), vertical_margin.at(w), side_margin.at(w),
                                 vertical_margin.at(w));
    layout()->setSpacing(section_gap.at(w));
    body_->setSpacing(body_gap.at(w));
    eyebrow_->set_pixel_size(status_caption_px.at(w));
    title_->set_pixel_size(title_px.at(w));
    note_->set_pixel_size(note_px.at(w));
    metrics_row_->set_gap(metrics_gap.at(w));
    bottom_row_->setSpacing(metrics_gap.at(w));
    for (Metric* metric : metrics_) metric->fit(w);
    preview_->setFixedSize(preview_width.at(w), video_height(preview_width.at(w)));
    for (const auto& hook : width_hooks_) hook(w);
}

bool StatusSurface::too_high() const {
    // Layouts keep the sizes that they last worked out until the events of the changes reach them, and the
    // fitting asks again at once.
    for (QWidget* child : findChildren<QWidget*>()) {
        if (child->layout()) invalidate_deeply(child->layout());
        child->updateGeometry();
    }
    QLayout* root = layout();
    invalidate_deeply(root);
    const int needed =
        root->hasHeightForWidth() ? root->totalHeightForWidth(width()) : root->totalSizeHint().height();
    return needed > height();
}

void StatusSurface::refit_soon() {
    if (std::exchange(refit_pending_, true)) return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            refit_pending_ = false;
            refit();
        },
        Qt::QueuedConnection);
}

bool StatusSurface::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Show || event->type() == QEvent::Hide) refit_soon();
    return QWidget::eventFilter(watched, event);
}

void fit_stop_button(Button* button) {
    button->set_variant(ButtonVariant::outline);
    button->set_metrics(
        {.height = 56, .font_px = 18, .padding = 24, .radius = 12, .icon_size = 10, .icon_gap = 8});
    button->set_override(
        {.text = colour::text, .border = colour::cyan_border, .border_width = 1.5, .enabled = true});
}

}  // namespace halvorune::desktop::kit
