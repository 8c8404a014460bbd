// The one big word of the status surface, with its glyph and its timer. UI thread only.
#pragma once

#include <QWidget>

#include <optional>

#include "desktop/kit/icons/icons.h"
#include "desktop/kit/text/label.h"

namespace halvorune::desktop::kit {

// All are fractions of the word's pixel size.
struct GlyphMetrics {
    double size = 0;
    double stroke = 0;
    double left = 0;
    double trailing = 0;
    double drop = 0;
};

// Only `dot`, `ring` and `triangle` are glyphs.
std::optional<GlyphMetrics> glyph_metrics(Icon kind);

class StatusGlyph : public QWidget {
    Q_OBJECT

public:
    explicit StatusGlyph(QWidget* parent = nullptr);

    // Any icon that is no glyph hides it.
    void set_kind(Icon kind, ARGB colour);
    void set_colour(ARGB colour);
    Icon kind() const { return kind_; }
    // Sits on the centre line of the word's capitals, equally far from whichever letter is `first`.
    void fit(const QFont& word_font, int height, QChar first);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Icon kind_ = Icon::none;
    ARGB colour_ = colour::none;
    QRectF box_;
    double stroke_ = 0;
};

class BigStatus : public QWidget {
    Q_OBJECT

public:
    explicit BigStatus(QWidget* parent = nullptr);

    void set_status(const QString& word, Icon glyph);
    void set_timer(const QString& text) { timer_->set_text_or_hide(text); }
    void set_colours(ARGB word, ARGB timer);
    void fit(int width);
    // Below the smallest size that `fit` gives, for a surface too low for it.
    void set_word_px(int px);
    int word_px() const { return word_->font().pixelSize(); }

    QString word() const { return word_->full_text(); }
    Icon glyph() const { return glyph_->kind(); }

private:
    void fit_glyph();

    StatusGlyph* glyph_;
    Label* word_;
    Label* timer_;
};

}  // namespace halvorune::desktop::kit
