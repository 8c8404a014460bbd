// The redactor's time for one line that is built to make its patterns work hardest, at the longest that a
// line is redacted whole and far beyond it, beside the time for a plain line of the same length.
#include <QElapsedTimer>
#include <QString>

#include "bench/report.h"
#include "desktop/core/redact.h"

namespace halvorune::bench {
namespace {

constexpr int rounds = 5;
constexpr double most_ms = 5;

double redaction_ms(const QString& line) {
    std::vector<double> samples;
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        const QString redacted = desktop::redact(line);
        samples.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
        if (redacted.isEmpty()) return 0;
    }
    return median(samples);
}

QString repeated(const QString& unit, qsizetype length) {
    return unit.repeated(length / unit.size() + 1).left(length);
}

}  // namespace
}  // namespace halvorune::bench

int main() {
    using namespace halvorune::bench;
    // Each a piece that one of the patterns takes for the start of a match it never finishes.
    const char* const units[] = {
        "a-",
        "a_a-",
        "eyJa-",
        "aaaaaaaaaa.",
        "a@",
        "a.a@",
        "a@a.",
        "a%40",
        "1.",
        "a:",
        "1:a:",
        "Bearer ",
        "Bearer\t",
        "password=",
        "key=",
        "token: ",
        "code=",
        "password is ",
        "Authorization: ",
        "\"",
        "'",
        "password=\"",
        " ",
        "a",
        "a1",
        "aA1-",
        "://a:",
        "a://",
        "x@[",
        "_token",
        "%",
        "-",
        "...",
        "a1b2c3d4e5f6g7h8i9j0",
    };
    bool all_within = true;
    for (const qsizetype length : {halvorune::desktop::most_redacted_characters, qsizetype(4 << 20)}) {
        const double plain = redaction_ms(repeated(" plain words", length));
        const QString starts[] = {"a@", "x@", "eyJ", "a://b:", "password=\"", "a%40"};
        for (const QString& start : starts) {
            all_within &=
                report({.what = QString("%1 characters after \"%2\"").arg(length).arg(start).toStdString(),
                        .ours = redaction_ms(start + repeated("1.", length)),
                        .reference_name = "plain words",
                        .reference = plain,
                        .limit = most_ms});
        }
        for (const char* unit : units) {
            all_within &=
                report({.what = QString("%1 characters of \"%2\"").arg(length).arg(unit).toStdString(),
                        .ours = redaction_ms(repeated(unit, length)),
                        .reference_name = "plain words",
                        .reference = plain,
                        .limit = most_ms});
        }
    }
    return all_within ? 0 : 1;
}
