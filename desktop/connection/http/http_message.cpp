#include "desktop/connection/http/http_message.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>
#include <string_view>
#include <utility>

namespace halvorune::desktop::api {
namespace {

// A chunk's size line is a number and perhaps extensions, which nobody needs to be long.
constexpr qsizetype most_chunk_line_bytes = 4 * 1024;
// What a declared length may have set aside before its bytes come.
constexpr qint64 most_reserved_body_bytes = 1024 * 1024;

bool is_token_character(char c) {
    static constexpr std::string_view others = "!#$%&'*+-.^_`|~";
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           others.find(c) != std::string_view::npos;
}

// HTTP's white space is SP and HTAB alone: not the vertical tab and form feed that QByteArray::trimmed
// also takes, which would make "\v2" a length.
bool is_white(char c) {
    return c == ' ' || c == '\t';
}

QByteArrayView without_white(QByteArrayView text) {
    while (!text.isEmpty() && is_white(text.front())) text = text.sliced(1);
    while (!text.isEmpty() && is_white(text.back())) text.chop(1);
    return text;
}

// What a field's value or a reason phrase may hold: visible characters, obs-text, SP and HTAB. No control,
// so no NUL or CR, which would end or cut a line wherever the text goes next (RFC 9110 §5.5).
bool is_field_text(QByteArrayView text) {
    return std::all_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return is_white(c) || (byte > 0x20 && byte != 0x7f);
    });
}

// A name of token characters right before the colon, and a value of field text.
bool is_field_line(QByteArrayView line) {
    const qsizetype colon = line.indexOf(':');
    return colon > 0 && is_token(line.first(colon)) && is_field_text(line.sliced(colon + 1));
}

// The value of each line of the name, without its white space.
QList<QByteArrayView> field_values(const QList<QByteArray>& lines, QByteArrayView name) {
    QList<QByteArrayView> values;
    for (const QByteArray& line : lines) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 &&
            without_white(QByteArrayView(line).first(colon)).compare(name, Qt::CaseInsensitive) == 0)
            values.append(without_white(QByteArrayView(line).sliced(colon + 1)));
    }
    return values;
}

// The items of comma-separated lists, each without its white space, the empty ones too.
QList<QByteArrayView> list_items(const QList<QByteArrayView>& lists) {
    QList<QByteArrayView> items;
    for (QByteArrayView list : lists) {
        for (qsizetype comma = 0; comma >= 0; list = list.sliced(comma + 1)) {
            comma = list.indexOf(',');
            items.append(without_white(comma < 0 ? list : list.first(comma)));
            if (comma < 0) break;
        }
    }
    return items;
}

// The elements of comma-separated lists: an empty item is no element (RFC 9110 §5.6.1), so "chunked," is
// one coding.
QList<QByteArrayView> list_elements(const QList<QByteArrayView>& lists) {
    QList<QByteArrayView> elements = list_items(lists);
    elements.removeIf([](QByteArrayView element) { return element.isEmpty(); });
    return elements;
}

