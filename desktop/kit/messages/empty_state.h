// The centred placeholder of a list, a table or a page that has nothing to show. UI thread only.
#pragma once

#include <QBoxLayout>
#include <QWidget>

#include "desktop/kit/controls/button.h"
#include "desktop/kit/text/label.h"

namespace halvorune::desktop::kit {

struct EmptyStyle {
    Icon icon = Icon::none;
    int icon_px = 40;
    ARGB icon_colour = colour::muted;
    int disc_px = 0;  // The diameter of a disc behind the icon; 0: none.
    TypeStyle title_type = {.px = 14, .weight = 600, .tabular = true};
    ARGB title_colour = colour::secondary;
    TypeStyle detail_type = {.px = 13};
    ARGB detail_colour = colour::caption;
    int spacing = 10;
    ButtonVariant action_variant = ButtonVariant::primary;
    ButtonSize action_size = ButtonSize::regular;
};

class EmptyState : public QWidget {
    Q_OBJECT

public:
    EmptyState(const QString& title, const QString& detail, const EmptyStyle& style,
               QWidget* parent = nullptr);
    EmptyState(const QString& title, const QString& detail, Icon icon, QWidget* parent = nullptr);

    void set_text(const QString& title, const QString& detail);
    QString title() const { return title_->full_text(); }
    QString detail() const { return detail_ ? detail_->full_text() : QString(); }

    // Makes the button at the first call.
    Button* set_action(const QString& label);

    // A place too low for the whole state may give up the picture first.
    void set_picture_shown(bool shown);
    // A small place shows the state with a smaller title and button and less room around them.
    void set_compact(bool compact);

    // Below the texts and above the action.
    template <typename Widget>
    Widget* add(Widget* widget, Qt::Alignment alignment = {}) {
        column_->insertWidget(column_->count() - (action_ ? 2 : 1), widget, 0, alignment);
        return widget;
    }

private:
    QVBoxLayout* column_;
    QWidget* picture_ = nullptr;
    Label* title_;
    Label* detail_ = nullptr;  // Made for the first detail.
    EmptyStyle style_;
    ButtonStyle action_style_;
    Button* action_ = nullptr;
    bool compact_ = false;
};

}  // namespace halvorune::desktop::kit
