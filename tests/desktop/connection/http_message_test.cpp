#include "desktop/connection/http/http_message.h"

#include <gtest/gtest.h>

namespace halvorune::desktop::api {
namespace {

using Outcome = AnswerReader::Outcome;

struct Read {
    Outcome outcome;
    int status;
    QByteArray body;
    bool keeps;
    qsizetype left = 0;  // Of the bytes, after the answer's end.
};

// In one piece, or a byte at a time: an answer must read the same however the network cuts it.
Read read(const QByteArray& bytes, AnswerReader::Limits limits, bool closes, bool bytewise) {
    AnswerReader reader(limits);
    qsizetype taken = 0;
    if (bytewise) {
        for (qsizetype i = 0; i < bytes.size() && reader.outcome() == Outcome::reading; ++i)
            taken += reader.read(QByteArrayView(bytes).sliced(i, 1));
    } else {
        taken = reader.read(bytes);
    }
    if (closes) reader.end();
    return {reader.outcome(), reader.status(), reader.body(), reader.keeps_connection(),
            bytes.size() - taken};
}

TEST(AnswerReader, TellsTheEndOfEachAnswerFromItsHeadAndRefusesWhatItCannot) {
    constexpr AnswerReader::Limits limits{.most_body_bytes = 8};
    const QByteArray ok = "HTTP/1.1 200 OK\r\n";
    const struct {
        const char* what;
        QByteArray bytes;
        AnswerReader::Limits limits;
        bool closes;
        Read expected;
    } cases[] = {
        {"a length, and the next answer after it",
         ok + "Content-Length: 3\r\n\r\nabcHTTP",
         limits,
         false,
         {Outcome::done, 200, "abc", true, 4}},
        {"chunks with an extension and a trailer",
         ok + "Transfer-Encoding: chunked\r\n\r\n3;x=y\r\nabc\r\n2\r\nde\r\n0\r\nT: 1\r\n\r\n",
         limits,
         false,
         {Outcome::done, 200, "abcde", true}},
        {"to the close", "HTTP/1.0 200 OK\r\n\r\nabc", limits, true, {Outcome::done, 200, "abc", false}},
        {"a kept HTTP/1.0 connection",
         "HTTP/1.0 200 OK\r\nConnection: keep-alive\r\nContent-Length: 0\r\n\r\n",
         limits,
         false,
         {Outcome::done, 200, "", true}},
        {"a closed HTTP/1.1 connection",
         ok + "Connection: close\r\nContent-Length: 0\r\n\r\n",
         limits,
         false,
         {Outcome::done, 200, "", false}},
        {"interim answers first, after a stray line",
         "\r\nHTTP/1.1 100 Go\r\n\r\nHTTP/1.1 204 None\r\n\r\n",
         limits,
         false,
         {Outcome::done, 204, "", true}},
        {"a head for HEAD",
         ok + "Content-Length: 5\r\n\r\n",
         {.most_body_bytes = 8, .bodiless = true},
         false,
         {Outcome::done, 200, "", true}},
        {"a coding that isn't chunked, last",
         ok + "Transfer-Encoding: chunked, gzip\r\n\r\nab",
         limits,
         true,
         {Outcome::done, 200, "ab", false}},
        {"cut off", ok + "Content-Length: 5\r\n\r\nabc", limits, true, {Outcome::cut, 200, "abc", false}},
        {"cut off in its head", ok + "Content-Le", limits, true, {Outcome::cut, 0, "", false}},
        {"a declared length past the bound",
         ok + "Content-Length: 9\r\n\r\n",
         limits,
         false,
         {Outcome::too_big, 200, "", false}},
        {"a chunk announced past the bound",
         ok + "Transfer-Encoding: chunked\r\n\r\n5\r\nabcde\r\n4\r\n",
         limits,
         false,
         {Outcome::too_big, 200, "abcde", false}},
        {"a body past the bound, to the close",
         ok + "\r\n0123456789",
         limits,
         false,
         {Outcome::too_big, 200, "01234567", false}},
        {"a body cut at the bound",
         ok + "Content-Length: 10\r\n\r\n0123456789",
         {.most_body_bytes = 8, .partial_body = true},
         false,
         {Outcome::done, 200, "01234567", false, 2}},
        {"lengths that differ",
         ok + "Content-Length: 3\r\nContent-Length: 4\r\n\r\nabcd",
         limits,
         false,
         {Outcome::malformed, 200, "", false}},
        {"a length that isn't a number",
         ok + "Content-Length: -1\r\n\r\n",
         limits,
         false,
         {Outcome::malformed, 200, "", false}},
        {"a chunk size that isn't hex",
         ok + "Transfer-Encoding: chunked\r\n\r\nzz\r\n",
         limits,
         false,
         {Outcome::malformed, 200, "", false}},
        {"a chunk longer than it said",
         ok + "Transfer-Encoding: chunked\r\n\r\n1\r\nab\r\n",
         limits,
         false,
         {Outcome::malformed, 200, "a", false}},
        {"a space before a header's colon",
         ok + "Content-Length : 0\r\n\r\n",
         limits,
         false,
         {Outcome::malformed, 0, "", false}},
        {"an upgrade that nobody asked for",
         "HTTP/1.1 101 Switching\r\n\r\n",
         limits,
         false,
         {Outcome::malformed, 0, "", false}},
        {"another protocol", "HTTP/2 200 OK\r\n\r\n", limits, false, {Outcome::malformed, 0, "", false}},
        {"a status that isn't three digits",
         "HTTP/1.1 2000 OK\r\n\r\n",
         limits,
         false,
         {Outcome::malformed, 0, "", false}},
        {"a head past its bound",
         ok + "X: " + QByteArray(AnswerReader::most_head_bytes, 'x'),
         limits,
         false,
         {Outcome::malformed, 0, "", false}},
        {"endless interim answers",
         QByteArray("HTTP/1.1 100 Go\r\n\r\n").repeated(20),
         limits,
         false,
         {Outcome::malformed, 0, "", false}},
    };
    for (const auto& each : cases) {
        for (const bool bytewise : {false, true}) {
            SCOPED_TRACE(testing::Message() << each.what << (bytewise ? ", a byte at a time" : ""));
            const Read got = read(each.bytes, each.limits, each.closes, bytewise);
            EXPECT_EQ(got.outcome, each.expected.outcome);
            EXPECT_EQ(got.status, each.expected.status);
            EXPECT_EQ(got.body, each.expected.body);
            EXPECT_EQ(got.keeps, each.expected.keeps);
            // A refusal ends the reading wherever it was.
            if (each.expected.outcome == Outcome::done || each.expected.outcome == Outcome::cut) {
                EXPECT_EQ(got.left, each.expected.left);
            }
        }
    }
}

TEST(HttpMessage, WritesTheTargetAndHostAsTheAddressHasThem) {
    EXPECT_EQ(request_target(QUrl("http://h")), "/");
    EXPECT_EQ(request_target(QUrl("http://h/a%20b/c?d=e%26f")), "/a%20b/c?d=e%26f");
    EXPECT_EQ(host_header(QUrl("https://Example.test/")), "example.test");
    EXPECT_EQ(host_header(QUrl("http://[::1]:8080/")), "[::1]:8080");
    EXPECT_TRUE(is_sendable_header("X-Amz-Meta", "a: b; c"));
    EXPECT_FALSE(is_sendable_header("X Amz", "a"));
    EXPECT_FALSE(is_sendable_header("X-Amz", "a\rb"));
}

}  // namespace
}  // namespace halvorune::desktop::api
