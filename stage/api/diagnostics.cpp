// Diagnostics, crash reports and the storage that takes their dumps. Anonymous callers get tighter limits.
#include "stage/api/operations.h"
#include "stage/model/private_file.h"
#include "stage/model/texts.h"

namespace halvorune::stage {
namespace {

// Upper bounds, each inclusive: bytes for the raw request body, events for the list of events,
// lines for the log.
struct Limits {
    qsizetype bytes;
    qsizetype events;
    qsizetype lines;
};
// The shift gives 1,048,576 bytes here and 65,536 for anonymous callers, a sixteenth of it.
constexpr Limits signed_in_limits{.bytes = 1 << 20, .events = 100, .lines = 10'000};
constexpr Limits anonymous_limits{.bytes = 1 << 16, .events = 20, .lines = 500};

const QString upload_token_header = "x-upload-token";

// Throws at the first condition that fails, so the order of the calls decides which field a caller
// with several mistakes hears about.
void require(bool holds, const QString& key, const QString& detail) {
    if (!holds) throw Refusal::bad_field(key, detail);
}

bool is_time(const QJsonValue& value) {
    return parse_time(value.toString()).isValid();
}

bool is_one_of(const QJsonValue& value, const QStringList& words) {
    return words.contains(value.toString());
}

// Shared by diagnostics and crash reports. The device ID is checked for its form and not looked
// up, so a device needn't be registered to report.
void check_origin(const Call& call) {
    require(is_id(call.body["device_id"].toString(), "DEV"), "device_id", "that isn't a device ID");
    for (const QString key : {"version", "platform", "os"}) {
        // Indexing a missing "app" gives an undefined value that reads as empty text, so leaving
        // out the whole object is refused at "app/version", the first key.
        require(!call.body["app"][key].toString().isEmpty(), "app/" + key, "this is required");
    }
    // Anyone may leave the organisation out; naming one takes a signed-in user.
    require(call.user || call.body["context"]["organisation_id"].toString().isEmpty(),
            "context/organisation_id", "sign in to name an Organisation");
}

// An empty list passes, which is what a submission with just a log or a session amounts to. One
// bad event refuses the whole submission, and the refusal points at the list and not at the item.
void check_events(const QJsonArray& events, const Limits& limits) {
    require(events.size() <= limits.events, "events", "there are too many");
    for (const QJsonValue event : events) {
        require(is_one_of(event["level"], {"warning", "error"}) && is_time(event["occurred_at"]) &&
                    event["component"].isString() && !event["message"].toString().isEmpty(),
                "events", "each needs a level, a time, a component and a message");
    }
}

void check_log(const QJsonValue& log, const Limits& limits) {
    require(is_one_of(log["reason"], {"error", "crash", "requested"}), "log/reason", "that isn't a reason");
    const QJsonArray lines = log["lines"].toArray();
    // Unlike the events, a log that is sent must have at least one line. Lines that are missing or
    // aren't a list read as empty and are refused here as well.
    require(!lines.isEmpty() && lines.size() <= limits.lines, "log/lines", "there are none or too many");
    for (const QJsonValue line : lines) {
        require(is_time(line["at"]) && line["level"].isString() && line["category"].isString() &&
                    line["message"].isString(),
                "log/lines", "each needs a time, a level, a category and a message");
    }
}

// Without a configured folder this does nothing and counts as success, and the records then live
// in the store alone. With one, a failed write becomes a server error that ends the operation.
void keep_file(const Call& call, const QString& name, const QByteArray& bytes) {
    const QString& folder = call.service.options.diagnostics_dir;
    if (!folder.isEmpty() && !write_private_file(folder, name, bytes)) {
        throw Refusal{status::server_error, "storage_failed", "Can't write " + name};
    }
}

}  // namespace

HttpResponse submit_diagnostics(const Call& call) {
    const Limits& limits = call.user ? signed_in_limits : anonymous_limits;
    // Comes before the checks that walk the body, so an oversized submission costs no more work
    // here. It measures the request as it was sent, not the parsed JSON.
    if (call.request.body.size() > limits.bytes) throw Refusal{status::too_large, "too_large", "Send less"};
    check_origin(call);
    const QJsonObject& body = call.body;
    require(body.contains("events") || body.contains("log") || body.contains("session"), "events",
            "send events, a log or a session");
    check_events(body["events"].toArray(), limits);
    // check_log refuses a missing reason, so it may run only when a log was sent.
    if (body.contains("log")) check_log(body["log"], limits);
    if (body.contains("session")) {
        require(is_time(body["session"]["started_at"]), "session/started_at", "that isn't a UTC time");
    }

    const QString id = new_id("LOG");
    // Written before the store is changed: if the write fails, the exception leaves no entry in
    // memory that has no file.
    keep_file(call, id + ".json", QJsonDocument(body).toJson());
    call.store.diagnostics.push_back(body);
    return json_response({{"id", id}}, status::accepted);
}

HttpResponse create_crash_report(const Call& call) {
    check_origin(call);
    require(is_time(call.body["crashed_at"]), "crashed_at", "that isn't a UTC time");
    // A missing size reads as 0 and is refused. receive_crash_dump later holds the upload to this
    // exact number.
    require(call.body["dump_bytes"].toInteger() > 0, "dump_bytes", "give the dump's size");

    // The token is made for this one report. It goes out among the upload's headers, and
    // receive_crash_dump wants it back under the same header name.
    const Crash crash{.id = new_id("CRS"), .report = call.body, .upload_token = random_secret()};
    keep_file(call, crash.id + ".json", QJsonDocument(crash.report).toJson());
    call.store.crashes.add(crash);
    const QJsonObject headers{{"content-type", "application/octet-stream"},
                              {upload_token_header, crash.upload_token}};
    // The report's ID ends the upload address, and the later request is matched to its crash by
    // that ID.
    const QJsonObject upload{{"url", call.service.api_url.toString() + "/uploads/" + crash.id},
                             {"method", "PUT"},
                             {"headers", headers}};
    return json_response({{"crash_report_id", crash.id}, {"upload", upload}}, status::created);
}

// Plays a storage service, to which a client must send the headers it was given and not its bearer.
HttpResponse receive_crash_dump(const Call& call) {
    Crash* crash = call.store.crashes.find(call.param("crash_report_id"));
    const auto& headers = call.request.headers;
    // An unknown report, a wrong token and a request that carries a bearer all get one answer. The
    // null test has to stand first, since the token comparison reads the record.
    if (!crash || headers.value(upload_token_header) != crash->upload_token ||
        headers.contains("authorization")) {
        throw Refusal::forbidden("The upload doesn't match its grant");
    }
    // Must match to the byte: if 4096 was announced, a body of 4095 is refused and nothing is
    // kept.
    if (call.request.body.size() != crash->report.value("dump_bytes").toInteger()) {
        throw Refusal{status::bad_request, "bad_request", "The dump isn't of the size announced"};
    }
    keep_file(call, crash->id + ".dmp", call.request.body);
    crash->dump = call.request.body;
    return {};
}

}  // namespace halvorune::stage
