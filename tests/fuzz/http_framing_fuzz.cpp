// The reader of HTTP answers beside llhttp, Node's reader, built from Debian's sources in its strict mode.
// Where both take an answer, they must end it at the same byte, with the same status, fields and body, and
// ours may keep the connection only where llhttp would; where one ends an answer that the other is still
// reading at the close, they disagree on its end too. What one refuses and the other reads is no
// disagreement: the stricter may be right, and the table test says which. Where llhttp 8.1 itself departs
// from RFC 9112, the answer is left out, by name, below.
#include <llhttp.h>

#include <QList>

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

Reading ours(const QByteArray& bytes, bool bodiless) {
    AnswerReader reader({.most_body_bytes = most_body_bytes, .bodiless = bodiless});
    Reading reading{.taken = reader.read(bytes)};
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
                if (reference.reading.status < 200 &&
                    (name == "transfer-encoding" || name == "content-length"))
                    reference.reading.frames_interim = true;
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
            for (const QByteArray& name : reference_of(parser).trailer_names) {
                if (name == "connection" || name == "content-length" || name == "transfer-encoding")
                    reading.frames_in_trailers = true;
            }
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

// Where llhttp 8.1 departs from RFC 9112 in closing a connection that the answer leaves fit for another,
// by name.
bool llhttp_departs_on_closing(const Reading& theirs) {
    // It reads Connection, Content-Length and Transfer-Encoding in the trailers as if the head had them,
    // where RFC 9110 §6.5.1 has framing and connection fields count only in the head.
    return theirs.frames_in_trailers;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const bool bodiless = (data[0] & 1) != 0;
    const QByteArray bytes = test::bytes_of(data + 1, size - 1);

    const Reading mine = ours(bytes, bodiless);
    const Reading theirs = reference(bytes, bodiless);
    using enum Reading::End;
    if (mine.end == refused || theirs.end == refused) return 0;
    if (llhttp_departure(mine, theirs)) return 0;
    if (mine.end != theirs.end) differ("whether the answer has ended", bytes, mine, theirs);
    if (mine.end != whole) return 0;
    if (mine.taken != theirs.taken) differ("where the answer ends", bytes, mine, theirs);
    if (mine.status != theirs.status) differ("the status", bytes, mine, theirs);
    if (mine.body != theirs.body) differ("the body", bytes, mine, theirs);
    if (mine.fields != theirs.fields) differ("the fields", bytes, mine, theirs);
    // Closing a connection that could have been kept is the stricter reading, as a refusal is.
    if (mine.keeps && !theirs.keeps && !llhttp_departs_on_closing(theirs))
        differ("whether the connection is kept", bytes, mine, theirs);
    return 0;
}

}  // namespace halvorune::desktop::api
