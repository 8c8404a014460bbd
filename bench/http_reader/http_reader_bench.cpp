// The reader of HTTP answers beside llhttp (Node's, in its strict mode), on the same bytes cut in the same
// pieces, each keeping the body as a client does: answers of many small chunks, a long head, and a large
// body of a declared length. Taken in turns, round by round.
#include <llhttp.h>

#include <QByteArray>
#include <QList>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>

#include "bench/report.h"
#include "desktop/connection/http/http_message.h"

namespace halvorune::bench {
namespace {

using desktop::api::AnswerReader;

constexpr int rounds = 15;
constexpr qsizetype piece_bytes = 256 * 1024;  // What a connection reads from the system at once.

QByteArray chunked(qsizetype body_bytes, qsizetype chunk_bytes) {
    QByteArray bytes =
        "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nTransfer-Encoding: chunked\r\n\r\n";
    const QByteArray chunk =
        QByteArray::number(chunk_bytes, 16) + "\r\n" + QByteArray(chunk_bytes, 'x') + "\r\n";
    bytes.reserve(bytes.size() + chunk.size() * (body_bytes / chunk_bytes) + 5);
    for (qsizetype at = 0; at < body_bytes; at += chunk_bytes) bytes += chunk;
    return bytes + "0\r\n\r\n";
}

// Answers as an API gives them, one after another on a kept connection.
QByteArray small_answers(int count) {
    QByteArray answer = "HTTP/1.1 200 OK\r\n";
    for (int i = 0; i < 16; ++i)
        answer += "X-Field-" + QByteArray::number(i) + ": some value of a common length, " +
                  QByteArray::number(i) + "\r\n";
    answer += "Content-Type: application/json\r\nContent-Length: 64\r\n\r\n" + QByteArray(64, '{');
    return answer.repeated(count);
}

QByteArray sized(qsizetype body_bytes) {
    return "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body_bytes) + "\r\n\r\n" +
           QByteArray(body_bytes, 'x');
}

// Reads every answer in the bytes; gives the bytes of body read, so that none of it is optimised away.
qsizetype ours(const QByteArray& bytes) {
    qsizetype bodies = 0;
    std::optional<AnswerReader> reader;
    for (qsizetype at = 0; at < bytes.size();) {
        const QByteArrayView piece =
            QByteArrayView(bytes).sliced(at, std::min(piece_bytes, bytes.size() - at));
        for (qsizetype taken = 0; taken < piece.size();) {
            if (!reader) reader.emplace(AnswerReader::Limits{.most_body_bytes = 1 << 30});
            taken += reader->read(piece.sliced(taken));
            if (reader->outcome() == AnswerReader::Outcome::reading) continue;
            if (reader->outcome() != AnswerReader::Outcome::done) return -1;
            bodies += reader->body().size();
            reader.reset();
        }
        at += piece.size();
    }
    return bodies;
}

struct Reference {
    QList<QByteArray> fields;
    QByteArray body;
    qsizetype bodies = 0;
    bool in_value = false;
};

qsizetype theirs(const QByteArray& bytes) {
    static const llhttp_settings_t settings = [] {
        llhttp_settings_t s;
        llhttp_settings_init(&s);
        s.on_header_field = [](llhttp_t* parser, const char* at, std::size_t length) {
            Reference& reference = *static_cast<Reference*>(parser->data);
            if (reference.in_value || reference.fields.isEmpty()) reference.fields.append(QByteArray());
            reference.in_value = false;
            reference.fields.last() += QByteArrayView(at, static_cast<qsizetype>(length));
            return 0;
        };
        s.on_header_value = [](llhttp_t* parser, const char* at, std::size_t length) {
            Reference& reference = *static_cast<Reference*>(parser->data);
            if (!reference.in_value) reference.fields.last() += ':';
            reference.in_value = true;
            reference.fields.last() += QByteArrayView(at, static_cast<qsizetype>(length));
            return 0;
        };
        s.on_body = [](llhttp_t* parser, const char* at, std::size_t length) {
            static_cast<Reference*>(parser->data)->body += QByteArrayView(at, static_cast<qsizetype>(length));
            return 0;
        };
        s.on_message_complete = [](llhttp_t* parser) {
            Reference& reference = *static_cast<Reference*>(parser->data);
            reference.bodies += reference.body.size();
            reference = Reference{.bodies = reference.bodies};
            return 0;
        };
        return s;
    }();
    Reference reference;
    llhttp_t parser;
    llhttp_init(&parser, HTTP_RESPONSE, &settings);
    parser.data = &reference;
    for (qsizetype at = 0; at < bytes.size(); at += piece_bytes) {
        const qsizetype size = std::min(piece_bytes, bytes.size() - at);
        if (llhttp_execute(&parser, bytes.constData() + at, static_cast<std::size_t>(size)) != HPE_OK)
            return -1;
    }
    return reference.bodies;
}

double time_ms(qsizetype (*read)(const QByteArray&), const QByteArray& bytes, qsizetype expected) {
    const auto start = std::chrono::steady_clock::now();
    const qsizetype bodies = read(bytes);
    const double ms = milliseconds_since(start);
    if (bodies != expected) {
        std::fprintf(stderr, "read %lld bytes of body, not %lld\n", static_cast<long long>(bodies),
                     static_cast<long long>(expected));
        return 0;
    }
    return ms;
}

bool compare(const char* what, const QByteArray& bytes, qsizetype body_bytes, double limit) {
    Rounds samples;
    for (int round = 0; round < rounds; ++round)
        samples.add(time_ms(ours, bytes, body_bytes), time_ms(theirs, bytes, body_bytes));
    const double mine = median(samples.ours);
    const double reference = median(samples.reference);
    return report({.what = what,
                   .ours = mine,
                   .reference_name = "llhttp",
                   .reference = reference,
                   .limit = reference * limit,
                   .ratios = samples.ratios()});
}

}  // namespace
}  // namespace halvorune::bench

int main() {
    using namespace halvorune::bench;
    bool within = true;
    within &= compare("1 MB in 1-byte chunks", chunked(1 << 20, 1), 1 << 20, 2.5);
    within &= compare("16 MB in 16-byte chunks", chunked(16 << 20, 16), 16 << 20, 2);
    within &= compare("10,000 answers of 18 fields", small_answers(10'000), 64 * 10'000, 1.5);
    within &= compare("a 256 MB body of a declared length", sized(256 << 20), 256 << 20, 1.25);
    return within ? 0 : 1;
}
