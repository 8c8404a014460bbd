#include "desktop/screens/viewers/viewer.h"

#include <QLocale>

#include "desktop/api/formats.h"
#include "desktop/api/records.h"
#include "desktop/kit/text/format.h"

namespace halvorune::desktop::viewers {

namespace {

QLocale british() {
    return {QLocale::English, QLocale::UnitedKingdom};
}

QString month_name() {
    return british().toString(QDate::currentDate(), "MMM");
}

}  // namespace

std::optional<Viewer> read_viewer(const QJsonValue& json) {
    const std::optional<api::Viewer> viewer = api::read_viewer(json);
    if (!viewer) return std::nullopt;
    return Viewer{.id = viewer->id,
                  .email = viewer->email,
                  .watermark_code = viewer->watermark_code,
                  .active = viewer->active,
                  .created_at = json["created_at"].toString(),
                  .deactivated_at = viewer->active ? QString() : json["deactivated_at"].toString()};
}

ActionOffer action_offer(const Viewer& viewer, bool can_reactivate) {
    const QString text = viewer.active ? "Deactivate" : "Reactivate";
    if (!viewer.active && !can_reactivate) return {text, "Only an Admin can reactivate a Viewer", false};
    return {text, QString("%1 %2").arg(text, viewer.email)};
}

QString status_text(const Viewer& viewer) {
    if (viewer.active) {
        const QString added = kit::format_date(viewer.created_at);
        return added.isEmpty() ? "Active" : QString("Active · added %1").arg(added);
    }
    const QString since = format_time(viewer.deactivated_at);
    return since.isEmpty() ? "Deactivated" : QString("Deactivated %1").arg(since);
}

QString format_time(const QString& iso) {
    return british().toString(api::parse_time(iso).toLocalTime(), "d MMM yyyy, HH:mm");
}

QString minutes_caption() {
    return QString("Viewer-minutes (%1)").arg(month_name());
}

}  // namespace halvorune::desktop::viewers
