// The kit's text widget: plain text whose look comes from one TextStyle. UI thread only.
#pragma once

#include <QLabel>

#include "desktop/kit/style/colours.h"
#include "desktop/kit/style/fonts.h"

namespace halvorune::desktop::kit {

struct TextStyle {
    TypeStyle type = {.tabular = true};
    ARGB colour = colour::text;
    bool wrap = false;
    bool break_words = false;      // Wrapping may also break a long address or name after its dots and @.
    bool keep_last_words = false;  // Wrapping never leaves a short last word alone on the last line.
    bool elide = false;  // Cut with an ellipsis at the label's width; the tool tip then has the whole text.
    bool strike_out = false;
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
};

class Label : public QLabel {
    Q_OBJECT

public:
    Label(const QString& text, const TextStyle& style, QWidget* parent = nullptr);
    explicit Label(const QString& text, QWidget* parent = nullptr);

    void set_text(const QString& text);
    // Also hides the label while the text is empty.
    void set_text_or_hide(const QString& text);
    void set_colour(ARGB colour);
    void set_type(const TypeStyle& type);
    // Between the style's own way with a long text (wrapping, say) and cutting it with an ellipsis.
    void set_elide(bool elide);
    // Until the next `set_type`.
    void set_pixel_size(int px);
    // Fixes the label's height at this factor of its pixel size.
    void set_line_height(double factor);
    // Lifts the text so that, bottom-aligned beside `larger`, both stand on one baseline.
    void share_baseline_with(const Label& larger);

    // What was set, cut to what a screen can show; `text` is what is displayed.
    const QString& full_text() const { return full_text_; }
    ARGB colour() const { return colour_; }
    const TypeStyle& type() const { return type_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void apply_font();
    void apply_colour();
    void apply_line_height();
    void show_text();
    void elide_text();
    // Measured once for each text and font.
    int full_width() const;

    TypeStyle type_;
    int px_;
    ARGB colour_;
    bool elide_;
    bool wrap_;
    bool break_words_;
    bool keep_last_words_;
    bool strike_out_;
    double line_height_ = 0;
    bool elision_due_ = false;  // It has had no width yet to cut its text to.
    QString full_text_;
    mutable int full_width_ = -1;
    QString elision_tip_;  // Any other tool tip is the owner's, and stays.
};

// An upper-case caption.
class SectionLabel : public Label {
    Q_OBJECT

public:
    // A caption that may be cut short shows the whole in its tool tip.
    explicit SectionLabel(const QString& text, QWidget* parent = nullptr, bool small = false,
                          bool elide = false);
};

}  // namespace halvorune::desktop::kit
