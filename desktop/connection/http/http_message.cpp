#include "desktop/connection/http/http_message.h"

#include <algorithm>
#include <limits>
#include <string_view>

namespace halvorune::desktop::api {
namespace {

// A chunk's size line is a number and perhaps extensions, which nobody needs to be long.
constexpr qsizetype most_chunk_line_bytes = 4 * 1024;

bool is_token_character(char c) {
    static constexpr std::string_view others = "!#$%&'*+-.^_`|~";
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           others.find(c) != std::string_view::npos;
}

QByteArray without_line_end(QByteArray line) {
    if (line.endsWith('\n')) line.chop(1);
    if (line.endsWith('\r')) line.chop(1);
    return line;
}

// A length written as decimal digits, or -1.
qint64 decimal(QByteArrayView digits) {
    if (digits.isEmpty() || digits.size() > 18) return -1;
    qint64 value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

// The size at the start of a chunk's line, before any extension; -1 when there is none or it is absurd.
qint64 chunk_size(QByteArrayView line) {
    qint64 value = 0;
    qsizetype digits = 0;
    for (; digits < line.size(); ++digits) {
        const char c = line[digits];
        const int digit = c >= '0' && c <= '9'   ? c - '0'
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                 : -1;
        if (digit < 0) break;
        if (value > (std::numeric_limits<qint64>::max() >> 4)) return -1;
        value = value * 16 + digit;
    }
    if (digits == 0) return -1;
    const QByteArrayView rest = line.sliced(digits).trimmed();
    return rest.isEmpty() || rest.startsWith(';') ? value : -1;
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
    for (const QByteArray& line : lines) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.first(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0) {
            if (!value.isEmpty()) value += ',';
            value += line.sliced(colon + 1).trimmed();
        }
    }
    return value;
}

bool has_token(const QByteArray& list, QByteArrayView token) {
    for (const QByteArray& item : list.split(',')) {
        if (item.trimmed().compare(token, Qt::CaseInsensitive) == 0) return true;
    }
    return false;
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
            case Stage::head: taken += read_head(rest); break;
            case Stage::sized_body:
                taken += read_body(rest, left_);
                if (left_ == 0 && outcome_ == Outcome::reading) finish(Outcome::done);
                break;
            case Stage::chunk_size:
            case Stage::chunk_end:
            case Stage::trailer: taken += read_line(rest, most_chunk_line_bytes); break;
            case Stage::chunk_data:
                taken += read_body(rest, left_);
                if (left_ == 0) stage_ = Stage::chunk_end;
                break;
            case Stage::to_close: taken += read_body(rest, std::numeric_limits<qint64>::max()); break;
        }
    }
    return taken;
}

void AnswerReader::end() {
    if (outcome_ != Outcome::reading) return;
    finish(stage_ == Stage::to_close ? Outcome::done : Outcome::cut);
}

bool AnswerReader::keeps_connection() const {
    if (outcome_ != Outcome::done || !framed_) return false;
    const QByteArray connection = header("Connection");
    return http_1_0_ ? has_token(connection, "keep-alive") : !has_token(connection, "close");
}

qsizetype AnswerReader::read_head(QByteArrayView bytes) {
    // The heads of interim answers count against the bound too. Part of the line so far is counted already.
    const qsizetype taken = read_line(bytes, most_head_bytes - head_bytes_ + line_.size());
    head_bytes_ += taken;
    return taken;
}

qsizetype AnswerReader::read_line(QByteArrayView bytes, qsizetype most_bytes) {
    const qsizetype end = bytes.indexOf('\n');
    const qsizetype count = end < 0 ? bytes.size() : end + 1;
    if (line_.size() + count > most_bytes) {
        finish(Outcome::malformed);
        return count;
    }
    line_ += bytes.first(count);
    if (end >= 0) on_line();
    return count;
}

void AnswerReader::on_line() {
    const QByteArray line = without_line_end(std::exchange(line_, {}));
    switch (stage_) {
        case Stage::head:
            if (!line.isEmpty()) {
                head_.append(line);
            } else if (!head_.isEmpty() && !accept_head()) {
                finish(Outcome::malformed);
            }
            break;
        case Stage::chunk_size: {
            const qint64 size = chunk_size(line);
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
            if (line.isEmpty()) {
                stage_ = Stage::chunk_size;
            } else {
                finish(Outcome::malformed);
            }
            break;
        case Stage::trailer:
            if (line.isEmpty()) finish(Outcome::done);
            break;
        case Stage::sized_body:
        case Stage::chunk_data:
        case Stage::to_close: break;
    }
}

bool AnswerReader::accept_head() {
    const QList<QByteArray> status_line = head_.first().split(' ');
    const QByteArray& version = status_line.first();
    if (status_line.size() < 2 || (version != "HTTP/1.1" && version != "HTTP/1.0")) return false;
    const qint64 status = status_line[1].size() == 3 ? decimal(status_line[1]) : -1;
    if (status < 100 || status > 599 || status == 101) return false;  // No upgrade was asked for.
    for (qsizetype i = 1; i < head_.size(); ++i) {
        const qsizetype colon = head_[i].indexOf(':');
        if (colon <= 0 || !is_token(QByteArrayView(head_[i]).first(colon))) return false;
    }
    if (status < 200) {
        head_.clear();
        return ++interim_answers_ <= most_interim_answers;
    }

    status_ = static_cast<int>(status);
    http_1_0_ = version == "HTTP/1.0";
    framed_ = true;
    const QByteArray coding = header("Transfer-Encoding");
    const QByteArray length = header("Content-Length");
    if (limits_.bodiless || status == 204 || status == 304) {
        finish(Outcome::done);
    } else if (!coding.isEmpty()) {
        // Chunked only when that is the last coding; a length beside it says nothing.
        const bool chunked = coding.split(',').last().trimmed().compare("chunked", Qt::CaseInsensitive) == 0;
        stage_ = chunked ? Stage::chunk_size : Stage::to_close;
        framed_ = chunked;
    } else if (!length.isEmpty()) {
        // Several lengths must all be the same one.
        const QList<QByteArray> lengths = length.split(',');
        const qint64 bytes = decimal(lengths.first().trimmed());
        for (const QByteArray& other : lengths) {
            if (decimal(other.trimmed()) != bytes || bytes < 0) return false;
        }
        if (bytes > limits_.most_body_bytes && !limits_.partial_body) {
            finish(Outcome::too_big);
        } else if (bytes == 0) {
            finish(Outcome::done);
        } else {
            left_ = bytes;
            stage_ = Stage::sized_body;
        }
    } else {
        stage_ = Stage::to_close;
        framed_ = false;
    }
    return true;
}

qsizetype AnswerReader::read_body(QByteArrayView bytes, qint64 most) {
    const qint64 count = std::min<qint64>(bytes.size(), most);
    const qint64 room = limits_.most_body_bytes - body_.size();
    if (count > room) {
        body_ += bytes.first(room);
        framed_ = false;  // What is left of the body would come first on the connection.
        finish(limits_.partial_body ? Outcome::done : Outcome::too_big);
        return room;
    }
    body_ += bytes.first(count);
    left_ -= std::min(left_, count);
    return count;
}

}  // namespace halvorune::desktop::api
