/*
 * Keeps `session_` in step with the service from two directions: answers to this computer's own
 * requests, and new readings of the Channel list. start() leads to begin(), directly or through
 * take_over(); later requests go through send(). Whichever direction brings a change first applies
 * it through mark_live(), mark_ready() or end_locally(), and the other then finds it made and
 * leaves it alone.
 */
#include "desktop/screens/stream/session/uplink.h"

#include <QCoreApplication>

#include "desktop/api/formats.h"
#include "desktop/api/session.h"
#include "desktop/api/typed_result.h"
#include "desktop/core/log_categories.h"
#include "desktop/kit/forms/error_text.h"

namespace halvorune::desktop::stream {
namespace {

using namespace std::chrono_literals;

constexpr QLatin1String channel_in_use("channel_in_use");

// To a request that stops or ends something, both mean that nothing is left to stop, so the
// callers treat them as success.
bool is_already_over(const api::ApiError& error) {
    return error.status == api::http_status::not_found || error.status == api::http_status::conflict;
}

// 0 when the start is unreadable or, by this computer's clock, still to come.
std::chrono::milliseconds age_of(const Broadcast& broadcast) {
    // A start 90 seconds ago gives 90000; one 5 seconds ahead gives -5000, which the next line
    // raises to 0.
    const qint64 age_ms = api::parse_time(broadcast.started_at).msecsTo(QDateTime::currentDateTimeUtc());
    return std::max(std::chrono::milliseconds(age_ms), 0ms);
}

}  // namespace

Uplink::Uplink(const StreamApi& api, api::Session& account, ChannelList& channels, Sender& sender)
    : api_(api), account_(account), channels_(channels), sender_(sender) {
    connect(&channels, &ChannelList::list_read, this, &Uplink::follow_channel);
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] { quitting_ = true; });
}

Uplink::~Uplink() {
    if (session_ && !quitting_) api_.end_uplink_session(session_->uplink_session_id);
}

// A request on the current session. Once that is over its answer is dropped, since the next may be under way.
template <typename T, typename Handler>
void Uplink::send(Request request, QFuture<T> answer, Handler handle) {
    request_ = request;
    emit request_sent();
    emit changed();
    // The id is copied now, because `session_` may be empty or hold another session when the
    // answer arrives.
    api::while_alive(this, std::move(answer),
                     [this, handle, id = session_->uplink_session_id](const T& result) {
                         if (!is_current(id)) return;
                         // Cleared first, so that a request made from within the handler is
                         // accepted and isn't wiped afterwards.
                         request_ = Request::none;
                         handle(result);
                         emit changed();
                     });
}

// Doesn't use send(), which needs a session to check the answer against. A Channel without an
// uplink session gets a new one; otherwise its session is fetched and take_over() decides.
void Uplink::start(const Channel& channel, const Source& source, Done done) {
    const bool is_free = channel.uplink_session.id.isEmpty();
    const auto on_answer = [this, channel, source, is_free, done](const Answer<UplinkSession>& session) {
        std::optional<api::ApiError> error;
        if (!session) {
            error = session.error();
        } else if (is_free) {
            // The Channel was copied before the request, so its next title is replaced by the one
            // that came with the answer.
            Channel started = channel;
            started.up_next_title = session->up_next_title;
            begin(started, session->id, source);
        } else {
            error = take_over(channel, source, *session);
        }
        if (error && error->code == channel_in_use) channels_.reload();
        request_ = Request::none;
        emit changed();
        done(error);
    };
    const auto answer = is_free ? api_.start_uplink_session(channel.id, account_.device_id())
                                : api_.get_uplink_session(channel.uplink_session.id);
    request_ = Request::start;
    emit changed();
    api::while_alive(this, answer, on_answer);
}

void Uplink::go_live(const QString& title, GoLiveDone done) {
    if (!session_ || busy()) return;
    // `was_live` is the state at the time of the request. Comparing it with the state at the
    // answer shows whether the list brought a Broadcast in between.
    const auto on_answer = [this, done, was_live = session_->is_live()](api::ApiResult result) {
        const Answer<Broadcast> broadcast = api::read_as(result, read_broadcast, "Broadcast");
        if (broadcast) {
            // A Broadcast that the Channel list has shown meanwhile is this one, or a later one.
            if (!session_->is_live()) mark_live(*broadcast, 0ms);
            channels_.reload_after_change();
        } else if (!was_live && session_->is_live()) {
            // The Channel list brought the Broadcast while the answer was out, and then the answer was lost
            // or refused: the service went live all the same, so there is no failure to report.
            result = {.status = api::http_status::ok};
        } else {
            result.error = broadcast.error();
        }
        done(result);
    };
    send(Request::go_live, api_.go_live(session_->channel_id, title), on_answer);
}

