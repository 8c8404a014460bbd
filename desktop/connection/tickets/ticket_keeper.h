// Gets one stream's ticket and media key, one request at a time, and renews them for as long as somebody
// listens. UI thread only.
//
// A waiter hears the very next answer, whatever it is. Listeners hear only refreshes: each renewed ticket,
// and the refusal that ends the renewing.
#pragma once

#include <QElapsedTimer>
#include <QTimer>

#include <chrono>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

#include "desktop/api/api_client.h"
#include "desktop/api/push_client.h"
#include "desktop/api/session.h"
#include "desktop/api/tickets.h"
#include "desktop/connection/tickets/ticket_listener.h"
#include "desktop/core/timing.h"

namespace halvorune::desktop::api {

struct TicketOptions {
    std::chrono::milliseconds min_refresh_delay{1000};
    std::chrono::milliseconds first_retry_delay{1000};
    std::chrono::milliseconds max_retry_delay{30'000};
    std::chrono::milliseconds nudge_delay{50};  // A burst of events within it costs one refresh.
    std::chrono::milliseconds sender_check_interval{10'000};
};

class TicketKeeper final : public QObject {
    Q_OBJECT

public:
    // What all keepers share. It outlives their work.
    struct Context {
        ApiClient& client;
        Session& session;
        PushClient& push;
        QString organisation_id;
        TicketOptions options;
    };

    TicketKeeper(const Context& context, media::StreamRef stream, QObject* parent);

    void fetch(media::TicketProvider::Callback done);
    void add_listener(std::shared_ptr<TicketListener> listener);

    // Lets go of the push topic and stops for good.
    void retire();

signals:
    void ticket_issued(const halvorune::media::TicketBundle& bundle);
    void device_refused();

    // Nobody waits or listens any more; the keeper has retired.
    void abandoned();

private:
    enum class Purpose { fetch, refresh };
    enum class Answer { settled, retrying };
    using KeyName = std::tuple<std::uint32_t, media::StreamKind, std::string>;  // With the Broadcast's id.

    static KeyName key_name(const media::TicketBundle& bundle);

    void request(Purpose purpose);
    void issue();
    void on_issued(const Result<media::TicketBundle>& bundle);
    void on_media_key(const media::TicketBundle& bundle, const Result<StreamKey>& key);
    void succeed(const media::TicketBundle& bundle, const media::MediaKey& key);
    void fail(const ApiError& error);
    void deliver(const media::TicketResult& result, Answer answer);

    void refresh();
    void refresh_within(std::chrono::milliseconds delay);
    void nudge();
    void check_sender();
    void follow(const QString& topic);
    bool has_listeners();
    bool drop_if_idle();

    const Context& context_;
    const media::StreamRef stream_;
    const QByteArray name_;

    std::vector<media::TicketProvider::Callback> waiters_;
    std::vector<std::shared_ptr<TicketListener>> listeners_;

    std::optional<media::TicketBundle> ticket_;  // The last good one.
    std::map<KeyName, media::MediaKey> media_keys_;
    QString channel_id_;
    QString topic_;
    QElapsedTimer since_issued_;
    std::chrono::milliseconds lifetime_{};  // From then until the ticket is due for renewal.

    std::optional<Purpose> in_flight_;
    std::uint64_t requests_started_ = 0;
    int key_mismatches_ = 0;  // In a row.
    bool refresh_pending_ = false;
    bool waiting_sign_in_ = false;
    bool checking_ = false;

    Backoff retry_delay_;
    QTimer refresh_timer_;
    QTimer nudge_timer_;
    QTimer check_timer_;
};

}  // namespace halvorune::desktop::api
