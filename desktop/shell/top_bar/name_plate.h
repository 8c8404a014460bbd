// The pieces with which the top bar and its menus show a person or an organisation. All of them let clicks
// through to the button that they lie on. UI thread only.
#pragma once

#include "desktop/kit/status/avatar.h"
#include "desktop/kit/text/label.h"

namespace halvorune::desktop::shell {

template <typename Widget>
Widget* click_through(Widget* widget) {
    widget->setAttribute(Qt::WA_TransparentForMouseEvents);
    return widget;
}

kit::Avatar* make_organisation_avatar(const QString& name);

// A name above a smaller, grey line.
class NamePlate : public QWidget {
public:
    NamePlate(const QString& name, const QString& detail, int name_px = 14);

    kit::Label* const name;
    kit::Label* const detail;
};

}  // namespace halvorune::desktop::shell
