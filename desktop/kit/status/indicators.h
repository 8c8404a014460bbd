// Small painted signs of the state of a connection or a check. UI thread only.
#pragma once

#include <QWidget>

#include <vector>

#include "desktop/kit/icons/icons.h"
#include "desktop/kit/text/label.h"

class QHBoxLayout;

namespace halvorune::desktop::kit {

// A pill with a coloured dot before a grey text.
class StatusChip : public QWidget {
    Q_OBJECT

public:
    StatusChip(const QString& text, ARGB dot_colour, QWidget* parent = nullptr);

    void set_status(const QString& text, ARGB dot_colour);
    const QString& text() const { return text_; }
    ARGB dot_colour() const { return dot_colour_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
    ARGB dot_colour_ = colour::none;
};

class StatusDot : public IconView {
    Q_OBJECT

public:
    StatusDot(ARGB colour, QWidget* parent, int diameter) : IconView(Icon::dot, diameter, colour, parent) {}
};

// A meter of four bars.
class SignalBars : public QWidget {
    Q_OBJECT

public:
    explicit SignalBars(QWidget* parent = nullptr);

    void set_level(int bars, ARGB colour);
    int level() const { return level_; }
    ARGB colour() const { return colour_; }

    QSize sizeHint() const override { return {18, 14}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int level_ = 0;
    ARGB colour_ = colour::text;
};

enum class CheckState : std::uint8_t { ok = 0, pending = 1, warning = 2, failed = 3 };

struct Check {
    CheckState state = CheckState::ok;
    QString text;

    bool operator==(const Check&) const = default;
};

// A row of short texts, each after the glyph and in the colour of its state.
class CheckLine : public QWidget {
    Q_OBJECT

public:
    explicit CheckLine(QWidget* parent = nullptr);

    void set_checks(const std::vector<Check>& checks);
    const std::vector<Check>& checks() const { return checks_; }

private:
    QHBoxLayout* row_;
    std::vector<Check> checks_;
    std::vector<Label*> labels_;
};

}  // namespace halvorune::desktop::kit
