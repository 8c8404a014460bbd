/*
 * Reads and checks what a request carries, and throws a Refusal at the first thing it can't
 * accept, so that an operation which gets a value back can use it without testing it again. Body
 * texts go through checked_line, directly or by way of line and email, while query values go
 * through choice and page_size. Records are looked up against the path's organisation or the
 * signed-in user, and someone else's is reported as not found.
 */
#include "stage/api/call.h"

#include "stage/model/texts.h"

namespace halvorune::stage {
namespace {

constexpr int max_email_length = 254;
constexpr int default_limit = 50;
constexpr int max_limit = 100;

}  // namespace

// A value that isn't a JSON string reads as empty, so a number or a missing member is refused as
// "required".
QString checked_line(const QJsonValue& value, const QString& key, int max_length) {
    QString line = value.toString().trimmed();
    if (line.isEmpty()) throw Refusal::bad_field(key, "this is required");
    // Counts code points and not UTF-16 units: an emoji that takes two units in a QString counts
    // as one character.
    if (line.toUcs4().size() > max_length) {
        throw Refusal::bad_field(key, QString("use at most %1 characters").arg(max_length));
    }
    // Trimming has already dropped a newline at either end, so this catches tabs and line breaks
    // inside the text.
    if (std::ranges::any_of(line, [](QChar c) { return c.category() == QChar::Other_Control; })) {
        throw Refusal::bad_field(key, "use one line of plain text");
    }
    return line;
}

QString Call::choice(const QString& name, const QStringList& choices) const {
    // A parameter that is present but empty is refused; the empty result is kept for an absent
    // one.
    if (params.contains(name) && !choices.contains(param(name))) {
        throw Refusal::bad_parameter(name, "must be " + choices.join(" or "));
    }
    return param(name);
}

Broadcast& Call::live_broadcast() const {
    if (broadcast().ended()) throw Refusal{status::conflict, "not_live", "That Broadcast has ended"};
    return broadcast();
}

QString Call::text(const QString& key) const {
    QString value = body[key].toString();
    if (value.isEmpty()) throw Refusal::bad_field(key, "this is required");
    return value;
}

QString Call::line(const QString& key, int max_length) const {
    return checked_line(body[key], key, max_length);
}

QString Call::email() const {
    QString address = line("email", max_email_length).toLower();
    if (!is_email(address)) throw Refusal::bad_field("email", "that isn't an email address");
    return address;
}

const Device& Call::own_device(const QString& device_id) const {
    const Device* device = store.devices.find(device_id);
    // Another user's device gets the same answer as an unknown one, so the reply doesn't tell that
    // it exists.
    if (!device || device->user_id != user->id) throw Refusal::not_found("device " + device_id);
    return *device;
}

void Call::notify(const QString& user_id, const QString& type) const {
    service.push.publish(user_topic(user_id), type, organisation_id(),
                         {{"organisation_id", organisation_id()}});
}

int Call::page_size() const {
    // A limit that isn't a number converts to 0 and is refused by the range check.
    const int limit = params.contains("limit") ? param("limit").toInt() : default_limit;
    if (limit < 1 || limit > max_limit) {
        throw Refusal::bad_parameter("limit", QString("must be from 1 to %1").arg(max_limit));
    }
    // The server's own page size caps the request without a refusal: a limit of 80 with a setting
    // of 20 gives 20 items, whereas a limit of 150 was refused above.
    return std::min(limit, service.settings.page_size);
}

}  // namespace halvorune::stage
