// One reading of the session and its sender, and what the views and the status file make of it. Pure
// functions.
#pragma once

#include <QJsonObject>

#include <vector>

#include "desktop/screens/stream/session/active_session.h"
#include "media/engine/sender_engine.h"

namespace halvorune::desktop::stream {

struct SenderReport {
    ActiveSession session;
    media::SenderStatus status;
    media::SenderStats stats;
    QString title;         // The live Broadcast's, else the next one's as it is being typed.
    QString live_for;      // Empty unless the session has a Broadcast.
    QString video_format;  // As the preview last measured it; empty when unknown.
};

struct StatusMetric {
    QString caption;
    QString value;
    QString unit;

    bool operator==(const StatusMetric&) const = default;
};

std::vector<StatusMetric> status_metrics(const SenderReport& report);
// Empty unless a problem might make the member think that the Broadcast is over.
QString still_live_note(const SenderReport& report);

QString card_title_text(const SenderReport& report);
QString card_state_text(const SenderReport& report);

// The "sender" member of the status file.
QJsonObject sender_json(const SenderReport& report);

}  // namespace halvorune::desktop::stream
