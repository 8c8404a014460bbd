// A Viewer as the Viewers screen knows them, and the texts that tell of one. Dates are in British English.
#pragma once

#include <QJsonValue>
#include <QString>

#include <optional>
#include <vector>

namespace halvorune::desktop::viewers {

struct Viewer {
    QString id;
    QString email;
    QString watermark_code;
    bool active = false;
    QString created_at;
    QString deactivated_at;  // Empty while active.

    bool operator==(const Viewer&) const = default;
};

using Viewers = std::vector<Viewer>;

std::optional<Viewer> read_viewer(const QJsonValue& json);

// What the button beside a Viewer offers.
struct ActionOffer {
    QString text;
    QString tool_tip;
    bool enabled = true;
};
ActionOffer action_offer(const Viewer& viewer, bool can_reactivate);

// "Active · added 3 Mar 2025" or "Deactivated 4 Mar 2025, 14:05".
QString status_text(const Viewer& viewer);
// Empty when `iso` is no time.
QString format_time(const QString& iso);
// "Viewer-minutes (Mar)", for the current month.
QString minutes_caption();

}  // namespace halvorune::desktop::viewers
