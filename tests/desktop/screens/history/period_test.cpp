/*
 * Checks how periods become UTC bounds and how times are worded, in a time zone whose clocks
 * change within the periods tested. The fixture sets the zone and language for the whole process
 * and puts them back afterwards.
 */
#include "desktop/screens/history/period.h"

#include <gtest/gtest.h>

#include <QLocale>

#include <ctime>

#include "desktop/screens/history/broadcast.h"
#include "tests/support/qt.h"

namespace halvorune::desktop::history {
namespace {

// Three hours behind UTC, with a summer time that skips the midnight of 9 March 2025. The user's language
// is German, and months are named in English all the same.
class LocalTime : public testing::Test {
protected:
    LocalTime() {
        // The sign counts westward: AAA3 is UTC-3 and BBB, an hour ahead, UTC-2. Local midnight is
        // therefore 03:00 UTC in winter and 02:00 in summer.
        qputenv("TZ", "AAA3BBB,M3.2.0/0,M11.1.0/0");
        // The C library takes up a changed TZ only here.
        tzset();
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    }
    ~LocalTime() override {
        QLocale::setDefault(QLocale::c());
        qunsetenv("TZ");
        tzset();
    }

    const QDateTime now = QDateTime::fromString("2025-03-16T01:00:00Z", Qt::ISODate);  // Locally the 15th.
};

QString bounds(const Filter& filter) {
    // Cuts the time after the hour, as in "2025-03-01T03", and leaves an open bound empty.
    const auto text = [](const auto& time) { return time ? iso_utc(*time).left(13) : QString(); };
    return text(filter.from) + ".." + text(filter.to);
}

TEST_F(LocalTime, PeriodsRunBetweenLocalMidnights) {
    // Today counts as one of the days: the 15th less 6 is the 9th. That day has no midnight and
    // begins at 01:00 summer time, 03:00 UTC.
    const std::pair<Period, const char*> cases[] = {
        {Period::this_month, "2025-03-01T03..2025-04-01T02"},
        {Period::last_month, "2025-02-01T03..2025-03-01T03"},
        {Period::last_7_days, "2025-03-09T03.."},
        {Period::last_30_days, "2025-02-14T03.."},
        {Period::last_90_days, "2024-12-16T03.."},
        {Period::all_time, ".."},
        {Period::custom, ".."},
    };
    for (const auto& [period, expected] : cases) EXPECT_EQ(bounds(period_range(period, now)), expected);
    // Dates in the wrong order are swapped, and the later one counts in full, up to midnight of
    // the 13th.
    EXPECT_EQ(bounds(period_range(Period::custom, now, {2025, 3, 12}, {2025, 3, 10})),
              "2025-03-10T02..2025-03-13T02");
    EXPECT_EQ(period_label(Period::this_month, now), "This month (March)");
    EXPECT_EQ(period_label(Period::last_month, now), "Last month (February)");
}

TEST_F(LocalTime, TimesNameTheirYearAndDayOnlyWhenTheseDiffer) {
    EXPECT_EQ(started_text("2025-03-04T12:05:00.000Z", now), "4 Mar · 09:05");
    // Locally still New Year's Eve, so the year to compare is 2024.
    EXPECT_EQ(started_text("2025-01-01T01:00:00.000Z", now), "31 Dec 2024 · 22:00");
    EXPECT_EQ(started_text("soon", now), "");
    const QString start = "2024-12-04T23:50:00.000Z";
    EXPECT_EQ(time_range_text(start, "2024-12-05T00:20:10.000Z"), "4 Dec 2024, 20:50:00 to 21:20:10");
    // 03:20 UTC is past local midnight, so the end needs its own date; 00:20 UTC above was not.
    EXPECT_EQ(time_range_text(start, "2024-12-05T03:20:10.000Z"),
              "4 Dec 2024, 20:50:00 to 5 Dec 2024, 00:20:10");
    EXPECT_EQ(time_range_text(start, ""), "4 Dec 2024, 20:50:00");
}

}  // namespace
}  // namespace halvorune::desktop::history
