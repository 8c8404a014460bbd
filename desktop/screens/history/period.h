// The periods by which the history is filtered. Each runs between local midnights.
#pragma once

#include <QDateTime>

#include <array>
#include <optional>

namespace halvorune::desktop::history {

enum class Period : std::uint8_t {
    this_month,
    last_month,
    last_7_days,
    last_30_days,
    last_90_days,
    all_time,
    custom
};

inline constexpr std::array all_periods{Period::this_month,   Period::last_month,   Period::last_7_days,
                                        Period::last_30_days, Period::last_90_days, Period::all_time,
                                        Period::custom};

// Which Broadcasts a request asks for, by their start.
struct Filter {
    std::optional<QDateTime> from;  // Inclusive.
    std::optional<QDateTime> to;    // Exclusive.
    QString channel_id;             // Empty for all Channels.
};

QString period_label(Period period, const QDateTime& now);

// `first` and `last` are the days of the custom period, in either order.
Filter period_range(Period period, const QDateTime& now, QDate first = {}, QDate last = {});

QString iso_utc(const QDateTime& time);

}  // namespace halvorune::desktop::history
