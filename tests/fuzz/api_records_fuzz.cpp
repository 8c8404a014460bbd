// The service's answers as the readers of the API meet them: records, tickets, keys, tokens and the crash
// upload's target. Whatever the service sends, each record that is read keeps its reader's promises.
#include <QJsonArray>
#include <QJsonDocument>

#include "desktop/api/crash_report.h"
#include "desktop/api/formats.h"
#include "desktop/api/records.h"
#include "desktop/api/tickets.h"
#include "desktop/connection/sign_in/tokens.h"
#include "tests/fuzz/input.h"
#include "tests/fuzz/require.h"

namespace halvorune::desktop::api {
namespace {

bool is_watermark_code(const QString& code) {
    return code.size() == 8 && code.front() != u'0' &&
           std::ranges::all_of(code, [](QChar c) { return c >= u'0' && c <= u'9'; });
}

void read(const QJsonValue& json) {
    (void)read_me(json);
    (void)read_device(json);
    (void)read_channel(json);
    if (const auto viewer = read_viewer(json)) test::require(is_watermark_code(viewer->watermark_code));
    (void)read_listed_organisation(json);
    (void)read_ticket_bundle(json);
    (void)read_stream_key(json);
    (void)read_tokens(json.toObject(), QDateTime::fromMSecsSinceEpoch(1'740'821'405'042, Qt::UTC));
    if (const auto upload = parse_crash_dump_upload(json)) {
        test::require(!upload->crash_report_id.isEmpty() && upload->upload.url.isValid());
        test::require(upload->upload.url.scheme() == u"http" || upload->upload.url.scheme() == u"https");
    }
    (void)parse_time(json.toString());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QJsonDocument document = QJsonDocument::fromJson(test::bytes_of(data, size));
    const QJsonValue json = document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
    read(json);
    // Records come one by one in lists, and within other records.
    for (const QJsonValue item : json["items"].toArray()) read(item);
    for (const QString& key : json.toObject().keys()) read(json[key]);
    return 0;
}

}  // namespace halvorune::desktop::api
