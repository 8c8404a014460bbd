// The program's only push button. UI thread only.
#pragma once

#include <QPainterPath>
#include <QPushButton>

#include "desktop/kit/controls/button_style.h"

class QVariantAnimation;

namespace halvorune::desktop::kit {

class Button : public QPushButton {
    Q_OBJECT

public:
    Button(const QString& text, const ButtonStyle& style, QWidget* parent = nullptr);
    explicit Button(const QString& text, QWidget* parent = nullptr);

    void set_variant(ButtonVariant variant);
    void set_emphasis(bool emphasis);
    void set_size(ButtonSize size);
    void set_metrics(const ButtonMetrics& metrics);
    void set_icon(Icon icon);
    // An outline that is not in the icon set, for the icon-only form.
    void set_icon_path(const QPainterPath& path, double design_size = 24, double stroke_width = 1.8);
    void set_dim_when_disabled(bool dim);
    void set_override(const ButtonOverride& custom);
    // Shows the hovered or the focused look without a pointer or a keyboard.
    void set_preview(bool hovered, bool ring);

    // A busy button shows a turning arc and takes no clicks. Afterwards it gets back its text and its
    // enabled state, so leave both alone meanwhile.
    void set_busy(bool busy, const QString& busy_text = {});
    bool is_busy() const { return before_busy_.has_value(); }

    const ButtonStyle& button_style() const { return style_; }
    const ButtonMetrics& metrics() const { return metrics_; }
    // Whether it paints a fill at rest.
    bool filled() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    struct Resting {
        QString text;
        bool enabled = true;
    };
    struct Outline {
        QPainterPath path;
        double design_size = 0;
        double stroke_width = 0;
    };

    template <typename Value>
    void change(Value& setting, const Value& value);
    void restyle();
    void apply_size_rules();
    TypeStyle text_type() const;
    QFont text_font() const;
    Icon shown_icon() const { return is_busy() ? Icon::progress : style_.icon; }
    int icon_size() const;
    int icon_advance() const;
    double busy_phase() const;
    void paint_lone_icon(QPainter& painter, const QColor& colour) const;
    void paint_icon_and_text(QPainter& painter, const QColor& colour) const;

    ButtonStyle style_;
    ButtonMetrics metrics_;
    ButtonOverride override_;
    std::optional<Outline> outline_;
    std::optional<Resting> before_busy_;
    QVariantAnimation* busy_turn_ = nullptr;
    bool hovered_ = false;
    bool keyboard_focus_ = false;
    bool forced_ring_ = false;
};

}  // namespace halvorune::desktop::kit
