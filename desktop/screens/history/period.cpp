/*
 * Turns a chosen period into its label and into a range of UTC instants. Days and months are
 * counted on the local calendar and converted last, so a period covers whole local days even when
 * the clocks change within it.
 */
#include "desktop/screens/history/period.h"

#include <algorithm>

namespace halvorune::desktop::history {

namespace {

// Not a constructed midnight, which does not exist on days when the clocks skip it.
QDateTime start_of(QDate day) {
    return day.startOfDay().toUTC();
}

Filter between(QDate first, QDate after_last) {
    return {.from = start_of(first), .to = start_of(after_last)};
}

// Today is one of the days, hence 1 - days: on the 10th, 7 days begin with the 4th. The range has
// no end.
Filter last_days(int days, QDate today) {
    return {.from = start_of(today.addDays(1 - days))};
}

}  // namespace

QString period_label(Period period, const QDateTime& now) {
    const QDate today = now.toLocalTime().date();
    switch (period) {
        case Period::this_month: return QString("This month (%1)").arg(today.toString("MMMM"));
        // addMonths() falls back to the last day of a shorter month, so 31 March still gives
        // February.
        case Period::last_month: return QString("Last month (%1)").arg(today.addMonths(-1).toString("MMMM"));
        case Period::last_7_days: return "Last 7 days";
        case Period::last_30_days: return "Last 30 days";
        case Period::last_90_days: return "Last 90 days";
        case Period::all_time: return "All time";
        case Period::custom: return "Choose dates…";
    }
    return {};
}

Filter period_range(Period period, const QDateTime& now, QDate first, QDate last) {
    const QDate today = now.toLocalTime().date();
    // Counting from the 1st carries over the year's end: in January, last month runs from 1
    // December to 1 January.
    const QDate month(today.year(), today.month(), 1);
    switch (period) {
        case Period::this_month: return between(month, month.addMonths(1));
        case Period::last_month: return between(month.addMonths(-1), month);
        case Period::last_7_days: return last_days(7, today);
        case Period::last_30_days: return last_days(30, today);
        case Period::last_90_days: return last_days(90, today);
        case Period::all_time: return {};
        case Period::custom:
            // Without both days the range has no limits, just as for all_time.
            if (!first.isValid() || !last.isValid()) return {};
            // The end is exclusive, so the day after the last is used: 5 and 3 March give 3 March
            // up to midnight on the 6th.
            return between(std::min(first, last), std::max(first, last).addDays(1));
    }
    return {};
}

QString iso_utc(const QDateTime& time) {
    return time.toUTC().toString(Qt::ISODateWithMs);
}

}  // namespace halvorune::desktop::history
