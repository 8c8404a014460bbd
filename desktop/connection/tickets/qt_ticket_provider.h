// The engines' source of tickets. `fetch` and `on_update` may be called on any thread: they only queue their
// work for the UI thread, where everything else happens and every callback runs.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <mutex>

#include "desktop/connection/tickets/ticket_keeper.h"

namespace halvorune::desktop::api {

class QtTicketProvider final : public QObject, public media::TicketProvider {
    Q_OBJECT

public:
    // The three services must outlive the provider.
    QtTicketProvider(ApiClient& client, Session& session, PushClient& push, const QString& organisation_id,
                     const TicketOptions& options = {});

    // Whoever still waits gets no answer.
    ~QtTicketProvider() override;

    void fetch(const media::StreamRef& stream, Callback done) override;
    Subscription on_update(const media::StreamRef& stream, Callback listener) override;

    // The organisation in which later tickets are asked for.
    void set_organisation_id(const QString& organisation_id) { context_.organisation_id = organisation_id; }

signals:
    // The API no longer knows this install's device.
    void device_refused();

    // A ticket names another Broadcast or relay than the one before.
    void stream_known(const QString& broadcast_id, const QString& relay);

private:
    void hand_over(std::function<void()> task);
    Q_INVOKABLE void run_posted();
    TicketKeeper& keeper_of(const media::StreamRef& stream);
    void announce(const media::StreamRef& stream, const media::TicketBundle& bundle);

    TicketKeeper::Context context_;
    std::map<media::StreamRef, TicketKeeper*> keepers_;  // Children of this object.
    std::pair<std::string, std::string> announced_;      // Broadcast and relay.

    std::mutex tasks_mutex_;
    std::deque<std::function<void()>> tasks_;
};

}  // namespace halvorune::desktop::api
