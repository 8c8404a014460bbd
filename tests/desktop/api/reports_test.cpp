#include <gmock/gmock.h>

#include <QJsonArray>
#include <QJsonDocument>

#include "desktop/api/crash_report.h"
#include "desktop/api/diagnostics_upload.h"
#include "desktop/api/formats.h"
#include "tests/support/qt.h"

namespace halvorune::desktop::api {
namespace {

const ReportContext context{.app = {"0.3.0", "windows", "", "", "h264"}, .ids = {"", "relay-1", "ORG1"}};

DiagnosticsUpload::Log numbered_lines(int count, int padding) {
    DiagnosticsUpload::Log log;
    for (int i = 0; i < count; ++i)
        log.lines.push_back({.message = QString::number(i) + QString(padding, u'é')});
    return log;
}

TEST(LogUpload, WritesOnlyWhatTheServiceAccepts) {
    const DiagnosticEvent event{.level = LogLevel::warning,
                                .time_ms = 1500,
                                .component = "push",
                                .code = "no_pong\n",
                                .details = {{"Bad", "x"}, {"empty", ""}, {"repeats", "3"}}};
    const LogUpload upload =
        log_upload({.device_id = "DEV1",
                    .context = context,
                    .events = {event},
                    .log = {{LogReason::crash, "CRS1", {{0, LogLevel::info, "app", "up"}}}},
                    .session = {{.started_at_ms = 0}}},
                   false);
    EXPECT_EQ(upload.body, QJsonDocument::fromJson(R"json({
        "device_id": "DEV1",
        "app": {"version": "0.3.0", "platform": "windows", "os": "unknown", "decoder": "h264"},
        "context": {"relay": "relay-1"},
        "events": [{"level": "warning", "occurred_at": "1970-01-01T00:00:01.500Z", "component": "push",
                    "message": "(no message)", "details": {"repeats": "3"}}],
        "session": {"started_at": "1970-01-01T00:00:00.000Z"},
        "log": {"reason": "crash", "related_crash_report_id": "CRS1", "lines": [
            {"at": "1970-01-01T00:00:00.000Z", "level": "info", "category": "app", "message": "up"}]}})json")
                               .object())
        << compact_json(upload.body).toStdString();

    EXPECT_TRUE(log_upload({.context = context, .log = numbered_lines(0, 0)}, true).body.isEmpty());
    EXPECT_EQ(report_origin("DEV1", context, true)["context"].toObject()["organisation_id"], "ORG1");
}

TEST(LogUpload, CutsAMessageBetweenCharacters) {
    const QString face = QString::fromUtf8("😀");
    EXPECT_EQ(event_body({.message = "a" + face.repeated(3000)})["message"], "a" + face.repeated(1999));
}

TEST(LogUpload, CarriesTheOldestEventsAndTheNewestLinesUpToTheCounts) {
    const LogUpload upload =
        log_upload({.events = std::vector<DiagnosticEvent>(25), .log = numbered_lines(600, 0)}, false);
    const QJsonArray lines = upload.body["log"]["lines"].toArray();
    EXPECT_EQ(upload.events, 20U);
    EXPECT_EQ(upload.lines_dropped, 100U);
    EXPECT_EQ(lines.first()["message"], "100");
    EXPECT_EQ(lines.last()["message"], "599");
}

TEST(LogUpload, FillsTheBodyToItsLastByte) {
    DiagnosticsUpload upload{.events = {{}, {}}, .log = numbered_lines(3, 10'000), .session = {{}}};
    const qsizetype spare =
        log_upload_limits(false).bytes - compact_json(log_upload(upload, false).body).size();

    upload.log->lines.front().message += QString(spare, 'x');
    EXPECT_EQ(log_upload(upload, false).lines_dropped, 0U);
    upload.log->lines.front().message += 'x';
    EXPECT_EQ(log_upload(upload, false).lines_dropped, 1U);

    upload.events.assign(20, {.message = QString(2000, u'é')});
    const LogUpload full = log_upload(upload, false);
    EXPECT_EQ(full.events, 16U);
    EXPECT_FALSE(full.log);
    EXPECT_LE(compact_json(full.body).size(), log_upload_limits(false).bytes);
}

TEST(CrashReport, TheContextFileReadsBackUnlessItNamesNoVersion) {
    EXPECT_EQ(read_crash_context(crash_report_body(context)), context);
    EXPECT_EQ(read_crash_context(crash_report_body({})), std::nullopt);
    EXPECT_EQ(read_crash_context("[1"), std::nullopt);
}

TEST(CrashReport, ADumpGoesOnlyToAWebAddress) {
    const auto answer = [](const char* url) {
        return QJsonObject{{"crash_report_id", "CRSaaaaaaaaaaaaaaa"},
                           {"upload", QJsonObject{{"url", url}, {"headers", QJsonObject{{"x-key", "1"}}}}}};
    };
    const auto upload = parse_crash_dump_upload(answer("https://example.test/a"));
    ASSERT_TRUE(upload);
    EXPECT_EQ(upload->upload.method, "PUT");
    EXPECT_THAT(upload->upload.headers, testing::ElementsAre(testing::Pair("x-key", "1")));
    EXPECT_FALSE(parse_crash_dump_upload(answer("file://host/etc/passwd")));
    EXPECT_FALSE(parse_crash_dump_upload(answer("https:///a")));
}

}  // namespace
}  // namespace halvorune::desktop::api
