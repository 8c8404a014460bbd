#include "desktop/kit/style/colours.h"

namespace halvorune::desktop::kit {

QString css_colour(ARGB argb) {
    const QColor value = to_qcolor(argb);
    if (value.alpha() == 255) return value.name().toUpper();
    return QString("rgba(%1,%2,%3,%4)")
        .arg(QString::number(value.red()), QString::number(value.green()), QString::number(value.blue()),
             QString::number(value.alpha() / 255.0, 'f', 2));
}

}  // namespace halvorune::desktop::kit
