#include "desktop/kit/status/metric.h"

#include <cmath>

#include "desktop/kit/layout/building.h"

namespace halvorune::desktop::kit {

namespace {

constexpr FluidSize value_px{34, 3.4, 68};
constexpr double unit_share = 0.45;

TextStyle value_style(int px) {
    return {.type = {.px = px, .weight = 600, .letter_spacing = -0.02, .tabular = true}};
}

QLayout* make_value_row(Label* value, Label* unit, int spacing, QWidget* owner = nullptr) {
    auto* row = hbox(spacing, owner);
    row->addWidget(value, 0, Qt::AlignBottom);
    row->addWidget(unit, 0, Qt::AlignBottom);
    row->addStretch(1);
    unit->hide();
    return row;
}

}  // namespace

Metric::Metric(const QString& caption, QWidget* parent)
    : QWidget(parent),
      caption_(named("metric_label", new Label(caption, {.type = status_caption_type}, this))),
      value_(named("metric_value", new Label("—", value_style(value_px.min), this))),
      unit_(named("metric_unit", new Label({}, {.type = {15, 500}}, this))) {
    setObjectName("metric");
    value_->set_line_height(1.0);
    auto* column = vbox(6, this);
    column->addWidget(caption_);
    column->addLayout(make_value_row(value_, unit_, 0));
    fit(1920);
}

void Metric::set_value(const QString& value, const QString& unit) {
    constexpr QChar thin_space(0x2009);
    value_->set_text(value);
    unit_->set_text_or_hide(unit.isEmpty() ? unit : thin_space + unit);
}

void Metric::set_colours(ARGB caption, ARGB value) {
    caption_->set_colour(caption);
    value_->set_colour(value);
    unit_->set_colour(with_alpha(value, 0xCC));
}

void Metric::fit(int width) {
    caption_->set_pixel_size(status_caption_px.at(width));
    value_->set_pixel_size(value_px.at(width));
    unit_->set_pixel_size(static_cast<int>(std::lround(unit_share * value_px.at(width))));
    unit_->share_baseline_with(*value_);
}

StatCard::StatCard(const QString& caption, bool compact, QWidget* parent)
    : Panel(PanelKind::card, parent),
      value_(named("value", new Label({}, value_style(compact ? 30 : 36), this))),
      unit_(named("unit", new Label({}, {.type = {18, 500}, .colour = colour::secondary}, this))),
      detail_(named("detail", new Label({}, {.type = {13}, .colour = colour::caption, .wrap = true}, this))) {
    setObjectName("stat_card");
    set_padding(compact ? 20 : 22, compact ? 18 : 20);
    set_gap(compact ? 6 : 8);
    unit_->share_baseline_with(*value_);
    add(named("caption", new SectionLabel(caption, this, true)));
    make_value_row(value_, unit_, 4, add(new QWidget));
    add(detail_)->hide();
    add_stretch();
}

void StatCard::set_value(const QString& value, const QString& unit) {
    value_->set_text(value);
    unit_->set_text_or_hide(unit);
}

}  // namespace halvorune::desktop::kit
