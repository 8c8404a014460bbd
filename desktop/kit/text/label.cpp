#include "desktop/kit/text/label.h"

#include <QEvent>

#include <algorithm>
#include <cmath>
#include <utility>

#include "desktop/kit/text/format.h"
#include "desktop/kit/text/tool_tip.h"

namespace halvorune::desktop::kit {

namespace {

// A zero-width space after each separator inside a word lets the line break there.
QString with_breaks_in_words(const QString& text) {
    static const QString separators = QStringLiteral("@._-+/");
    QString broken;
    broken.reserve(text.size() + text.size() / 4);
    for (qsizetype i = 0; i < text.size(); ++i) {
        broken.append(text[i]);
        const bool inside = i + 1 < text.size() && !text[i + 1].isSpace();
        if (inside && separators.contains(text[i])) broken.append(QChar(0x200B));
    }
    return broken;
}

// A no-break space between the last two words keeps them on one line, when they are short enough to share
// the narrowest line that a label is given.
QString with_last_words_together(const QString& text) {
    constexpr qsizetype longest_pair = 16;
    const qsizetype last = text.lastIndexOf(u' ');
    if (last <= 0 || last + 1 == text.size()) return text;
    const qsizetype before = text.lastIndexOf(u' ', last - 1);
    if (text.size() - before - 1 > longest_pair) return text;
    QString together = text;
    together[last] = QChar(0x00A0);
    return together;
}

}  // namespace

Label::Label(const QString& text, const TextStyle& style, QWidget* parent)
    : QLabel(parent),
      type_(style.type),
      px_(style.type.px),
      colour_(style.colour),
      elide_(style.elide),
      wrap_(style.wrap),
      break_words_(style.wrap && style.break_words),
      keep_last_words_(style.wrap && style.keep_last_words),
      strike_out_(style.strike_out),
      full_text_(bounded_text(text)) {
    setTextFormat(Qt::PlainText);
    setWordWrap(style.wrap);
    setAlignment(style.alignment);
    if (elide_) setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    apply_colour();
    apply_font();
}

Label::Label(const QString& text, QWidget* parent) : Label(text, TextStyle(), parent) {}

void Label::set_text(const QString& text) {
    // Rich text is the program's own, and has its own bounds.
    QString bounded = textFormat() == Qt::PlainText ? bounded_text(text) : text;
    if (bounded == full_text_) return;
    full_text_ = std::move(bounded);
    full_width_ = -1;
    show_text();
    if (this->text() != full_text_) updateGeometry();
}

void Label::set_text_or_hide(const QString& text) {
    set_text(text);
    setVisible(!text.isEmpty());
}

void Label::set_colour(ARGB colour) {
    if (colour == colour_) return;
    colour_ = colour;
    apply_colour();
}

void Label::set_type(const TypeStyle& type) {
    if (type == type_ && type.px == px_) return;
    type_ = type;
    px_ = type.px;
    apply_font();
}

void Label::set_elide(bool elide) {
    if (std::exchange(elide_, elide) == elide) return;
    setWordWrap(wrap_ && !elide);
    QSizePolicy policy = sizePolicy();
    policy.setHorizontalPolicy(elide ? QSizePolicy::Ignored : QSizePolicy::Preferred);
    setSizePolicy(policy);
    if (!elide && !elision_tip_.isEmpty() && toolTip() == elision_tip_) setToolTip({});
    elision_tip_.clear();
    show_text();
    updateGeometry();
}

void Label::set_pixel_size(int px) {
    if (px == px_) return;
    px_ = px;
    apply_font();
}

void Label::set_line_height(double factor) {
    line_height_ = factor;
    apply_line_height();
}

void Label::share_baseline_with(const Label& larger) {
    setContentsMargins(0, 0, 0, std::max(larger.fontMetrics().descent() - fontMetrics().descent(), 0));
}

QSize Label::sizeHint() const {
    // The whole text's, or a label that was once cut short would never ask for more room again.
    const QSize hint = QLabel::sizeHint();
    if (!elide_ || text() == full_text_) return hint;
    return hint + QSize(full_width() - fontMetrics().horizontalAdvance(text()) + 1, 0);
}

QSize Label::minimumSizeHint() const {
    const QSize hint = QLabel::minimumSizeHint();
    return elide_ ? QSize(0, hint.height()) : hint;
}

bool Label::event(QEvent* event) {
    if (event->type() == QEvent::FontChange) full_width_ = -1;
    const bool handled = QLabel::event(event);
    // Polishing under a style sheet puts back the palette that the label had when it was first polished,
    // which would undo a colour set since.
    const bool polished = event->type() == QEvent::Polish || event->type() == QEvent::StyleChange;
    if (polished && palette().color(QPalette::WindowText) != to_qcolor(colour_)) apply_colour();
    if (event->type() == QEvent::Show && std::exchange(elision_due_, false)) elide_text();
    return handled;
}

void Label::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    if (elide_) show_text();
}

void Label::apply_font() {
    QFont styled = kit::font(type_, px_);
    styled.setStrikeOut(strike_out_);
    setFont(styled);
    apply_line_height();
    show_text();
}

void Label::apply_colour() {
    QPalette coloured = palette();
    for (const auto role : {QPalette::WindowText, QPalette::Text})
        coloured.setColor(role, to_qcolor(colour_));
    setPalette(coloured);
}

void Label::apply_line_height() {
    if (line_height_ <= 0) return;
    const QMargins margins = contentsMargins();
    setFixedHeight(margins.top() + static_cast<int>(std::lround(font().pixelSize() * line_height_)) +
                   margins.bottom());
}

void Label::show_text() {
    if (!elide_) {
        if (!wordWrap() || textFormat() != Qt::PlainText) return setText(full_text_);
        const QString text = keep_last_words_ ? with_last_words_together(full_text_) : full_text_;
        setText(wrappable_text(break_words_ ? with_breaks_in_words(text) : text));
        return;
    }
    // Until it is shown or given a size, its width is only Qt's first guess, and measuring the text for it
    // would be done again when it gets its own: a long list makes most of its labels so.
    elision_due_ = !isVisible() && !testAttribute(Qt::WA_Resized);
    if (elision_due_) return setText(full_text_);
    elide_text();
}

int Label::full_width() const {
    if (full_width_ < 0) full_width_ = fontMetrics().horizontalAdvance(full_text_);
    return full_width_;
}

void Label::elide_text() {
    // Qt compares fractional widths, and would cut a text that is given exactly its size hint.
    const bool fits = full_width() <= width();
    setText(fits ? full_text_ : fontMetrics().elidedText(full_text_, Qt::ElideRight, width()));

    if (!toolTip().isEmpty() && toolTip() != elision_tip_) return;
    elision_tip_ = fits ? QString() : plain_tool_tip(full_text_);
    if (toolTip() != elision_tip_) setToolTip(elision_tip_);
}

SectionLabel::SectionLabel(const QString& text, QWidget* parent, bool small, bool elide)
    : Label(text,
            {.type = {.px = small ? 11 : 12,
                      .weight = 600,
                      .letter_spacing = small ? 0.1 : 0.12,
                      .uppercase = true},
             .colour = colour::caption,
             .elide = elide},
            parent) {}

}  // namespace halvorune::desktop::kit
