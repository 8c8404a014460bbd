#include "desktop/services/diagnostics/upload_queue.h"

#include <gmock/gmock.h>

#include "tests/support/qt.h"

namespace halvorune::desktop::services {
namespace {

using namespace std::chrono_literals;
using api::DiagnosticEvent;
using api::LogReason;
using testing::ElementsAre;
using testing::Pair;

constexpr UploadQueue::Time start;

DiagnosticEvent warning(int number, std::int64_t time_ms = 0) {
    return {.level = LogLevel::warning, .time_ms = time_ms, .message = QString::number(number)};
}

TEST(UploadQueue, FoldsRepeatsButNotIntoABatchInFlight) {
    UploadQueue queue({});
    for (int i = 1; i <= 5; ++i) queue.add(warning(0, i), start);
    const auto first = queue.take_batch().events;
    ASSERT_EQ(first.size(), 1U);
    EXPECT_THAT(first[0].details,
                ElementsAre(Pair("repeats", "4"), Pair("last_at", "1970-01-01T00:00:00.005Z")));

    queue.add(warning(0, 6), start);
    queue.sent({.events = 1}, start);
    EXPECT_THAT(queue.take_batch().events, ElementsAre(warning(0, 6)));
}

TEST(UploadQueue, DropsTheOldestWaitingEventsAndSaysHowMany) {
    UploadQueue queue({});
    queue.add(warning(-1), start);
    queue.take_batch();
    for (int i = 0; i < 250; ++i) queue.add(warning(i), start);
    queue.failed({.status = 503}, start);

    const auto events = queue.take_batch().events;
    ASSERT_EQ(events.size(), 202U);
    EXPECT_EQ(events[0].message, "50 diagnostics events were dropped: too many at once");
    EXPECT_EQ(events[1], warning(-1));
    EXPECT_EQ(events[2], warning(50));
}

TEST(UploadQueue, SpacesUploadsAndCarriesOverWhatDidNotFit) {
    UploadQueue queue({});
    queue.begin_session({7}, start);
    EXPECT_EQ(queue.due_at(false), start + 2s);
    queue.add({.message = "early", .startup = true}, start + 1s);
    queue.add(warning(1), start + 1s);
    EXPECT_EQ(queue.due_at(false), start);

    queue.take_batch();
    EXPECT_FALSE(queue.due_at(false));
    queue.sent({.events = 1, .session = true}, start + 3s);
    EXPECT_EQ(queue.due_at(true), start + 13s);
    EXPECT_EQ(queue.due_at(false), start + 63s);
    const auto rest = queue.take_batch();
    EXPECT_THAT(rest.events, ElementsAre(warning(1)));
    EXPECT_TRUE(rest.log && !rest.session);
}

TEST(UploadQueue, StaysUrgentWhenAStartUpEventMakesRoomOrARequestedLogIsRefused) {
    UploadQueue queue({.max_queued = 2});
    queue.add({.message = "early", .startup = true}, start);
    queue.add(warning(1), start);
    queue.add(warning(2), start);
    EXPECT_EQ(queue.due_at(false), start);

    UploadQueue refused({});
    refused.request_log({.reason = LogReason::requested}, start);
    refused.take_batch();
    refused.failed({.status = 400}, start);
    refused.add(warning(3), start + 1s);
    EXPECT_EQ(refused.due_at(false), start + 1s);
}

TEST(UploadQueue, BacksOffWhileAFailureMayPassAndDropsWhatIsRefused) {
    UploadQueue queue({});
    queue.add(warning(1), start);
    const std::pair<api::ApiError, std::chrono::seconds> waits[] = {
        {{.status = 0}, 5s},     {{.status = 401}, 10s},
        {{.status = 408}, 20s},  {{.status = 429, .retry_after_seconds = 900}, 900s},
        {{.status = 500}, 80s},  {{.status = 503}, 160s},
        {{.status = 503}, 320s}, {{.status = 503}, 600s}};
    for (const auto& [error, wait] : waits) {
        EXPECT_EQ(queue.take_batch().events.size(), 1U);
        queue.failed(error, start);
        EXPECT_EQ(queue.due_at(true), start + wait) << wait.count();
    }
    queue.take_batch();
    queue.failed({.status = 400}, start);
    EXPECT_TRUE(queue.is_empty());
}

TEST(UploadQueue, ErrorsBringTheLogNowAndThenAndYieldToARequest) {
    UploadQueue queue({});
    const auto log_after_error_at = [&](std::chrono::seconds time) {
        queue.add({.message = "failed"}, start + time);
        const auto log = queue.take_batch().log;
        queue.sent({.events = 1, .log = true}, start + time);
        return log ? std::optional(log->reason) : std::nullopt;
    };
    EXPECT_EQ(log_after_error_at(0s), LogReason::error);
    EXPECT_EQ(log_after_error_at(299s), std::nullopt);
    queue.request_log({.reason = LogReason::requested}, start);
    EXPECT_EQ(log_after_error_at(300s), LogReason::requested);
    EXPECT_EQ(log_after_error_at(301s), LogReason::error);
}

}  // namespace
}  // namespace halvorune::desktop::services
