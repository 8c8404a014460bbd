#include "desktop/connection/tickets/ticket_keeper.h"

#include "crypto/ticket_verifier.h"
#include "desktop/api/operations.h"
#include "desktop/connection/tickets/ticket_rules.h"
#include "desktop/core/log_categories.h"

namespace halvorune::desktop::api {
namespace {

using Kind = media::StreamRef::Kind;

constexpr int most_key_mismatches = 3;

bool is_signed_in(const Session& session) {
    return !session.access_token().isEmpty() && !session.device_id().isEmpty();
}

}  // namespace

TicketKeeper::TicketKeeper(const Context& context, media::StreamRef stream, QObject* parent)
    : QObject(parent),
      context_(context),
      stream_(std::move(stream)),
      name_(stream_name(stream_)),
      retry_delay_(context.options.first_retry_delay, context.options.max_retry_delay) {
    connect_single_shot(refresh_timer_, this, &TicketKeeper::refresh);
    connect_single_shot(nudge_timer_, this, &TicketKeeper::refresh);
    connect(&check_timer_, &QTimer::timeout, this, &TicketKeeper::check_sender);

    connect(&context.push, &PushClient::event_received, this,
            [this](const QString&, const QJsonObject& event) {
                if (event_concerns(event, stream_, channel_id_)) nudge();
            });
    connect(&context.push, &PushClient::connected, this, [this](bool is_connected) {
        if (is_connected && (ticket_ || !listeners_.empty())) nudge();  // Events may have been missed.
    });
    connect(&context.session, &Session::changed, this, [this] {
        if (waiting_sign_in_ && is_signed_in(context_.session)) nudge();
    });
}

void TicketKeeper::fetch(media::TicketProvider::Callback done) {
    waiters_.push_back(std::move(done));
    request(Purpose::fetch);
}

void TicketKeeper::add_listener(std::shared_ptr<TicketListener> listener) {
    listeners_.push_back(std::move(listener));
}

void TicketKeeper::retire() {
    context_.push.disconnect(this);
    context_.session.disconnect(this);
    follow({});
    ticket_.reset();
    for (QTimer* timer : {&refresh_timer_, &nudge_timer_, &check_timer_}) timer->stop();
}

// One request: the ticket, then its key, then the answer

void TicketKeeper::request(Purpose purpose) {
    if (in_flight_) {
        refresh_pending_ |= purpose == Purpose::refresh;
        return;
    }
    // Listeners don't hear the answer to a fetch, so what is planned for them stays planned.
    if (purpose == Purpose::refresh || !has_listeners()) {
        refresh_timer_.stop();
        nudge_timer_.stop();
    }
    in_flight_ = purpose;
    issue();
}

void TicketKeeper::issue() {
    ++requests_started_;
    waiting_sign_in_ = false;
    if (!is_signed_in(context_.session)) return fail({.code = "not_signed_in", .message = "Not signed in"});

    while_alive(
        this, issue_ticket(context_.client, context_.organisation_id, stream_, context_.session.device_id()),
        std::bind_front(&TicketKeeper::on_issued, this));
}

void TicketKeeper::on_issued(const Result<media::TicketBundle>& bundle) {
    if (!bundle) return fail(bundle.error());

    since_issued_.start();
    lifetime_ = time_to_refresh(*bundle, QDateTime::currentMSecsSinceEpoch());
    if (const std::optional<TicketStreamInfo> info = ticket_stream(bundle->ticket)) {
        channel_id_ = info->channel_id;
        follow(live_topic(info->organisation_id));
    }

    if (const auto known = media_keys_.find(key_name(*bundle)); known != media_keys_.end()) {
        return succeed(*bundle, known->second);
    }
    while_alive(this, get_media_key(context_.client, context_.organisation_id, stream_, *bundle),
                std::bind_front(&TicketKeeper::on_media_key, this, *bundle));
}

void TicketKeeper::on_media_key(const media::TicketBundle& bundle, const Result<StreamKey>& key) {
    if (!key) return fail(key.error());

    // The Channel went live or stopped between the two answers.
    if (key->stream_id != bundle.stream_id) {
        if (++key_mismatches_ < most_key_mismatches) return issue();
        return fail({.code = "stream_changed", .message = "The stream keeps changing"});
    }
    key_mismatches_ = 0;
    media_keys_[key_name(bundle)] = key->key;
    succeed(bundle, key->key);
}

void TicketKeeper::succeed(const media::TicketBundle& bundle, const media::MediaKey& key) {
    ticket_ = bundle;
    retry_delay_.reset();
    const auto until_due = lifetime_ - std::chrono::milliseconds(since_issued_.elapsed());
    refresh_within(std::max(until_due, context_.options.min_refresh_delay));

    const bool is_sender = stream_.kind == Kind::sender;
    if (is_sender && !check_timer_.isActive()) check_timer_.start(context_.options.sender_check_interval);
    emit ticket_issued(bundle);
    deliver(
        {.bundle = bundle, .key = key, .verifier = is_sender ? nullptr : crypto::shared_ticket_verifier()},
        Answer::settled);
}

void TicketKeeper::fail(const ApiError& error) {
    key_mismatches_ = 0;  // The changes are counted in a row, within one request.
    const QString device_id = context_.session.device_id();
    const bool is_unknown_device = names_unknown_device(error, device_id);
    if (is_unknown_device) {
        qCWarning(log_tickets, "the API doesn't know device %s", qUtf8Printable(device_id));
        emit device_refused();
    }
    waiting_sign_in_ = means_signed_out(error);

    const media::TicketResult result{.error = to_ticket_error(error),
                                     .error_text = error.code.isEmpty() ? "error" : error.code.toStdString()};
    if (waiting_sign_in_ || is_unknown_device || is_retryable(RetryKind::network_or_busy, error)) {
        const std::chrono::milliseconds delay = retry_delay_.next();
        qCInfo(log_tickets, "%s ticket: %s; retrying in %lld ms", name_.constData(),
               result.error_text.c_str(), qint64{delay.count()});
        refresh_within(delay);
        return deliver(result, Answer::retrying);
    }

    qCInfo(log_tickets, "%s ticket refused: %s", name_.constData(), result.error_text.c_str());
    ticket_.reset();
    // Also the renewal that listeners were waiting for when a fetch brought the refusal, and one that fell
    // due while the fetch waited for it.
    refresh_timer_.stop();
    refresh_pending_ = false;
    check_timer_.stop();
    deliver(result, Answer::settled);
    drop_if_idle();
}

void TicketKeeper::deliver(const media::TicketResult& result, Answer answer) {
    const bool was_refresh = std::exchange(in_flight_, std::nullopt) == Purpose::refresh;
    for (const auto& waiter : std::exchange(waiters_, {})) waiter(result);
    if (was_refresh && answer == Answer::settled) {
        for (const auto& listener : listeners_) listener->tell(result);
    }
    if (std::exchange(refresh_pending_, false)) request(Purpose::refresh);
}

TicketKeeper::KeyName TicketKeeper::key_name(const media::TicketBundle& bundle) {
    return {bundle.stream_id, bundle.stream_kind, bundle.broadcast_id};
}

// What starts a refresh

void TicketKeeper::refresh() {
    if (!drop_if_idle()) request(Purpose::refresh);
}

// Never postpones one that is already planned.
void TicketKeeper::refresh_within(std::chrono::milliseconds delay) {
    if (!refresh_timer_.isActive() || delay < refresh_timer_.remainingTimeAsDuration()) {
        start_timer(refresh_timer_, delay);
    }
}

void TicketKeeper::nudge() {
    nudge_timer_.start(context_.options.nudge_delay);
}

// A sender that missed the push event of its go-live would stay on the ready stream, so its Channel is read
// now and then.
void TicketKeeper::check_sender() {
    if (drop_if_idle() || !ticket_ || channel_id_.isEmpty() || in_flight_ || checking_) return;

    checking_ = true;
    while_alive(this, get_channel(context_.client, context_.organisation_id, channel_id_),
                [this, requests_before = requests_started_](const Result<Channel>& channel) {
                    checking_ = false;
                    if (!channel || !ticket_ || requests_started_ != requests_before) return;
                    if (channel_matches(*channel, stream_, *ticket_)) return;
                    qCInfo(
                        log_tickets,
                        "%s: the Channel is %s, not the ticket's stream (a push event was lost?); refreshing",
                        name_.constData(), qUtf8Printable(channel->state));
                    refresh();
                });
}

void TicketKeeper::follow(const QString& topic) {
    if (topic == topic_) return;
    if (!topic_.isEmpty()) context_.push.unsubscribe(topic_);
    topic_ = topic;
    if (!topic_.isEmpty()) context_.push.subscribe(topic_);
}

bool TicketKeeper::has_listeners() {
    std::erase_if(listeners_, [](const auto& listener) { return listener->has_ended(); });
    return !listeners_.empty();
}

bool TicketKeeper::drop_if_idle() {
    if (has_listeners() || !waiters_.empty() || in_flight_) return false;
    qCDebug(log_tickets, "%s: nothing listens; stopped refreshing", name_.constData());
    retire();
    emit abandoned();
    return true;
}

}  // namespace halvorune::desktop::api
