// One measured value with its caption. UI thread only.
#pragma once

#include "desktop/kit/layout/panel.h"
#include "desktop/kit/style/fluid_size.h"
#include "desktop/kit/text/label.h"

namespace halvorune::desktop::kit {

// The upper-case captions of the status surface.
inline constexpr TypeStyle status_caption_type{
    .px = 13, .weight = 600, .letter_spacing = 0.12, .uppercase = true};
inline constexpr FluidSize status_caption_px{13, 0.95, 18};

// Sized by the width of the status surface that holds it.
class Metric : public QWidget {
    Q_OBJECT

public:
    explicit Metric(const QString& caption, QWidget* parent = nullptr);

    void set_label(const QString& caption) { caption_->set_text(caption); }
    void set_value(const QString& value, const QString& unit = {});
    void set_colours(ARGB caption, ARGB value);
    void fit(int width);

    QString label() const { return caption_->full_text(); }
    QString value() const { return value_->full_text(); }

private:
    Label* caption_;
    Label* value_;
    Label* unit_;
};

class StatCard : public Panel {
    Q_OBJECT

public:
    explicit StatCard(const QString& caption, bool compact = false, QWidget* parent = nullptr);

    void set_value(const QString& value, const QString& unit = {});
    void set_detail(const QString& detail) { detail_->set_text_or_hide(detail); }
    void set_value_colour(ARGB colour) { value_->set_colour(colour); }

    QString value() const { return value_->full_text(); }

private:
    Label* value_;
    Label* unit_;
    Label* detail_;
};

}  // namespace halvorune::desktop::kit
