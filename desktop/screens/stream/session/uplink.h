// This computer's uplink session from start to end: the requests that change it, one at a time, and
// following what others do to it on the service. An answer or a confirmation can come late, so each carries
// the id of what it was meant for and changes nothing else. UI thread only.
#pragma once

#include <functional>
#include <optional>

#include "desktop/screens/stream/channel_list.h"
#include "desktop/screens/stream/session/active_session.h"
#include "desktop/screens/stream/session/sender.h"

namespace halvorune::desktop::stream {

enum class Request : std::uint8_t { none, start, go_live, stop, end };

class Uplink : public QObject {
    Q_OBJECT

public:
    using Done = std::function<void(const std::optional<api::ApiError>& error)>;
    using GoLiveDone = std::function<void(const api::ApiResult& result)>;

    Uplink(const StreamApi& api, api::Session& account, ChannelList& channels, Sender& sender);
    // Ends a session on the service, unless the program is quitting: a restart can then take it over.
    ~Uplink() override;

    const std::optional<ActiveSession>& session() const { return session_; }
    Request request() const { return request_; }
    bool busy() const { return request_ != Request::none; }
    const Sender& sender() const { return sender_; }

    // Starts a session, or takes over the Channel's if the member began it on this computer. Only while
    // idle: no session, no request, and a sender that has stopped.
    void start(const Channel& channel, const Source& source, Done done);

    // Each of these does nothing while busy. `done` is not called once its session is over.
    void go_live(const QString& title, GoLiveDone done);
    void stop_broadcast(const QString& broadcast_id);
    void end_session(const QString& uplink_session_id);

signals:
    void began();
    // The reason is empty when the member asked for it.
    void ended(const QString& reason);
    // Of the session, its Broadcast or the request; it also follows `began` and `ended`.
    void changed();

    void request_sent();
    // A stop or an end that left everything as it was.
    void request_failed(const QString& message);

    // The title of the next Broadcast. One that is only offered yields to what the member has typed.
    void next_title_set(const QString& title);
    void next_title_offered(const QString& title);

private:
    template <typename T, typename Handler>
    void send(Request request, QFuture<T> answer, Handler handle);

    std::optional<api::ApiError> take_over(const Channel& channel, const Source& source,
                                           const UplinkSession& session);
    void begin(const Channel& channel, const QString& uplink_session_id, const Source& source);
    void end_locally(const QString& reason);
    void follow_channel();
    void mark_live(const Broadcast& broadcast, std::chrono::milliseconds live_for);
    void mark_ready(const QString& next_title);
    bool is_current(const QString& uplink_session_id) const;

    const StreamApi& api_;
    api::Session& account_;
    ChannelList& channels_;
    Sender& sender_;
    std::optional<ActiveSession> session_;
    Request request_ = Request::none;
    bool quitting_ = false;
};

}  // namespace halvorune::desktop::stream
