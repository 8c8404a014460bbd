#include "desktop/api/client_context.h"

#include <QJsonDocument>
#include <QSysInfo>

#include "desktop/api/formats.h"

namespace halvorune::desktop::api {
namespace {

constexpr char platform_name[] = "windows";
constexpr int most_os_characters = 100;
constexpr int most_gpu_characters = 200;
constexpr int most_decoder_characters = 100;

QString os_name() {
    const QString name = QSysInfo::prettyProductName().trimmed();
    return cut_text(name.isEmpty() ? QSysInfo::productType() : name, most_os_characters);
}

void add_unless_empty(QJsonObject& object, const char* key, const QString& text) {
    if (!text.isEmpty()) object[key] = text;
}

}  // namespace

ClientContext client_context(const QString& version) {
    return {.version = version, .platform = platform_name, .os = os_name()};
}

QJsonObject device_info(const QString& version) {
    return {{"platform", platform_name}, {"os", os_name()}, {"app_version", version}};
}

QJsonObject report_origin(const QString& device_id, const ReportContext& context, bool signed_in) {
    const auto& [client, ids] = context;
    QJsonObject app{{"version", client.version},
                    {"platform", client.platform},
                    {"os", client.os.isEmpty() ? "unknown" : cut_text(client.os, most_os_characters)}};
    add_unless_empty(app, "gpu", cut_text(client.gpu, most_gpu_characters));
    add_unless_empty(app, "decoder", cut_text(client.decoder, most_decoder_characters));

    QJsonObject where;
    add_unless_empty(where, "broadcast_id", ids.broadcast_id);
    add_unless_empty(where, "relay", ids.relay);
    if (signed_in) add_unless_empty(where, "organisation_id", ids.organisation_id);

    QJsonObject origin{{"device_id", device_id}, {"app", app}};
    if (!where.isEmpty()) origin["context"] = where;
    return origin;
}

QByteArray crash_report_body(const ReportContext& context) {
    const auto& [app, ids] = context;
    return compact_json({{"app", QJsonObject{{"version", app.version},
                                             {"platform", app.platform},
                                             {"os", app.os},
                                             {"gpu", app.gpu},
                                             {"decoder", app.decoder}}},
                         {"context", QJsonObject{{"broadcast_id", ids.broadcast_id},
                                                 {"relay", ids.relay},
                                                 {"organisation_id", ids.organisation_id}}}});
}

std::optional<ReportContext> read_crash_context(const QByteArray& bytes) {
    const QJsonDocument file = QJsonDocument::fromJson(bytes);
    const QJsonValue app = file["app"];
    const QJsonValue ids = file["context"];
    if (app["version"].toString().isEmpty()) return std::nullopt;
    return ReportContext{.app = {.version = app["version"].toString(),
                                 .platform = app["platform"].toString(),
                                 .os = app["os"].toString(),
                                 .gpu = app["gpu"].toString(),
                                 .decoder = app["decoder"].toString()},
                         .ids = {.broadcast_id = ids["broadcast_id"].toString(),
                                 .relay = ids["relay"].toString(),
                                 .organisation_id = ids["organisation_id"].toString()}};
}

}  // namespace halvorune::desktop::api
