// What this install tells the service about itself, and the file that keeps it for a crash report.
// Callable from any thread.
#pragma once

#include <QJsonObject>

#include <optional>

namespace halvorune::desktop::api {

struct ClientContext {
    QString version;
    QString platform;
    QString os;
    QString gpu;  // These two follow what is on the screen.
    QString decoder;

    bool operator==(const ClientContext&) const = default;
};

// What the member was doing.
struct ContextIds {
    QString broadcast_id;
    QString relay;
    QString organisation_id;

    bool operator==(const ContextIds&) const = default;
};

struct ReportContext {
    ClientContext app;
    ContextIds ids;

    bool operator==(const ReportContext&) const = default;
};

ClientContext client_context(const QString& version);

// The body of `register_device`.
QJsonObject device_info(const QString& version);

// The members "device_id", "app" and "context", with which every report to the service begins. An anonymous
// report doesn't name the organisation.
QJsonObject report_origin(const QString& device_id, const ReportContext& context, bool signed_in);

// The bytes of the crash context file, and back; nothing for a file that names no version.
QByteArray crash_report_body(const ReportContext& context);
std::optional<ReportContext> read_crash_context(const QByteArray& bytes);

}  // namespace halvorune::desktop::api
