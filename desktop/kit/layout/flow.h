// A container that lines its children up left to right at their size hints and starts a new line where
// the next one would overflow, so that none is cut or squeezed. UI thread only.
#pragma once

#include <QWidget>

namespace halvorune::desktop::kit {

class Flow : public QWidget {
    Q_OBJECT

public:
    Flow(int gap, int line_gap, QWidget* parent = nullptr);

    template <typename Widget>
    Widget* add(Widget* widget) {
        add_widget(widget);
        return widget;
    }
    // Neither hides nor deletes the widget.
    void remove(QWidget* widget);
    // The widgets are hidden now and deleted later, so one of them may be handling a click.
    void clear();
    void set_gap(int gap);

private:
    void add_widget(QWidget* widget);
};

}  // namespace halvorune::desktop::kit