// Where the first LF is, or -1. Every line is looked for so: memchr itself, without QByteArrayView's way to
// it.
qsizetype line_end(QByteArrayView bytes) {
    if (bytes.isEmpty()) return -1;
    const void* const end = std::memchr(bytes.data(), '\n', static_cast<std::size_t>(bytes.size()));
    return end ? static_cast<const char*>(end) - bytes.data() : -1;
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

int hex_digit(char c) {
    return is_digit(c)            ? c - '0'
           : c >= 'a' && c <= 'f' ? c - 'a' + 10
           : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                  : -1;
}

// The length that the Content-Length lines give, or -1 when they give none for certain. A line may repeat
// the length as a list; every element must then be digits, and all the same number. A length past any
// bound reads as the largest.
qint64 content_length(const QList<QByteArrayView>& values) {
    std::optional<QByteArrayView> digits;
    for (QByteArrayView element : list_items(values)) {
        if (element.isEmpty() || !std::all_of(element.begin(), element.end(), is_digit)) return -1;
        while (element.size() > 1 && element.front() == '0') element = element.sliced(1);
        if (digits && *digits != element) return -1;
        digits = element;
    }
    if (!digits) return -1;
    constexpr qint64 largest = std::numeric_limits<qint64>::max();
    qint64 length = 0;
    for (const char c : *digits) {
        if (length > (largest - 9) / 10) return largest;
        length = length * 10 + (c - '0');
    }
    return length;
}

// quoted-string: a double quote, text with backslash escapes, a double quote. Moves `at` past it.
bool skip_quoted_string(QByteArrayView line, qsizetype& at) {
    if (at >= line.size() || line[at] != '"') return false;
    for (++at; at < line.size(); ++at) {
        const char c = line[at];
        if (c == '"') {
            ++at;
            return true;
        }
        if (c == '\\' && ++at == line.size()) return false;
        if (!is_field_text(line.sliced(at, 1))) return false;
    }
    return false;
}

// The size of a chunk from its line, chunk-size [ chunk-ext ], with every extension
// *( BWS ";" BWS name [ BWS "=" BWS value ] ), its name a token and its value a token or a quoted string.
// -1 when the line isn't one, or the size is past any bound.
qint64 chunk_size(QByteArrayView line) {
    qint64 size = 0;
    qsizetype at = 0;
    for (; at < line.size() && hex_digit(line[at]) >= 0; ++at) {
        if (size > (std::numeric_limits<qint64>::max() >> 4)) return -1;
        size = size * 16 + hex_digit(line[at]);
    }
    if (at == 0) return -1;
    const auto skip_white = [&] {
        while (at < line.size() && is_white(line[at])) ++at;
    };
    const auto skip_token = [&] {
        const qsizetype from = at;
        while (at < line.size() && is_token_character(line[at])) ++at;
        return at > from;
    };
    while (at < line.size()) {
        skip_white();
        if (at == line.size() || line[at] != ';') return -1;
        ++at;
        skip_white();
        if (!skip_token()) return -1;
        const qsizetype after_name = at;
        skip_white();
        if (at < line.size() && line[at] == '=') {
            ++at;
            skip_white();
            if (!skip_token() && !skip_quoted_string(line, at)) return -1;
        } else {
            at = after_name;
        }
    }
    return size;
}

}  // namespace

QByteArray request_target(const QUrl& url) {
    QByteArray target = url.path(QUrl::FullyEncoded).toUtf8();
    if (target.isEmpty()) target = "/";
    if (url.hasQuery()) target += '?' + url.query(QUrl::FullyEncoded).toUtf8();
    return target;
}

QByteArray host_header(const QUrl& url) {
    QByteArray host = url.host(QUrl::FullyEncoded).toUtf8();
    if (host.contains(':')) host = '[' + host + ']';  // An IPv6 address, which HTTP writes in brackets.
    return url.port() == -1 ? host : host + ':' + QByteArray::number(url.port());
}

QByteArray header_value(const QList<QByteArray>& lines, QByteArrayView name) {
    QByteArray value;
    for (const QByteArrayView each : field_values(lines, name)) {
        if (each.isEmpty()) continue;
        if (!value.isEmpty()) value += ',';
        value += each;
    }
    return value;
}

bool has_token(QByteArrayView list, QByteArrayView token) {
    const QList<QByteArrayView> elements = list_elements({list});
    return std::any_of(elements.begin(), elements.end(), [token](QByteArrayView element) {
        return element.compare(token, Qt::CaseInsensitive) == 0;
    });
}

bool is_token(QByteArrayView text) {
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), is_token_character);
}

