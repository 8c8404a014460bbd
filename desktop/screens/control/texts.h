// How the control room writes its figures.
#pragma once

#include <QString>

#include <optional>

namespace halvorune::desktop::control {

// Stands for whatever is missing, which is never shown as 0 or as nothing.
inline const QString no_value = QStringLiteral("—");

QString text_or_dash(const QString& text);
QString count_text(std::optional<int> count);
QString latency_text(std::optional<double> milliseconds);
QString bitrate_text(double bits_per_second);
QString quote(const QString& text);

}  // namespace halvorune::desktop::control
