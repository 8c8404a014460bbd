#include <fcntl.h>
#include <gmock/gmock.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <atomic>
#include <future>

#include "desktop/core/log_categories.h"
#include "desktop/core/logger.h"
#include "desktop/core/profile.h"
#include "tests/support/qt.h"

namespace halvorune::desktop {
namespace {

constexpr auto end_of_time = std::numeric_limits<std::int64_t>::max();

QStringList messages(const std::vector<LogLine>& lines) {
    QStringList texts;
    for (const LogLine& line : lines) texts.append(line.message);
    return texts;
}

TEST(Redact, ReplacesSecretsAndLeavesTheRest) {
    const std::pair<QString, QString> cases[] = {
        {"got eyJhbGci.eyJzdWIi.c2ln ok", "got [token] ok"},
        {"authorization: bearer\tabc, next", "authorization: bearer [token], next"},
        {"https://me:pw@host/path", "https://[redacted]@host/path"},
        {"?password=a1&x=2 {\"Token\": \"b\"}", "?password=[redacted]&x=2 {\"Token\": \"[redacted]\"}"},
        {"code=123456 code=123 code=123456789", "code=[redacted] code=123 code=123456789"},
        {"ME@Example.test and you@example.test", "USR1 and [email]"},
        {"10.0.0.7 127.0.0.1 fe80::1 ::1 face::add", "[ip] 127.0.0.1 [ip] ::1 face::add"},
        {"da39a3ee5e6b4b0d3255bfef95601890afd80709", "[key]"},
        {"DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2 Q2VydGFpbmx5X25vdF9hX2NvbnN0YW50X0FCQw",
         "DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2 [key]"},
        {"123e4567-e89b-12d3-a456-426614174000", "123e4567-e89b-12d3-a456-426614174000"},
        {R"({"password":"correct horse battery staple","x":1})", R"({"password":"[redacted]","x":1})"},
        {R"(password: "a;b" next, "secret": "q\" r")",
         R"(password: "[redacted]" next, "secret": "[redacted]")"},
        {"passcode=4417 x", "passcode=[redacted] x"},
        {"Authorization: Basic dXNlcjpwYXNz, Basic settings", "Authorization: Basic [token], Basic settings"},
        {"jörg@bücher.example and 名前@例え.テスト", "[email] and [email]"},
        {R"(password='two words' x, {'client_secret': 'a;b'})",
         R"(password='[redacted]' x, {'client_secret': '[redacted]'})"},
        {"session_token=s1 new_password=n2 aws_secret_access_key=wJalr/K7+MDENG",
         "session_token=[redacted] new_password=[redacted] aws_secret_access_key=[redacted]"},
        {R"({"old_password":"a","proposed_password":"b c"} token_count=3 monkey=4)",
         R"({"old_password":"[redacted]","proposed_password":"[redacted]"} token_count=3 monkey=4)"},
        {"got ewogICJhbGci.ewogICJzdWIiOiAi.Qx7fK2pLm9ZsT4vW ok", "got [token] ok"},
        {"cognito-idp.eu-central-1.amazonaws.com media.halvorune-cdn.example-region.test v1.2.3",
         "cognito-idp.eu-central-1.amazonaws.com media.halvorune-cdn.example-region.test v1.2.3"},
        {"to=carol.secret%40example.test&x ME%40Example.test", "to=[email]&x USR1"},
        {"bob.secret@[10.20.30.40] and ann@[IPv6:fe80::1]", "[email] and [email]"},
        {R"(the password is hunter2, Password was "two words")",
         R"(the password is [redacted], Password was "[redacted]")"},
        // What the program and the service say of passwords, keys and tokens, without one.
        {"a password is only accepted when stage is local, not prod",
         "a password is only accepted when stage is local, not prod"},
        {"Your password was changed; the password is too short",
         "Your password was changed; the password is too short"},
        {"key frame every 60, version 0.3.1, H264_PROFILE_HIGH_10 AV_PIX_FMT_YUV420P10LE",
         "key frame every 60, version 0.3.1, H264_PROFILE_HIGH_10 AV_PIX_FMT_YUV420P10LE"},
        {"QNetworkReply::ContentNotFoundError on halvorune.desktop.connection.push_client",
         "QNetworkReply::ContentNotFoundError on halvorune.desktop.connection.push_client"},
        {"token refresh in 300 s, keyframe_interval: 2, next_cursor=c2",
         "token refresh in 300 s, keyframe_interval: 2, next_cursor=c2"},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(redact(text, {"me@example.test", "USR1"}), expected);
    EXPECT_FALSE(redact("secret=hunter2 " + QString(QChar(0xd800))).contains("hunter2"));
}

// A header's scheme, a name with ":" or "=", or quotes come before the secret itself.
TEST(Redact, TakesTheWholeCredentialAfterItsSchemeOrName) {
    const std::pair<QString, QString> cases[] = {
        {R"(Authorization: Token token="S3CRET")", "Authorization: Token [token]"},
        {"Bearer token: S3CRET", "Bearer [token]"},
        {R"("password": token: S3CRET)", R"("password": [redacted])"},
        {R"({"Authorization": "Token token=\"S3CRET\"", "x": 1})",
         R"({"Authorization": "Token [token], "x": 1})"},
        {"authorization: bearer token=S3CRET; next", "authorization: bearer [token]; next"},
        // A value that would end on the name of the next secret.
        {"password: ret: api_key: S3CRET", "password: [redacted]"},
        {"Bearer x: y= token: S3CRET next", "Bearer [token] next"},
        {"password: ends:", "password: [redacted]"},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(redact(text), expected);
}

