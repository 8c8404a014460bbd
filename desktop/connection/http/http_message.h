// The HTTP/1.1 that our own connections speak: the first lines of a request, the headers of an answer, and
// an answer read as its bytes come, within bounds that a hostile server can't move. Any thread.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QIODevice>
#include <QList>
#include <QUrl>

#include <cstdint>

namespace halvorune::desktop::api {

// What follows the verb on a request's first line: the path and query, percent-encoded.
QByteArray request_target(const QUrl& url);

// The value of the Host header: the port only when the address names one.
QByteArray host_header(const QUrl& url);

// The value of a header, without its name, and the values of all of that name joined as one list, as HTTP
// reads them; names are matched in any case. `lines` are the lines of the answer's head, without their ends.
QByteArray header_value(const QList<QByteArray>& lines, QByteArrayView name);

// Whether a comma-separated list holds the token, in any case.
bool has_token(QByteArrayView list, QByteArrayView token);

// Whether the text is an HTTP token: a method, or a header's name.
bool is_token(QByteArrayView text);

// Whether a header line made of these would say just what it says: a name of token characters, and a
// value that can end no line.
bool is_sendable_header(QByteArrayView name, QByteArrayView value);

// One answer, read from the bytes of its connection as they come, by the grammar of RFC 9112: what it
// can't frame for certain is malformed, never guessed at, since a guess on a kept connection would take
// the next answer's bytes for this one's. The head, with the trailers, has a bound of its own; a body past
// `most_body_bytes` ends the reading, as too big, or cut there and done with `partial_body`. Interim
// answers (1xx) are read past. No transfer coding but chunked is taken, since no request asks for one.
class AnswerReader {
public:
    enum class Outcome : std::uint8_t {
        reading,
        done,
        cut,        // The connection ended before the answer did.
        too_big,    // The body, or the length that the head declared, is past its bound.
        malformed,  // Not HTTP/1.x, or a body whose end can't be told for certain.
    };

    struct Limits {
        qint64 most_body_bytes = 0;
        bool partial_body = false;
        bool bodiless = false;  // The answer to a HEAD request has no body, whatever its head says.
    };

    static constexpr qsizetype most_head_bytes = 64 * 1024;
    static constexpr int most_interim_answers = 16;

    explicit AnswerReader(Limits limits) : limits_(limits) {}

    // Takes what belongs to the answer and gives how many bytes that was; what is left came after its end.
    qsizetype read(QByteArrayView bytes);
    // How many of the bytes that come next the body takes as they are: the rest of a sized body or of a
    // chunk, or all that its bound leaves while it runs to the close. 0 while no body is being read.
    qint64 body_wanted() const;
    // Reads up to `most` of those, at most `body_wanted()`, from the device straight into the body, and
    // gives how many it read. A body is read the same, in pieces given to `read` or read from a device.
    qint64 read_body_from(QIODevice& device, qint64 most);
    // The connection has ended: an answer whose body runs to the close is done now, any other is cut.
    // `whole`: the stream ended as its protocol ends it. Over TLS only TLS's own close says so; a
    // connection cut without it may have been cut by anyone on the way, so the body it ran to is cut too.
    void end(bool whole = true);

    Outcome outcome() const { return outcome_; }
    bool has_begun() const { return begun_; }
    // 0 until a whole head has come.
    int status() const { return status_; }
    const QList<QByteArray>& head() const { return head_; }
    QByteArray header(QByteArrayView name) const { return header_value(head_, name); }
    const QByteArray& body() const { return body_; }
    // Whether the connection may carry another request: the answer is done, its end was told by its
    // framing, that framing is one that HTTP/1.1 allows alone, and neither side asked to close.
    bool keeps_connection() const;

private:
    enum class Stage : std::uint8_t {
        head,
        sized_body,
        chunk_size,
        chunk_data,
        chunk_end,
        trailer,
        to_close
    };

    // Each gives how many bytes it took.
    qsizetype read_fields(QByteArrayView bytes);
    qsizetype read_line(QByteArrayView bytes, qsizetype most_bytes);
    qsizetype read_body(QByteArrayView bytes);
    void append_body(QByteArrayView bytes);
    void took_body(qint64 bytes);
    bool accept_head();
    bool accept_framing(int status);
    void on_line(QByteArrayView line);
    void on_field_line(QList<QByteArray>& lines, QByteArrayView line);
    void finish(Outcome outcome) { outcome_ = outcome; }

    Limits limits_;
    Outcome outcome_ = Outcome::reading;
    Stage stage_ = Stage::head;
    bool begun_ = false;
    bool http_1_0_ = false;
    bool framed_ = false;
    bool closes_ = false;  // Framing that HTTP/1.1 reads, but no further answer on the connection.
    int interim_answers_ = 0;
    qsizetype head_bytes_ = 0;  // With the trailers.
    int status_ = 0;
    QByteArray line_;  // A line that the bytes so far have begun, until it ends.
    QList<QByteArray> head_;
    QList<QByteArray> trailers_;  // Only until they have been found to be fields.
    qint64 left_ = 0;             // Of the body or of the chunk.
    QByteArray body_;
};

}  // namespace halvorune::desktop::api
