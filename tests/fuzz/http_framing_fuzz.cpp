// The reader of HTTP answers beside llhttp, Node's reader, built from Debian's sources in its strict mode.
// Where both take an answer, they must end it at the same byte, with the same status, fields and body, and
// keep the connection alike; where one ends an answer that the other is still reading at the close, they
// disagree on its end too. Ours may refuse what llhttp reads, the stricter reading; an answer that ours
// reads whole and llhttp refuses is a fault of ours, unless it is one of the departures named below, each
// with the reason why RFC 9112 takes it. Each answer is also read in two pieces, cut at a point that the
// input chooses, and must read the same as whole.
#include <llhttp.h>

#include <QList>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <utility>

#include "desktop/connection/http/http_message.h"
#include "tests/fuzz/input.h"

namespace halvorune::desktop::api {
namespace {

using Fields = QList<std::pair<QByteArray, QByteArray>>;

// Far past any input, so that no bound ends a reading that the other would go on with.
constexpr qint64 most_body_bytes = 1 << 24;

struct Reading {
    enum class End : std::uint8_t { whole, still_reading, refused } end = End::refused;
    qsizetype taken = 0;
    int status = 0;
    Fields fields;
    QByteArray body;
    bool keeps = false;
    bool frames_in_trailers = false;  // llhttp's: a trailer that it reads as framing.
    bool folds_coding = false;        // llhttp's: Transfer-Encoding was folded.
    bool frames_interim = false;      // llhttp's: an interim answer named a length or a coding.
    bool tab_after_coding = false;    // llhttp's: a tab ended an element of Transfer-Encoding.
};

// Whether white space with a tab in it comes after an element of the list, before the next or the end.
bool tab_ends_an_element(QByteArrayView list) {
    const auto is_white = [](char c) { return c == ' ' || c == '\t'; };
    for (qsizetype at = 0; at < list.size();) {
        if (!is_white(list[at])) {
            ++at;
            continue;
        }
        const qsizetype from = at;
        while (at < list.size() && is_white(list[at])) ++at;
        const bool after_element = from > 0 && list[from - 1] != ',';
        if (after_element && list.sliced(from, at - from).contains('\t') &&
            (at == list.size() || list[at] == ','))
            return true;
    }
    return false;
}

void show(const char* whose, const Reading& reading) {
    static constexpr const char* ends[] = {"whole", "still reading", "refused"};
    std::fprintf(stderr, "%s: %s, %lld bytes taken, status %d, %s, body %s, fields:\n", whose,
                 ends[static_cast<int>(reading.end)], static_cast<long long>(reading.taken), reading.status,
                 reading.keeps ? "kept" : "closed", reading.body.toPercentEncoding(" ").constData());
    for (const auto& [name, value] : reading.fields)
        std::fprintf(stderr, "  %s: %s\n", name.toPercentEncoding(" ").constData(),
                     value.toPercentEncoding(" ").constData());
}

[[noreturn]] void differ(const char* what, const QByteArray& bytes, const Reading& mine,
                         const Reading& theirs) {
    std::fprintf(stderr, "the readers differ on %s for %s\n", what, bytes.toPercentEncoding(" ").constData());
    show("ours", mine);
    show("llhttp's", theirs);
    std::abort();
}

// A value as a user agent reads it: a fold as a space, without the white space around it.
QByteArray unfolded(QByteArray value) {
    for (qsizetype at = value.indexOf('\n'); at >= 0; at = value.indexOf('\n', at)) {
        qsizetype from = at, to = at + 1;
        if (from > 0 && value[from - 1] == '\r') --from;
        while (from > 0 && (value[from - 1] == ' ' || value[from - 1] == '\t')) --from;
        while (to < value.size() && (value[to] == ' ' || value[to] == '\t')) ++to;
        value.replace(from, to - from, " ");
        at = from + 1;
    }
    while (value.endsWith(' ') || value.endsWith('\t')) value.chop(1);
    while (value.startsWith(' ') || value.startsWith('\t')) value.remove(0, 1);
    return value;
}

// In two pieces, the first `split` bytes long, as the network may cut them.
Reading ours(const QByteArray& bytes, bool bodiless, qsizetype split) {
    AnswerReader reader({.most_body_bytes = most_body_bytes, .bodiless = bodiless});
    const QByteArrayView first = QByteArrayView(bytes).first(split);
    Reading reading{.taken = reader.read(first)};
    if (reading.taken == first.size()) reading.taken += reader.read(QByteArrayView(bytes).sliced(split));
    reader.end();
    using Outcome = AnswerReader::Outcome;
    reading.end = reader.outcome() == Outcome::done  ? Reading::End::whole
                  : reader.outcome() == Outcome::cut ? Reading::End::still_reading
                                                     : Reading::End::refused;
    reading.status = reader.status();
    for (qsizetype i = 1; i < reader.head().size(); ++i) {
        const QByteArray& line = reader.head()[i];
        const qsizetype colon = line.indexOf(':');
        reading.fields.append({line.first(colon).toLower(), unfolded(line.sliced(colon + 1))});
    }
    reading.body = reader.body();
    reading.keeps = reader.keeps_connection();
    return reading;
}

// llhttp's reading, gathered from its callbacks.
struct Reference {
    Reading reading;
    bool bodiless = false;
    bool in_value = false;
    bool in_trailers = false;  // Which llhttp reports as fields too.
    QList<QByteArray> trailer_names;
    bool in_trailer_name = false;
};

Reference& reference_of(llhttp_t* parser) {
    return *static_cast<Reference*>(parser->data);
}

const llhttp_settings_t& reference_settings() {
    static const llhttp_settings_t settings = [] {
        llhttp_settings_t s;
        llhttp_settings_init(&s);
        s.on_message_begin = [](llhttp_t* parser) {
            Reference& reference = reference_of(parser);
            reference.reading.fields.clear();
            reference.reading.body.clear();
            reference.in_trailers = false;
            reference.trailer_names.clear();
            return 0;
        };
        s.on_header_field = [](llhttp_t* parser, const char* at, std::size_t length) {
            Reference& reference = reference_of(parser);
            const QByteArray name = QByteArray(at, static_cast<qsizetype>(length)).toLower();
            if (reference.in_trailers) {
                if (!reference.in_trailer_name) reference.trailer_names.append(QByteArray());
                reference.trailer_names.last() += name;
                reference.in_trailer_name = true;
                return 0;
            }
            if (reference.in_value || reference.reading.fields.isEmpty())
                reference.reading.fields.append(std::pair<QByteArray, QByteArray>());
            reference.in_value = false;
            reference.reading.fields.last().first += name;
            return 0;
        };
        // Told as soon as the name is whole: a refusal of what it frames may follow before the head is done,
        // and before any value, as for an empty length.
        s.on_header_field_complete = [](llhttp_t* parser) {
            Reference& reference = reference_of(parser);
            if (reference.in_trailers) {
                const QByteArray& name = reference.trailer_names.last();
                if (name == "connection" || name == "content-length" || name == "transfer-encoding")
                    reference.reading.frames_in_trailers = true;
                return 0;
            }
            const QByteArray& name = reference.reading.fields.last().first;
            if (llhttp_get_status_code(parser) < 200 &&
                (name == "transfer-encoding" || name == "content-length"))
                reference.reading.frames_interim = true;
            return 0;
        };
        s.on_header_value = [](llhttp_t* parser, const char* at, std::size_t length) {
            Reference& reference = reference_of(parser);
            reference.in_trailer_name = false;
            if (reference.in_trailers) return 0;
            // A value comes in pieces only where it was folded; llhttp leaves out the line's end.
            QByteArray& value = reference.reading.fields.last().second;
            if (reference.in_value) value += '\n';
            reference.in_value = true;
            value += QByteArrayView(at, static_cast<qsizetype>(length));
            return 0;
        };
        s.on_headers_complete = [](llhttp_t* parser) {
            Reference& reference = reference_of(parser);
            reference.in_value = false;
            reference.in_trailers = true;
            reference.reading.status = llhttp_get_status_code(parser);
            for (auto& [name, value] : reference.reading.fields) {
                if (name == "transfer-encoding") {
                    reference.reading.folds_coding |= value.contains('\n');
                    reference.reading.tab_after_coding |= tab_ends_an_element(value);
                }
                value = unfolded(value);
            }
            return reference.bodiless && reference.reading.status >= 200 ? 1 : 0;
        };
        s.on_body = [](llhttp_t* parser, const char* at, std::size_t length) {
            reference_of(parser).reading.body += QByteArrayView(at, static_cast<qsizetype>(length));
            return 0;
        };
        s.on_message_complete = [](llhttp_t* parser) {
            Reading& reading = reference_of(parser).reading;
            if (reading.status < 200) return 0;  // An interim answer: the answer is still to come.
            reading.end = Reading::End::whole;
            reading.keeps = llhttp_should_keep_alive(parser) != 0;
            return static_cast<int>(HPE_PAUSED);
        };
        return s;
    }();
    return settings;
}

Reading reference(const QByteArray& bytes, bool bodiless) {
    Reference reference{.bodiless = bodiless};
    llhttp_t parser;
    llhttp_init(&parser, HTTP_RESPONSE, &reference_settings());
    parser.data = &reference;
    Reading& reading = reference.reading;
    reading.end = Reading::End::still_reading;
    llhttp_errno_t error = llhttp_execute(&parser, bytes.constData(), static_cast<std::size_t>(bytes.size()));
    if (error == HPE_PAUSED && reading.end == Reading::End::whole) {
        reading.taken = llhttp_get_error_pos(&parser) - bytes.constData();
        return reading;
    }
    if (error == HPE_OK) error = llhttp_finish(&parser);
    if (reading.end == Reading::End::whole) {
        reading.taken = bytes.size();
    } else if (error != HPE_OK && error != HPE_INVALID_EOF_STATE) {
        reading.end = Reading::End::refused;
    }
    return reading;
}

// The elements of every line of the name, in order, the empty ones too.
QList<QByteArray> elements_of(const Fields& fields, const QByteArray& name) {
    QList<QByteArray> elements;
    for (const auto& [each, value] : fields) {
        if (each != name) continue;
        for (const QByteArray& element : value.split(',')) elements.append(unfolded(element));
    }
    return elements;
}

// Where llhttp 8.1 departs from RFC 9112 on where an answer ends, by name.
const char* llhttp_departure(const Reading& mine, const Reading& theirs) {
    // It reads a body after 1xx, 204 and 304 when the head names one, where RFC 9112 §6.3 ends those at the
    // head.
    if (mine.status == 204 || mine.status == 304 || theirs.frames_interim)
        return "a body after 1xx, 204 or 304";
    // It takes an empty element after chunked for a coding, so that "chunked," is read to the close, where
    // RFC 9110 §5.6.1 has a recipient ignore empty elements.
    const QList<QByteArray> codings = elements_of(mine.fields, "transfer-encoding");
    if (!codings.isEmpty() && codings.last().isEmpty()) return "an empty coding after chunked";
    // It reads a folded Transfer-Encoding as another coding, where RFC 9112 §5.2 has a user agent read the
    // fold as a space.
    if (theirs.folds_coding) return "a folded coding";
    // It takes a tab after a coding for part of it, so that "chunked\t" is read to the close, where the tab
    // is white space around the value or an element (RFC 9110 §5.6.1, RFC 9112 §5).
    if (theirs.tab_after_coding) return "a tab after a coding";
    return nullptr;
}

bool hex_digits(QByteArrayView text) {
    while (!text.isEmpty() && (text.back() == ' ' || text.back() == '\t')) text.chop(1);
    return !text.isEmpty() && std::ranges::all_of(text, [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    });
}

// What ours reads whole where llhttp 8.1 refuses it, by name: each a reading that RFC 9112 allows.
const char* refused_by_llhttp(const QByteArray& bytes, const Reading& mine, const Reading& theirs,
                              bool bodiless) {
    // It takes the connection for closed after an interim answer of HTTP/1.0, where a client reads past
    // every 1xx to the final answer (RFC 9110 §15.2).
    if (theirs.status >= 100 && theirs.status < 200 && bytes.contains("HTTP/1.0 1"))
        return "an interim answer of HTTP/1.0";
    const QList<QByteArray> lengths = elements_of(mine.fields, "content-length");
    const QList<QByteArray> codings = elements_of(mine.fields, "transfer-encoding");
    // The answer to HEAD ends with its head, whatever its framing fields say (RFC 9112 §6.3, its first
    // rule), so that ours reads past what they are.
    if (bodiless && (!lengths.isEmpty() || !codings.isEmpty())) return "framing fields in the answer to HEAD";
    // A length that a line repeats as a list, or that several lines give alike: RFC 9110 §8.6 lets a
    // recipient take the one value, since it is clear what the length is.
    if (lengths.size() > 1) return "a length given more than once";
    // A length beside a coding: the coding frames the answer (RFC 9112 §6.3), and ours closes the
    // connection after it.
    if (!lengths.isEmpty() && !codings.isEmpty()) return "a length beside a coding";
    // It refuses a chunk extension after one with a value ("3;a=b;c"), where RFC 9112 §7.1.1 allows any
    // number of them, and white space around an extension's ";" and "=", which that grammar has as BWS
    // (RFC 9110 §5.6.3: a recipient removes it).
    if (!codings.isEmpty()) {
        for (QByteArray line : bytes.first(mine.taken).split('\n')) {
            if (line.endsWith('\r')) line.chop(1);
            const qsizetype semicolon = line.indexOf(';'), equals = line.indexOf('=', semicolon);
            if (semicolon <= 0 || !hex_digits(line.first(semicolon))) continue;
            if (equals > 0 && line.indexOf(';', equals) > 0) return "an extension after one with a value";
            if (line.contains(' ') || line.contains('\t')) return "white space in a chunk's extensions";
        }
    }
    // It takes a tab after a length for part of it, where the tab is white space after the value
    // (RFC 9112 §5).
    QByteArrayList lines;  // With each fold joined to the line that it continues.
    for (QByteArray line : bytes.first(mine.taken - mine.body.size()).split('\n')) {
        if (line.endsWith('\r')) line.chop(1);
        if (!lines.isEmpty() && (line.startsWith(' ') || line.startsWith('\t'))) {
            lines.back() += ' ' + line;
        } else {
            lines.append(line);
        }
    }
    for (const QByteArray& line : lines) {
        const qsizetype colon = line.indexOf(':');
        if (colon < 0 || line.first(colon).compare("content-length", Qt::CaseInsensitive) != 0) continue;
        const QByteArray value = line.sliced(colon + 1);
        qsizetype end = value.size();
        while (end > 0 && (value[end - 1] == ' ' || value[end - 1] == '\t')) --end;
        if (value.sliced(end).contains('\t')) return "a tab after a length";
    }
    return nullptr;
}

// Where llhttp 8.1 departs from RFC 9112 in closing a connection that the answer leaves fit for another,
// or in keeping one that it must not, by name.
const char* llhttp_departs_on_keeping(const Reading& mine, const Reading& theirs) {
    // It reads Connection, Content-Length and Transfer-Encoding in the trailers as if the head had them,
    // where RFC 9110 §6.5.1 has framing and connection fields count only in the head.
    if (theirs.frames_in_trailers) return "framing fields in the trailers";
    // In HTTP/1.0 it takes keep-alive beside close for keeping, where "close" ends the connection whatever
    // else the options say (RFC 9112 §9.3).
    const QList<QByteArray> options = elements_of(mine.fields, "connection");
    const bool close = std::ranges::any_of(
        options, [](const QByteArray& each) { return each.compare("close", Qt::CaseInsensitive) == 0; });
    if (close && !mine.keeps && theirs.keeps) return "close beside keep-alive";
    // It keeps a connection whose options are no list of tokens (RFC 9110 §7.6.1), where ours takes them
    // to say nothing for certain, and keeps nothing.
    const bool tokens =
        std::ranges::all_of(options, [](const QByteArray& each) { return each.isEmpty() || is_token(each); });
    if (!tokens && !mine.keeps && theirs.keeps) return "options that are no tokens";
    return nullptr;
}

std::uint64_t fnv(const QByteArray& bytes) {
    std::uint64_t hash = 14695981039346656037ULL;
    for (const char c : bytes) hash = (hash ^ static_cast<std::uint8_t>(c)) * 1099511628211ULL;
    return hash;
}

bool same(const Reading& a, const Reading& b) {
    return a.end == b.end && a.status == b.status && a.body == b.body && a.fields == b.fields &&
           a.keeps == b.keeps;
}

void compare(const QByteArray& bytes, bool bodiless, bool mended) {
    const Reading mine = ours(bytes, bodiless, bytes.size());
    const Reading theirs = reference(bytes, bodiless);
    using enum Reading::End;
    if (mine.end == refused) return;
    if (llhttp_departure(mine, theirs)) return;
    if (theirs.end == refused) {
        // Its reading of framing fields in the trailers refuses what their values would frame.
        if (mine.end != whole || refused_by_llhttp(bytes, mine, theirs, bodiless) ||
            theirs.frames_in_trailers)
            return;
        // Strict, llhttp wants CRLF after the start line and each field line, trailers too, where RFC 9112
        // §2.2 lets a recipient take a bare LF for one: such an answer must read as it does with CRLF.
        // Each bare LF is made CRLF where that leaves ours reading the same, which a LF in the body would
        // not.
        if (!mended) {
            QByteArray with_crlfs = bytes;
            for (qsizetype at = 0, end = mine.taken; at < end; ++at) {
                if (with_crlfs[at] != '\n' || (at > 0 && with_crlfs[at - 1] == '\r')) continue;
                QByteArray tried = with_crlfs;
                tried.insert(at, '\r');
                if (!same(ours(tried, bodiless, tried.size()), mine)) continue;
                with_crlfs = std::move(tried);
                ++at;
                ++end;
            }
            if (with_crlfs != bytes) return compare(with_crlfs, bodiless, true);
        }
        differ("whether the answer can be read", bytes, mine, theirs);
    }
    if (mine.end != theirs.end) differ("whether the answer has ended", bytes, mine, theirs);
    if (mine.end != whole) return;
    if (mine.taken != theirs.taken && !mended) differ("where the answer ends", bytes, mine, theirs);
    if (mine.status != theirs.status) differ("the status", bytes, mine, theirs);
    if (mine.body != theirs.body) differ("the body", bytes, mine, theirs);
    if (mine.fields != theirs.fields) differ("the fields", bytes, mine, theirs);
    if (mine.keeps != theirs.keeps && !llhttp_departs_on_keeping(mine, theirs))
        differ("whether the connection is kept", bytes, mine, theirs);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const bool bodiless = (data[0] & 1) != 0;
    const QByteArray bytes = test::bytes_of(data + 1, size - 1);
    const auto split = static_cast<qsizetype>((fnv(bytes) + (data[0] >> 1)) % (bytes.size() + 1));

    const Reading whole = ours(bytes, bodiless, bytes.size());
    const Reading cut = ours(bytes, bodiless, split);
    if (!same(whole, cut) || whole.taken != cut.taken) {
        std::fprintf(stderr, "cut after %lld bytes:\n", static_cast<long long>(split));
        differ("the reading of the same bytes cut in two", bytes, whole, cut);
    }
    compare(bytes, bodiless, false);
    return 0;
}

}  // namespace halvorune::desktop::api
