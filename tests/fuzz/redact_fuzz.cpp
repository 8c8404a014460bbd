// Log lines, which leave the machine with diagnostics, as any outside text may make them. A credential
// planted among that text never survives redaction, a line of any length is redacted in a bounded time, and a
// line written to the log file reads back as it was.
#include "desktop/core/redact.h"

#include <time.h>

#include <QRegularExpression>
#include <QStringList>

#include <array>
#include <chrono>

#include "desktop/core/log_line.h"
#include "tests/fuzz/input.h"
#include "tests/fuzz/require.h"

namespace halvorune::desktop {
namespace {

constexpr char secret[] = "S3cretPl4nt";

// How requests, answers and errors carry credentials. %1 is the secret.
constexpr std::array forms{
    "Authorization: Bearer %1",
    "authorization: bearer\t%1,",
    "Authorization: Basic %1",
    "Authorization: Token token=\"%1\"",
    "Bearer token: %1",
    "\"password\": token: %1",
    "password=%1&x=2",
    "{\"password\":\"%1\"}",
    "{\"access_token\": \"%1\"}",
    "client_secret='%1'",
    "api_key: %1",
    "https://me:%1@host/path",
    "the password is %1",
    "new_password=%1",
    "{'refresh_token': '%1'}",
};

// The thread's own processor time, which a loaded machine doesn't stretch.
std::chrono::nanoseconds thread_time() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

QString timed_redact(QStringView text) {
    // Far above what any line takes, even under the sanitizers; a line whose time grows with the square of
    // its length takes seconds.
    constexpr auto budget = std::chrono::milliseconds(250);
    const auto start = thread_time();
    QString redacted = redact(text);
    test::require(thread_time() - start < budget);
    return redacted;
}

// The text around a credential, without the quotes and escapes that could make it part of another value.
QString surrounding(const QByteArray& bytes) {
    QString text = QString::fromUtf8(bytes);
    text.remove(QRegularExpression(R"(["'\\])"));
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QList<QByteArray> pieces = test::pieces_of(data, size, 3);
    const QString text = QString::fromUtf8(test::bytes_of(data, size));

    const QString form =
        QString(forms[static_cast<unsigned char>(pieces[2].isEmpty() ? 0 : pieces[2][0]) % forms.size()])
            .arg(secret);
    const QString line = surrounding(pieces[0]) + ' ' + form + ' ' + surrounding(pieces[1]);
    test::require(!timed_redact(line).contains(secret));

    // Repeated into a line far longer than any log line, where a pattern that backtracks shows.
    timed_redact(text.repeated(128 * 1024 / std::max<qsizetype>(1, text.size())));

    const LogLine logged{.time_ms = 1'740'821'405'042,
                         .level = LogLevel::warning,
                         .category = category_name("halvorune.api"),
                         .message = escape_controls(timed_redact(text))};
    const std::vector<LogLine> read = parse_log_lines(format_log_line(logged), 0, logged.time_ms, 10);
    test::require(read.size() == 1 && read.front() == logged);
    return 0;
}

}  // namespace halvorune::desktop
