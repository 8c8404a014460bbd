#include "desktop/connection/http/http_message.h"

#include <gtest/gtest.h>

#include <QBuffer>

#include <utility>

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

// How the connection goes on after the bytes: it stays open, it is closed as its protocol closes it, or it
// is cut, as a TLS connection that ends without TLS's own end.
enum class After : std::uint8_t { open, closed, cut };

// In one piece, a byte at a time, or with the body read straight from a device and all else a byte at a
// time: an answer must read the same however the network cuts it, and however its body is taken.
enum class Way : std::uint8_t { whole, bytewise, straight };

Read read(QByteArray bytes, AnswerReader::Limits limits, After after, Way way) {
    AnswerReader reader(limits);
    qsizetype taken = 0;
    if (way == Way::whole) {
        taken = reader.read(bytes);
    } else {
        QBuffer device(&bytes);
        device.open(QIODevice::ReadOnly);
        while (reader.outcome() == Outcome::reading && !device.atEnd()) {
            if (way == Way::straight && reader.body_wanted() > 0) {
                taken += reader.read_body_from(device, device.bytesAvailable());
            } else {
                const qsizetype took = reader.read(device.peek(1));
                device.skip(took);
                taken += took;
            }
        }
    }
    if (after != After::open) reader.end(after == After::closed);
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
        After after;
        Read expected;
    } cases[] = {
        {"a length, and the next answer after it",
         ok + "Content-Length: 3\r\n\r\nabcHTTP",
         limits,
         After::open,
         {Outcome::done, 200, "abc", true, 4}},
        {"chunks with an extension and a trailer",
         ok + "Transfer-Encoding: chunked\r\n\r\n3;x=y\r\nabc\r\n2\r\nde\r\n0\r\nT: 1\r\n\r\n",
         limits,
         After::open,
         {Outcome::done, 200, "abcde", true}},
        {"to the close",
         "HTTP/1.0 200 OK\r\n\r\nabc",
         limits,
         After::closed,
         {Outcome::done, 200, "abc", false}},
        {"a kept HTTP/1.0 connection",
         "HTTP/1.0 200 OK\r\nConnection: keep-alive\r\nContent-Length: 0\r\n\r\n",
         limits,
         After::open,
         {Outcome::done, 200, "", true}},
        {"options that aren't tokens",
         ok + "Connection: x\r\n close\r\nContent-Length: 0\r\n\r\n",
         limits,
         After::open,
         {Outcome::done, 200, "", false}},
        {"close beside keep-alive in HTTP/1.0",
         "HTTP/1.0 200 OK\r\nConnection: keep-alive, close\r\nContent-Length: 0\r\n\r\n",
         limits,
         After::open,
         {Outcome::done, 200, "", false}},
        {"keep-alive and close on lines of their own in HTTP/1.1",
         ok + "Connection: keep-alive\r\nConnection: Close\r\nContent-Length: 0\r\n\r\n",
         limits,
         After::open,
         {Outcome::done, 200, "", false}},
        {"a closed HTTP/1.1 connection",
         ok + "Connection: close\r\nContent-Length: 0\r\n\r\n",
         limits,
         After::open,
         {Outcome::done, 200, "", false}},
        {"interim answers first, after a stray line",
         "\r\nHTTP/1.1 100 Go\r\n\r\nHTTP/1.1 204 None\r\n\r\n",
         limits,
         After::open,
         {Outcome::done, 204, "", true}},
        {"a head for HEAD",
         ok + "Content-Length: 5\r\n\r\n",
         {.most_body_bytes = 8, .bodiless = true},
         After::open,
         {Outcome::done, 200, "", true}},
        {"a coding that isn't chunked, last",
         ok + "Transfer-Encoding: chunked, gzip\r\n\r\nab",
         limits,
         After::closed,
         {Outcome::malformed, 200, "", false}},
        {"cut off",
         ok + "Content-Length: 5\r\n\r\nabc",
         limits,
         After::closed,
         {Outcome::cut, 200, "abc", false}},
        {"cut off in its head", ok + "Content-Le", limits, After::closed, {Outcome::cut, 0, "", false}},
        {"a declared length past the bound",
         ok + "Content-Length: 9\r\n\r\n",
         limits,
         After::open,
         {Outcome::too_big, 200, "", false}},
        {"a chunk announced past the bound",
         ok + "Transfer-Encoding: chunked\r\n\r\n5\r\nabcde\r\n4\r\n",
         limits,
         After::open,
         {Outcome::too_big, 200, "abcde", false}},
        {"a body past the bound, to the close",
         ok + "\r\n0123456789",
         limits,
         After::open,
         {Outcome::too_big, 200, "01234567", false}},
        {"a body cut at the bound",
         ok + "Content-Length: 10\r\n\r\n0123456789",
         {.most_body_bytes = 8, .partial_body = true},
         After::open,
         {Outcome::done, 200, "01234567", false, 2}},
        {"lengths that differ",
         ok + "Content-Length: 3\r\nContent-Length: 4\r\n\r\nabcd",
         limits,
         After::open,
         {Outcome::malformed, 200, "", false}},
        {"a length that isn't a number",
         ok + "Content-Length: -1\r\n\r\n",
         limits,
         After::open,
         {Outcome::malformed, 200, "", false}},
        {"a chunk size that isn't hex",
         ok + "Transfer-Encoding: chunked\r\n\r\nzz\r\n",
         limits,
         After::open,
         {Outcome::malformed, 200, "", false}},
        {"a chunk longer than it said",
         ok + "Transfer-Encoding: chunked\r\n\r\n1\r\nab\r\n",
         limits,
         After::open,
         {Outcome::malformed, 200, "a", false}},
        {"a space before a header's colon",
         ok + "Content-Length : 0\r\n\r\n",
         limits,
         After::open,
         {Outcome::malformed, 0, "", false}},
        {"an upgrade that nobody asked for",
         "HTTP/1.1 101 Switching\r\n\r\n",
         limits,
         After::open,
         {Outcome::malformed, 0, "", false}},
        {"another protocol",
         "HTTP/2 200 OK\r\n\r\n",
         limits,
         After::open,
         {Outcome::malformed, 0, "", false}},
        {"a status that isn't three digits",
         "HTTP/1.1 2000 OK\r\n\r\n",
         limits,
         After::open,
         {Outcome::malformed, 0, "", false}},
        {"a head past its bound",
         ok + "X: " + QByteArray(AnswerReader::most_head_bytes, 'x'),
         limits,
         After::open,
         {Outcome::malformed, 0, "", false}},
        {"endless interim answers",
         QByteArray("HTTP/1.1 100 Go\r\n\r\n").repeated(20),
         limits,
         After::open,
         {Outcome::malformed, 0, "", false}},

        // Lengths: digits, perhaps repeated as a list, around white space that is SP and HTAB alone.
        {"a length among spaces and tabs, repeated",
         ok + "Content-Length: \t 3 \t\r\nContent-Length: 3, 03\r\n\r\nabcd",
         limits,
         After::open,
         {Outcome::done, 200, "abc", true, 1}},
        {"an empty length",
         ok + "Content-Length:\r\n\r\nabc",
         limits,
         After::closed,
         {Outcome::malformed, 200, "", false}},
        {"an empty length beside one",
         ok + "Content-Length:\r\nContent-Length: 3\r\n\r\nabc",
         limits,
         After::open,
         {Outcome::malformed, 200, "", false}},
        {"an empty element in a list of lengths",
         ok + "Content-Length: 3,\r\n\r\nabc",
         limits,
         After::open,
         {Outcome::malformed, 200, "", false}},
        {"a length after a vertical tab",
         ok + "Content-Length: \v2\r\n\r\nab",
         limits,
         After::closed,
         {Outcome::malformed, 0, "", false}},
        {"a length past any number",
         ok + "Content-Length: 99999999999999999999999\r\n\r\nab",
         limits,
         After::open,
         {Outcome::too_big, 200, "", false}},

        // Codings: chunked alone, however its list is written, and it frames the answer over a length.
        {"chunked after a vertical tab",
         ok + "Transfer-Encoding: \vchunked\r\n\r\n2\r\nab\r\n0\r\n\r\n",
         limits,
         After::closed,
         {Outcome::malformed, 0, "", false}},
        {"chunked with an empty element",
         ok + "Transfer-Encoding: chunked,\r\n\r\n2\r\nab\r\n0\r\n\r\nHTTP",
         limits,
         After::open,
         {Outcome::done, 200, "ab", true, 4}},
        {"chunked beside an empty line of codings",
         ok + "Transfer-Encoding:\r\nTransfer-Encoding: , chunked\r\n\r\n2\r\nab\r\n0\r\n\r\nHTTP",
         limits,
         After::open,
         {Outcome::done, 200, "ab", true, 4}},
        {"an empty line of codings alone",
         ok + "Transfer-Encoding:\r\nContent-Length: 2\r\n\r\nab",
         limits,
         After::open,
         {Outcome::malformed, 200, "", false}},
        {"a coding before chunked",
         ok + "Transfer-Encoding: gzip, chunked\r\n\r\n2\r\nab\r\n0\r\n\r\n",
         limits,
         After::open,
         {Outcome::malformed, 200, "", false}},
        {"chunked twice",
         ok + "Transfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nab\r\n0\r\n\r\n",
         limits,
         After::open,
         {Outcome::malformed, 200, "", false}},
        {"chunked over a length, and the connection closed after it",
         ok + "Content-Length: 1\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nab\r\n0\r\n\r\n",
         limits,
         After::open,
         {Outcome::done, 200, "ab", false}},
        {"chunked in HTTP/1.0, and the connection closed after it",
         "HTTP/1.0 200 OK\r\nConnection: keep-alive\r\nTransfer-Encoding: "
         "chunked\r\n\r\n2\r\nab\r\n0\r\n\r\n",
         limits,
         After::open,
         {Outcome::done, 200, "ab", false}},

        // Chunk lines: hex digits, then extensions with white space only around their ";" and "=".
        {"extensions with white space, a quoted value and a last chunk of zeros",
         ok + "Transfer-Encoding: chunked\r\n\r\n2 ;a = \"b;\\\"c\" ;d\r\nab\r\n000;e\r\n\r\n",
         limits,
         After::open,
         {Outcome::done, 200, "ab", true}},
        {"a chunk size before a vertical tab",
         ok + "Transfer-Encoding: chunked\r\n\r\n2\v\r\nab\r\n0\r\n\r\n",
         limits,
         After::open,
         {Outcome::malformed, 200, "", false}},
        {"a chunk size before white space and nothing",
         ok + "Transfer-Encoding: chunked\r\n\r\n2 \r\nab\r\n0\r\n\r\n",
         limits,
         After::open,
         {Outcome::malformed, 200, "", false}},
        {"an extension whose quoted value never ends",
         ok + "Transfer-Encoding: chunked\r\n\r\n2;a=\"b\r\nab\r\n0\r\n\r\n",
         limits,
         After::open,
         {Outcome::malformed, 200, "", false}},

        // Trailers are field lines, or the answer is malformed: the next answer's head is no trailer.
        {"a folded trailer",
         ok + "Transfer-Encoding: chunked\r\n\r\n0\r\nT: 1\r\n 2\r\n\r\nHTTP",
         limits,
         After::open,
         {Outcome::done, 200, "", true, 4}},
        {"the next answer after the last chunk",
         ok + "Transfer-Encoding: chunked\r\n\r\n0\r\n" + ok + "Content-Length: 2\r\n\r\nab",
         limits,
         After::open,
         {Outcome::malformed, 200, "", false}},
        {"a trailer with a control in its value",
         ok + "Transfer-Encoding: chunked\r\n\r\n0\r\nT: a\x01\r\n\r\n",
         limits,
         After::open,
         {Outcome::malformed, 200, "", false}},

        // Field values and the reason: visible characters, obs-text, SP and HTAB, and no control.
        {"obs-text in a value and the reason, and a fold that carries a length",
         "HTTP/1.1 200 \xc3\xa9t\xe9\r\nX: \xff\t.\r\nContent-Length:\r\n\t 2\r\n\r\nab",
         limits,
         After::open,
         {Outcome::done, 200, "ab", true}},
        {"NUL in a value",
         ok + "X-Request-Id: a" + QByteArray(1, '\0') + "b\r\nContent-Length: 0\r\n\r\n",
         limits,
         After::open,
         {Outcome::malformed, 0, "", false}},
        {"a bare CR in a value",
         ok + "X-Request-Id: a\rb\r\nContent-Length: 0\r\n\r\n",
         limits,
         After::open,
         {Outcome::malformed, 0, "", false}},
        {"DEL in a value",
         ok + "X: a\x7f\r\nContent-Length: 0\r\n\r\n",
         limits,
         After::open,
         {Outcome::malformed, 0, "", false}},
        {"a bare CR in the reason",
         "HTTP/1.1 200 O\rK\r\nContent-Length: 0\r\n\r\n",
         limits,
         After::open,
         {Outcome::malformed, 0, "", false}},
        {"NUL in the reason",
         "HTTP/1.1 200 O" + QByteArray(1, '\0') + "K\r\nContent-Length: 0\r\n\r\n",
         limits,
         After::open,
         {Outcome::malformed, 0, "", false}},
        {"a fold right after the status line",
         ok + " X: 1\r\nContent-Length: 0\r\n\r\n",
         limits,
         After::open,
         {Outcome::malformed, 0, "", false}},
        // After a chunk's data comes CRLF, and a chunk's size line ends in CRLF too; bare LF ends only the
        // start line and field lines, trailers among them.
        {"a chunk one byte longer than its data",
         ok + "Transfer-Encoding: chunked\r\n\r\n3\r\nhi\r\n0\r\n\r\n",
         limits,
         After::open,
         {Outcome::malformed, 200, "hi\r", false}},
        {"a chunk's data ended by bare LFs",
         ok + "Transfer-Encoding: chunked\r\n\r\n3\r\nhi\n\n",
         limits,
         After::open,
         {Outcome::malformed, 200, "hi\n", false}},
        {"a chunk size ended by a bare LF",
         ok + "Transfer-Encoding: chunked\r\n\r\n2\nab\r\n0\r\n\r\n",
         limits,
         After::open,
         {Outcome::malformed, 200, "", false}},
        {"a head, a trailer and the end of both in bare LFs",
         "HTTP/1.1 200 OK\nTransfer-Encoding: chunked\n\n2\r\nab\r\n0\r\nT: 1\n\nHTTP",
         limits,
         After::open,
         {Outcome::done, 200, "ab", true, 4}},
        {"a bare CR in a chunk's line",
         ok + "Transfer-Encoding: chunked\r\n\r\n2\r;a\r\nab\r\n0\r\n\r\n",
         limits,
         After::open,
         {Outcome::malformed, 200, "", false}},

        // Over TLS, only TLS's own end ends a body that runs to the close; a cut one is cut short.
        {"to a close that TLS did not end",
         ok + "\r\nabc",
         limits,
         After::cut,
         {Outcome::cut, 200, "abc", false}},
    };
    for (const auto& each : cases) {
        for (const auto& [way, how] : {std::pair{Way::whole, ""},
                                       {Way::bytewise, ", a byte at a time"},
                                       {Way::straight, ", its body straight from a device"}}) {
            SCOPED_TRACE(testing::Message() << each.what << how);
            const Read got = read(each.bytes, each.limits, each.after, way);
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

TEST(AnswerReader, ReadsAFoldAsASpaceAndOnlySpacesAndTabsAsWhiteSpace) {
    AnswerReader reader({.most_body_bytes = 8});
    reader.read(
        "HTTP/1.1 204 None\r\nX-Request-Id: \t a \r\n\t b\t\r\nX-Request-Id:\r\nX-Request-Id: c\r\n\r\n");
    ASSERT_EQ(reader.outcome(), AnswerReader::Outcome::done);
    EXPECT_EQ(reader.header("X-Request-Id"), "a b,c");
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
