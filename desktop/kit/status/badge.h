// A toned chip, with a status icon and a second segment when asked. UI thread only.
#pragma once

#include <QWidget>

#include "desktop/kit/icons/icons.h"
#include "desktop/kit/style/fonts.h"
#include "desktop/kit/style/tones.h"

namespace halvorune::desktop::kit {

enum class BadgeSize : std::uint8_t {
    regular = 0,  // 22 px high
    large = 1,    // 30
    medium = 2,   // 28
    hero = 3,     // 36; a state tone always shows its icon
    small = 4,    // 20
    tiny = 5,     // 18; no icon unless asked for
};

struct BadgeMetrics {
    int height = 0;
    int font_px = 0;
    int padding = 0;
    int radius = 0;
    int icon_size = 0;
    double border_width = 0;
};

BadgeMetrics badge_metrics(BadgeSize size);

// How much of itself a badge shows. In a tight row it gives up its word, and then its suffix, keeping the
// tone's icon; what it leaves out is then its tool tip, unless its owner gave it one.
enum class BadgeFit : std::uint8_t { whole = 0, without_text = 1, icon = 2 };

class Badge : public QWidget {
    Q_OBJECT

public:
    Badge(const QString& text, Tone tone, QWidget* parent = nullptr);
    Badge(const QString& text, Tone tone, BadgeSize size, QWidget* parent = nullptr);

    void set_text(const QString& text);
    void set_tone(Tone tone);
    void set_size(BadgeSize size);
    // From then on the icon no longer follows the tone.
    void set_icon_visible(bool visible);
    // An empty text removes the segment.
    void set_suffix(const QString& text, bool warn = false);
    // Turns the reconnecting ring, once round from 0 to 1. The badge does not animate by itself.
    void set_progress(double phase);
    // A tone without an icon keeps its word.
    void set_fit(BadgeFit fit);

    const QString& text() const { return text_; }
    const QString& suffix() const { return suffix_; }
    bool suffix_warns() const { return suffix_warn_; }
    Tone tone() const { return tone_; }
    BadgeFit fit() const;
    // Whether the suffix is drawn: set, and not given up for room.
    bool shows_suffix() const { return !suffix_.isEmpty() && fit() != BadgeFit::icon; }
    // What the badge says, whether or not it is drawn.
    QString whole_text() const;
    // The size that the badge would take with that fit.
    QSize size_for(BadgeFit fit) const;
    Icon status_icon() const;
    TypeStyle text_type() const;
    QFont text_font() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void relayout();
    void show_fit_tip();
    bool shows_icon(BadgeFit fit) const;
    Icon icon_for(BadgeFit fit) const;
    int icon_width(BadgeFit fit) const;
    int text_left(BadgeFit fit) const;
    int main_width(BadgeFit fit) const;
    TypeStyle suffix_type() const;
    QFont suffix_font() const;
    void paint_segments(QPainter& painter) const;
    void paint_status_icon(QPainter& painter) const;

    QString text_;
    QString suffix_;
    Tone tone_;
    BadgeSize size_;
    bool suffix_warn_ = false;
    double progress_ = 0;
    BadgeFit fit_ = BadgeFit::whole;
    QString fit_tip_;  // What the badge leaves out, while it is its tool tip.
    std::optional<bool> icon_visible_;
};

}  // namespace halvorune::desktop::kit