void Uplink::stop_broadcast(const QString& broadcast_id) {
    if (!session_ || !session_->is_live() || session_->broadcast_id != broadcast_id || busy()) return;
    send(Request::stop, api_.stop_broadcast(broadcast_id),
         [this, broadcast_id](const Answer<Broadcast>& answer) {
             // The list may have ended this Broadcast, or shown a newer one, while the answer was
             // out.
             if (session_->broadcast_id != broadcast_id) return;
             if (answer || answer.error().code == u"not_live" || is_already_over(answer.error())) {
                 mark_ready({});
                 channels_.reload_after_change();
             } else {
                 emit request_failed(QString("Couldn’t stop: %1").arg(kit::error_text(answer.error())));
             }
         });
}

void Uplink::end_session(const QString& uplink_session_id) {
    if (!is_current(uplink_session_id) || busy()) return;
    send(Request::end, api_.end_uplink_session(uplink_session_id),
         [this](const Answer<UplinkSession>& answer) {
             if (answer || is_already_over(answer.error())) {
                 end_locally({});
             } else {
                 emit request_failed(
                     QString("Couldn’t end the session: %1").arg(kit::error_text(answer.error())));
             }
         });
}

// A session of this member, on this device and still running, goes on. One that has ended, is on
// another device or is someone else's gives a conflict, with the code that makes start() reload
// the list.
std::optional<api::ApiError> Uplink::take_over(const Channel& channel, const Source& source,
                                               const UplinkSession& session) {
    const bool is_own = session.started_by.user_id == channels_.signed_in_user_id();
    const bool is_here = session.device_id == account_.device_id();
    if (is_own && is_here && !session.ended) {
        begin(channel, channel.uplink_session.id, source);
        return std::nullopt;
    }
    channels_.remember_device(channel.uplink_session.id, session.device_id);
    QString message = "%1 is in use";
    if (is_own)
        message = is_here ? "The Uplink session on %1 has ended" : "%1 is in use by you on another computer";
    return api::ApiError{
        .status = api::http_status::conflict, .code = channel_in_use, .message = message.arg(channel.name)};
}

void Uplink::begin(const Channel& channel, const QString& uplink_session_id, const Source& source) {
    qCInfo(log_stream, "streaming %s on %s (%s)", qUtf8Printable(source.uri), qUtf8Printable(channel.name),
           qUtf8Printable(uplink_session_id));
    session_ = {.uplink_session_id = uplink_session_id,
                .channel_id = channel.id,
                .channel_name = channel.name,
                .source = source};
    // A session taken over may have a live Broadcast already. Its age comes from the service's
    // start time, so the live time goes on rather than starting at 0.
    if (!channel.live_broadcast.id.isEmpty())
        mark_live(channel.live_broadcast, age_of(channel.live_broadcast));
    sender_.start(uplink_session_id, source.uri);
    emit next_title_set(channel.up_next_title);
    emit began();
    channels_.reload_after_change();
}

void Uplink::end_locally(const QString& reason) {
    qCInfo(log_stream, "session %s over%s", qUtf8Printable(session_->uplink_session_id),
           qUtf8Printable(reason.isEmpty() ? QString() : ": " + reason));
    // Stopped before `ended` goes out, so that listeners already find is_stopping() true and keep
    // off the device.
    sender_.stop();
    session_.reset();
    // Frees busy() from a request whose answer send() will now drop.
    request_ = Request::none;
    emit ended(reason);
    channels_.reload_after_change();
}

void Uplink::follow_channel() {
    if (!session_) return;
    const Channel* channel = channels_.find(session_->channel_id);
    // Gone from the list, without a session or with another one: the service has already moved on,
    // so no request to end it is sent.
    if (!channel || !is_current(channel->uplink_session.id)) {
        end_locally(QString("The Uplink session on %1 has ended.").arg(session_->channel_name));
    } else if (const Broadcast& live = channel->live_broadcast; !live.id.isEmpty()) {
        // The same id is left alone, as marking it again would replace the running clock with an
        // age that depends on this computer's clock.
        if (live.id != session_->broadcast_id) mark_live(live, age_of(live));
    } else if (session_->is_live()) {
        mark_ready(channel->up_next_title);
    } else {
        emit next_title_offered(channel->up_next_title);
    }
    emit changed();
}

void Uplink::mark_live(const Broadcast& broadcast, std::chrono::milliseconds live_for) {
    session_->broadcast_id = broadcast.id;
    session_->broadcast_title = broadcast.title;
    // With an offset of 90000 ms and 5500 ms on the clock, live_for() gives 95 seconds.
    session_->live_clock.start();
    session_->live_offset = live_for;
}

void Uplink::mark_ready(const QString& next_title) {
    // The empty id alone ends the live state; the clock runs on until the next mark_live()
    // restarts it.
    session_->broadcast_id.clear();
    session_->broadcast_title.clear();
    emit next_title_set(next_title);
}

bool Uplink::is_current(const QString& uplink_session_id) const {
    return session_ && session_->uplink_session_id == uplink_session_id;
}

}  // namespace halvorune::desktop::stream
