// A line of filter pills that wraps onto further lines where the panel is too narrow for them all, so
// that no pill is cut. UI thread only.
#pragma once

#include <QWidget>

namespace halvorune::desktop::control {

class PillFlow : public QWidget {
    Q_OBJECT

public:
    explicit PillFlow(int gap, QWidget* parent = nullptr);

    void add(QWidget* pill);
    // The pills are hidden now and deleted later, so one of them may be handling a click.
    void clear();
};

}  // namespace halvorune::desktop::control
