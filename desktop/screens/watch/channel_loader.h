// Keeps the Channel list coming: one load at a time, merged reloads, and retries. A list that goes on for
// ever, or names more Channels than the panel can list, is cut. UI thread only.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include "desktop/api/api_client.h"
#include "desktop/api/single_flight.h"
#include "desktop/core/timing.h"
#include "desktop/screens/watch/channel.h"

namespace halvorune::desktop::watch {

class ChannelLoader : public QObject {
    Q_OBJECT

public:
    // The panel makes a row for each whenever the list changes.
    static constexpr std::size_t most_channels = 200;

    struct ReloadDelays {
        std::chrono::milliseconds delay;      // After the last of a burst of events.
        std::chrono::milliseconds wait_most;  // After the first, however many follow.
    };

    ChannelLoader(api::ApiClient& client, QString organisation_id, ReloadDelays reload_delays,
                  Backoff retry_delays);

    void reload();
    // After a delay that each call starts anew, so that a burst of events costs one load; but no later than
    // the longest wait after the first call, so that a steady stream of events does not keep the list from
    // being read.
    void reload_soon();
    // The list that is on its way is known to be out of date: it is dropped and loaded again.
    void distrust_current_load();
    // For good.
    void stop();

signals:
    // At most `most_channels`, in the service's order; `is_cut` when the service has more.
    void loaded(const halvorune::desktop::watch::Channels& channels, bool is_cut);
    void refused(int status);

private:
    void next_page(const QString& cursor);
    void on_page(const api::ApiResult& page);
    void on_failure(const api::ApiError& error);

    api::ApiClient& client_;
    const QString organisation_id_;
    const ReloadDelays reload_delays_;
    Backoff retry_delays_;
    QElapsedTimer waiting_;  // Since the first call of `reload_soon` that the coming load answers.
    QTimer reload_timer_;
    QTimer retry_timer_;
    Channels collected_;
    int pages_ = 0;
    qsizetype held_bytes_ = 0;  // What the items read so far take.
    api::SingleFlight flight_;
    bool out_of_date_ = false;
    bool stopped_ = false;
};

}  // namespace halvorune::desktop::watch