bool is_sendable_header(QByteArrayView name, QByteArrayView value) {
    return is_token(name) && std::none_of(value.begin(), value.end(),
                                          [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
}

qsizetype AnswerReader::read(QByteArrayView bytes) {
    qsizetype taken = 0;
    while (outcome_ == Outcome::reading && taken < bytes.size()) {
        begun_ = true;
        const QByteArrayView rest = bytes.sliced(taken);
        switch (stage_) {
            case Stage::head:
            case Stage::trailer: taken += read_fields(rest); break;
            case Stage::chunk_end:
                // The CRLF after a chunk's data, as it nearly always comes: whole.
                if (line_.isEmpty() && rest.size() >= 2 && rest[0] == '\r' && rest[1] == '\n') {
                    stage_ = Stage::chunk_size;
                    taken += 2;
                    break;
                }
                [[fallthrough]];
            case Stage::chunk_size: taken += read_line(rest, most_chunk_line_bytes); break;
            case Stage::sized_body:
            case Stage::chunk_data:
            case Stage::to_close: taken += read_body(rest); break;
        }
    }
    return taken;
}

void AnswerReader::end(bool whole) {
    if (outcome_ != Outcome::reading) return;
    finish(stage_ == Stage::to_close && whole ? Outcome::done : Outcome::cut);
}

bool AnswerReader::keeps_connection() const {
    if (outcome_ != Outcome::done || !framed_ || closes_) return false;
    // Options that aren't a list of tokens say nothing for certain, so they keep nothing.
    const QByteArray connection = header("Connection");
    const QList<QByteArrayView> options = list_elements({connection});
    if (!std::all_of(options.begin(), options.end(), is_token)) return false;
    // "close" ends the connection whatever else the options say, in either version (RFC 9112 §9.3).
    if (has_token(connection, "close")) return false;
    return !http_1_0_ || has_token(connection, "keep-alive");
}

qsizetype AnswerReader::read_fields(QByteArrayView bytes) {
    // The heads of interim answers and the trailers count against the bound too. Part of the line so far
    // is counted already.
    const qsizetype taken = read_line(bytes, most_head_bytes - head_bytes_ + line_.size());
    head_bytes_ += taken;
    return taken;
}

qsizetype AnswerReader::read_line(QByteArrayView bytes, qsizetype most_bytes) {
    const qsizetype end = line_end(bytes);
    const qsizetype count = end < 0 ? bytes.size() : end + 1;
    if (line_.size() + count > most_bytes) {
        finish(Outcome::malformed);
        return count;
    }
    // A line is read where it lies; only one that the network cut in two is gathered first, in a buffer
    // that keeps its room for the next.
    if (end < 0) {
        line_ += bytes;
    } else if (line_.isEmpty()) {
        on_line(bytes.first(count));
    } else {
        line_ += bytes.first(count);
        on_line(line_);
        line_.resize(0);
    }
    return count;
}

void AnswerReader::on_line(QByteArrayView line) {
    // The start line and field lines end in CRLF, or in a bare LF, which a recipient may take for one
    // (RFC 9112 §2.2); a chunk's own lines end in CRLF alone (§7.1), so that a chunk whose data runs one
    // byte past its size is refused, not read with a CR in its body. A CR left in a line makes it no line
    // of its grammar: no field, status or chunk line may hold one, and each is checked as such.
    const bool crlf = line.size() > 1 && line[line.size() - 2] == '\r';
    line.chop(crlf ? 2 : 1);
    switch (stage_) {
        case Stage::head:
            if (!line.isEmpty()) {
                on_field_line(head_, line);
            } else if (!head_.isEmpty() && !accept_head()) {
                finish(Outcome::malformed);
            }
            break;
        case Stage::chunk_size: {
            const qint64 size = crlf ? chunk_size(line) : -1;
            if (size < 0) {
                finish(Outcome::malformed);
            } else if (size == 0) {
                stage_ = Stage::trailer;
            } else if (!limits_.partial_body && size > limits_.most_body_bytes - body_.size()) {
                finish(Outcome::too_big);  // Refused as it is announced, before it is waited for.
            } else {
                left_ = size;
                stage_ = Stage::chunk_data;
            }
            break;
        }
        case Stage::chunk_end:
            if (crlf && line.isEmpty()) {
                stage_ = Stage::chunk_size;
            } else {
                finish(Outcome::malformed);
            }
            break;
        case Stage::trailer:
            if (!line.isEmpty()) {
                on_field_line(trailers_, line);
            } else if (std::all_of(trailers_.begin(), trailers_.end(), is_field_line)) {
                trailers_.clear();
                finish(Outcome::done);
            } else {
                finish(Outcome::malformed);  // What came after the last chunk is no trailer.
            }
            break;
        case Stage::sized_body:
        case Stage::chunk_data:
        case Stage::to_close: break;
    }
}

void AnswerReader::on_field_line(QList<QByteArray>& lines, QByteArrayView line) {
    if (!is_white(line.front())) {
        lines.append(line.toByteArray());
        return;
    }
    // A line that begins with white space continues the field line before it (obs-fold), and a user agent
    // reads the fold as a space (RFC 9112 §5.2). There must be a field line to continue: not the status
    // line, nor nothing.
    const bool continues_a_field = &lines == &head_ ? lines.size() > 1 : !lines.isEmpty();
    if (!continues_a_field) {
        finish(Outcome::malformed);
        return;
    }
    QByteArray& field = lines.last();
    while (is_white(field.back())) field.chop(1);
    field += ' ';
    field += without_white(line);
}

bool AnswerReader::accept_head() {
    // HTTP-version SP status-code [ SP reason-phrase ]; the space before an empty reason is often left out.
    const QByteArrayView status_line = head_.first();
    const QByteArrayView version = status_line.first(std::min<qsizetype>(status_line.size(), 8));
    if (status_line.size() < 12 || (version != "HTTP/1.1" && version != "HTTP/1.0") || status_line[8] != ' ')
        return false;
    const QByteArrayView code = status_line.sliced(9, 3);
    if (!std::all_of(code.begin(), code.end(), is_digit)) return false;
    const int status = (code[0] - '0') * 100 + (code[1] - '0') * 10 + (code[2] - '0');
    if (status < 100 || status > 599 || status == 101) return false;  // No upgrade was asked for.
    if (status_line.size() > 12 && (status_line[12] != ' ' || !is_field_text(status_line.sliced(13))))
        return false;
    if (!std::all_of(head_.begin() + 1, head_.end(), is_field_line)) return false;
    if (status < 200) {
        head_.clear();
        return ++interim_answers_ <= most_interim_answers;
    }

    status_ = status;
    http_1_0_ = version == "HTTP/1.0";
    framed_ = true;
    return accept_framing(status);
}

bool AnswerReader::accept_framing(int status) {
    const QList<QByteArrayView> codings = field_values(head_, "Transfer-Encoding");
    const QList<QByteArrayView> lengths = field_values(head_, "Content-Length");
    // A coding beside a length, or in an HTTP/1.0 answer, is what a server sends that wants one answer read
    // as two: the coding frames it, and the connection ends with it.
    closes_ = !codings.isEmpty() && (http_1_0_ || !lengths.isEmpty());
    if (limits_.bodiless || status == 204 || status == 304) {
        finish(Outcome::done);
        return true;
    }
    if (!codings.isEmpty()) {
        // Chunked, once, is the only coding that an answer may have without being asked.
        const QList<QByteArrayView> names = list_elements(codings);
        if (names.size() != 1 || names.first().compare("chunked", Qt::CaseInsensitive) != 0) return false;
        stage_ = Stage::chunk_size;
        return true;
    }
    if (!lengths.isEmpty()) {
        const qint64 bytes = content_length(lengths);
        if (bytes < 0) return false;  // An invalid length is no length to read to the close instead.
        if (bytes > limits_.most_body_bytes && !limits_.partial_body) {
            finish(Outcome::too_big);
        } else if (bytes == 0) {
            finish(Outcome::done);
        } else {
            left_ = bytes;
            stage_ = Stage::sized_body;
            // Room for what the head declares, but never more on its word alone than a modest amount: a
            // server may declare much and send nothing.
            body_.reserve(std::min({bytes, limits_.most_body_bytes, most_reserved_body_bytes}));
        }
        return true;
    }
    stage_ = Stage::to_close;
    framed_ = false;
    return true;
}

qint64 AnswerReader::body_wanted() const {
    if (outcome_ != Outcome::reading) return 0;
    const qint64 room = limits_.most_body_bytes - body_.size();
    switch (stage_) {
        case Stage::sized_body:
        case Stage::chunk_data: return std::min(left_, room);
        case Stage::to_close: return room;
        default: return 0;
    }
}

qint64 AnswerReader::read_body_from(QIODevice& device, qint64 most) {
    most = std::min(most, body_wanted());
    if (most <= 0) return 0;
    begun_ = true;
    const qsizetype had = body_.size();
    body_.resize(had + most);
    const qint64 count = std::max<qint64>(device.read(body_.data() + had, most), 0);
    body_.resize(had + count);
    took_body(count);
    return count;
}

qsizetype AnswerReader::read_body(QByteArrayView bytes) {
    const qint64 wanted = stage_ == Stage::to_close ? std::numeric_limits<qint64>::max() : left_;
    const qint64 count = std::min<qint64>(bytes.size(), wanted);
    const qint64 room = limits_.most_body_bytes - body_.size();
    if (count > room) {
        append_body(bytes.first(room));
        framed_ = false;  // What is left of the body would come first on the connection.
        finish(limits_.partial_body ? Outcome::done : Outcome::too_big);
        return room;
    }
    append_body(bytes.first(count));
    took_body(count);
    return count;
}

// The data of small chunks comes in many small pieces: each grows the body within the room it has, and is
// copied in.
void AnswerReader::append_body(QByteArrayView bytes) {
    const qsizetype had = body_.size();
    body_.resize(had + bytes.size());
    std::memcpy(body_.data() + had, bytes.data(), static_cast<std::size_t>(bytes.size()));
}

void AnswerReader::took_body(qint64 bytes) {
    if (stage_ == Stage::to_close) return;
    left_ -= bytes;
    if (left_ > 0) return;
    if (stage_ == Stage::sized_body) {
        finish(Outcome::done);
    } else {
        stage_ = Stage::chunk_end;
    }
}

}  // namespace halvorune::desktop::api
