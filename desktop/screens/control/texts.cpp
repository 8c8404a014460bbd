#include "desktop/screens/control/texts.h"

#include <cmath>

namespace halvorune::desktop::control {

namespace {

QString whole_number(double value) {
    return QString::number(std::round(value), 'f', 0);
}

}  // namespace

QString text_or_dash(const QString& text) {
    return text.isEmpty() ? no_value : text;
}

QString count_text(std::optional<int> count) {
    return count ? QString::number(*count) : no_value;
}

QString latency_text(std::optional<double> milliseconds) {
    return milliseconds ? QString("%1 ms").arg(whole_number(*milliseconds)) : no_value;
}

QString bitrate_text(double bits_per_second) {
    if (bits_per_second >= 1e6) return QString("%1 Mbit/s").arg(bits_per_second / 1e6, 0, 'f', 1);
    return QString("%1 kbit/s").arg(whole_number(bits_per_second / 1e3));
}

QString quote(const QString& text) {
    return QString("“%1”").arg(text);
}

}  // namespace halvorune::desktop::control