TEST(Redact, CutsALongLineBeforeItIsRedactedAndSaysSo) {
    const QString filler = QString("a ").repeated(50'000);
    const QString redacted = redact("password=hunter2 " + filler);
    // The cut would leave the line's last "a": a word goes whole.
    EXPECT_EQ(redacted, "password=[redacted] " + filler.first(most_redacted_characters - 18) + "… [" +
                            QString::number(filler.size() + 18 - most_redacted_characters) +
                            " more characters cut]");
    EXPECT_FALSE(redact(filler + "password=hunter2").contains("hunter2"));

    // Not through a word, which may be a secret whose start alone no rule knows; nor between the halves of a
    // character.
    const QString token = "eyJ" + QString(400, 'k');
    for (const qsizetype before : {most_redacted_characters - 10, most_redacted_characters - 390}) {
        const QString cut = redact(QString(before, ' ') + token + " tail");
        EXPECT_EQ(cut,
                  QString(before, ' ') + "… [" + QString::number(token.size() + 5) + " more characters cut]")
            << before;
    }
    EXPECT_EQ(redact(QString("a-").repeated(50'000)), "… [100000 more characters cut]");
    const QString emoji = QString::fromUtf8("\U0001F600");
    const QString split = QString(most_redacted_characters - 1, ' ') + emoji + "y";
    EXPECT_EQ(redact(split), QString(most_redacted_characters - 1, ' ') + "… [3 more characters cut]");
}

TEST(LogLine, CategoriesBecomeOneWord) {
    EXPECT_EQ(category_name(nullptr), "app");
    EXPECT_EQ(category_name("default"), "app");
    EXPECT_EQ(category_name("Default"), "default");
    EXPECT_EQ(category_name(".Qt Café!"), "xqt_caf__");
    EXPECT_EQ(category_name(QByteArray(70, 'a')).size(), 64);
}

TEST(LogLine, AFileReadsBackAsItWasWritten) {
    const std::vector<LogLine> lines{{1000, LogLevel::debug, "a", "too old"},
                                     {2001, LogLevel::warning, "b", "100%1  of\nthree info text lines\n."},
                                     {3000, LogLevel::error, "c", ""},
                                     {4000, LogLevel::info, "d", "too new"}};
    QByteArray file = "the tail of a rotated line\n";
    for (const LogLine& line : lines) file += format_log_line(line);
    EXPECT_TRUE(file.contains("\n1970-01-01T00:00:02.001Z warning b 100%1"));
    EXPECT_THAT(parse_log_lines(file.replace("\n", "\r\n"), 2001, 3000, 9),
                testing::ElementsAre(lines[1], lines[2]));
    EXPECT_THAT(parse_log_lines(file, 0, 3000, 1), testing::ElementsAre(lines[2]));
}

TEST(LogStore, KeepsTheNewestWithinBothLimits) {
    LogStore store({.max_lines = 4, .max_bytes = 1000});
    for (int i = 1; i <= 6; ++i) store.append({.time_ms = i, .message = QString::number(i)});
    EXPECT_EQ(messages(store.lines(0, end_of_time, 9)), QStringList({"3", "4", "5", "6"}));
    EXPECT_EQ(messages(store.lines(0, 5, 2)), QStringList({"4", "5"}));
    EXPECT_EQ(messages(store.lines(5, 4, 9)), QStringList());

    store.append({.time_ms = 7, .message = QString(600, u'x')});
    EXPECT_EQ(store.lines(0, end_of_time, 9).size(), 1);
    store.append({.time_ms = 8, .message = "8"});
    EXPECT_EQ(messages(store.lines(0, end_of_time, 9)), QStringList({"8"}));
}

struct LoggerTest : testing::Test {
    QStringList messages_in(const QString& file_path) {
        return messages(parse_log_lines(read_file(file_path), 0, end_of_time, 1'000'000));
    }

    QTemporaryDir dir;
    QString path = dir.filePath("halvorune.log");
    LogStore store;
    Redactor redactor;
    std::optional<Logger> logger{std::in_place, store, redactor, Logger::Options{.echo_to_stderr = false}};
};

TEST_F(LoggerTest, TheFileIsRedactedAndRotatesIntoOneOlderGeneration) {
    logger.emplace(store, redactor, Logger::Options{.echo_to_stderr = false, .max_file_bytes = 140});
    ASSERT_TRUE(logger->open(path));
    install_logger(*logger);
    for (int i = 1; i <= 5; ++i) qCInfo(log_api, "%d: token=t%d", i, i);
    logger.reset();

    EXPECT_EQ(messages_in(path + ".1"), QStringList({"3: token=[redacted]", "4: token=[redacted]"}));
    EXPECT_EQ(messages_in(path), QStringList({"5: token=[redacted]"}));
}

TEST_F(LoggerTest, OutsideTextCannotForgeARecord) {
    ASSERT_TRUE(logger->open(path));
    const QString name = "a\n2026-01-01T00:00:00.000Z error app forged\r\x1b[2J\u0085\tz\u202egnp.exe\u2066";
    logger->write(QtInfoMsg, nullptr, QString("tile %1 added (x)").arg(name));
    logger.reset();

    EXPECT_EQ(
        messages_in(path),
        QStringList(
            {R"(tile a\n2026-01-01T00:00:00.000Z error app forged\r\x1b[2J\x85\tz\u202egnp.exe\u2066 added (x))"}));
    EXPECT_EQ(messages(store.lines(0, end_of_time, 9)), messages_in(path));
}

TEST_F(LoggerTest, EachListenerHearsItsOwnKindAndTheFatalOneFindsTheFileWritten) {
    ASSERT_TRUE(logger->open(path));
    QStringList heard, written;
    logger->set_listener([&](const LogLine& line) { heard.append(line.message); });
    logger->set_fatal_listener([&](const LogLine&) { written = messages_in(path); });
    for (const auto type : {QtInfoMsg, QtWarningMsg, QtCriticalMsg, QtFatalMsg}) {
        logger->write(type, nullptr, level_name(level_of(type)));
    }
    EXPECT_EQ(heard, QStringList({"warning", "error"}));
    EXPECT_EQ(written, QStringList({"info", "warning", "error", "error"}));
}

TEST_F(LoggerTest, AFloodReturnsWhileTheWriterIsHeldUpAndEveryLineIsAccountedFor) {
    // A standard error that nobody reads yet is a console, or a disk, that has stalled. (The log file
    // itself may not be a pipe.)
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    std::fflush(stderr);
    const int saved_stderr = dup(STDERR_FILENO);
    dup2(ends[1], STDERR_FILENO);
    close(ends[1]);
    auto restore_stderr = [&, restored = false]() mutable {
        if (std::exchange(restored, true)) return;
        std::fflush(stderr);
        dup2(saved_stderr, STDERR_FILENO);  // Also the pipe's end, for the reader.
        close(saved_stderr);
    };
    const auto on_failure = qScopeGuard([&] { restore_stderr(); });
    QFile echo;
    ASSERT_TRUE(echo.open(ends[0], QIODevice::ReadOnly, QFile::AutoCloseHandle));
    logger.emplace(store, redactor, Logger::Options{.echo_to_stderr = true});
    ASSERT_TRUE(logger->open(path));
    {
        std::vector<std::jthread> flood(4);
        for (auto& thread : flood) {
            thread = std::jthread([&] {
                for (int i = 0; i < 4000; ++i) logger->write(QtInfoMsg, nullptr, "flood");
            });
        }
    }
    EXPECT_EQ(store.lines(0, end_of_time, 1'000'000).size(), 10'000);

    auto echoed = std::async(std::launch::async, [&] { return echo.readAll(); });
    logger.reset();
    restore_stderr();
    const QByteArray echoed_lines = echoed.get();

    int written = 0, dropped = 0;
    for (const QString& message : messages_in(path)) {
        if (message == "flood") ++written;
        if (message.endsWith(" lines dropped: the log file couldn't keep up"))
            dropped += message.section(u' ', 0, 0).toInt();
    }
    EXPECT_EQ(written + dropped, 16'000);
    EXPECT_LT(written, 2 * Logger::max_queued_lines + 2000);  // A batch, the queue, and what a pipe holds.
    EXPECT_EQ(echoed_lines.count("flood\n"), written);
}

TEST_F(LoggerTest, TheDestructorWaitsForAThreadInsideTheHandler) {
    std::atomic<bool> entered = false, left = false;
    logger->set_listener([&](const LogLine&) {
        entered = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        left = true;
    });
    install_logger(*logger);
    const std::jthread late([] { qWarning("late"); });
    ASSERT_TRUE(test::wait_until([&] { return entered.load(); }));
    logger.reset();
    EXPECT_TRUE(left);
}

}  // namespace
}  // namespace halvorune::desktop
