#include "desktop/connection/session/local_session.h"

#include "desktop/api/formats.h"
#include "desktop/api/operations.h"
#include "desktop/connection/http/http_api_client.h"
#include "desktop/connection/sign_in/hosted_domain.h"
#include "desktop/connection/sign_in/user_pool.h"
#include "desktop/core/log_categories.h"

namespace halvorune::desktop::api {
namespace {

using Ended = LocalSession::Ended;

ApiError overtaken_by_sign_out() {
    return {.code = "cancelled", .message = "Signed out"};
}

// Only the service's own refusal ends or forgets a sign-in. A success or a redirect that holds no tokens is
// as likely a captive portal's page or a proxy's as the service's answer, and is tried again as no answer is.
bool is_outage(const ApiError& error) {
    const bool stray_answer =
        error.status >= http_status::ok && error.status < http_status::first_client_error;
    return is_retryable(RetryKind::network_or_busy, error) || stray_answer;
}

// Why the service ended the sign-in, if that is what the error says.
std::optional<Ended> ending_in(const ApiError& error) {
    if (error.status != http_status::unauthorised || error.code != "session_ended") return std::nullopt;
    return error.reason == "signed_out" ? Ended::signed_out_elsewhere : Ended::unused_too_long;
}

const char* ended_text(Ended why) {
    switch (why) {
        case Ended::unused_too_long: return "unused too long";
        case Ended::signed_out_elsewhere: return "signed out by another session";
        case Ended::refresh_refused: return "its refresh token was refused";
    }
    return "";
}

}  // namespace

LocalSession::LocalSession(HttpApiClient& client, const LaunchConfig& config,
                           const Collaborators& collaborators, const SessionOptions& options)
    : client_(client),
      config_(config),
      pool_(collaborators.pool),
      domain_(collaborators.domain),
      options_(options),
      saved_(config, collaborators.keychain ? *collaborators.keychain : fallback_keychain_),
      device_(client, config),
      retry_delay_(options.first_retry_delay, options.max_retry_delay) {
    connect_single_shot(retry_timer_, this, &LocalSession::start);
    connect_single_shot(renewal_timer_, this, &LocalSession::renew_now);
    connect_single_shot(refresh_timer_, this, &LocalSession::read_record);
}

std::optional<Role> LocalSession::role_in(const QString& organisation_id) const {
    return member_ ? member_->role_in(organisation_id) : std::nullopt;
}

template <typename T, typename Continuation>
void LocalSession::while_current(QFuture<T> future, Continuation continuation) {
    while_alive(generation_.get(), std::move(future), std::move(continuation));
}

// Starting

void LocalSession::start() {
    if (config_.api_url.isEmpty() || is_signed_in() || is_busy()) return;
    if (const auto saved = domain_ ? saved_.read_saved() : std::nullopt) {
        restore(*saved);
    } else {
        auto_sign_in();
    }
}

void LocalSession::restore(const SavedSignIn::Saved& saved) {
    const QFuture<Outcome> restored = attempt_afresh([&] {
        last_email_ = saved.email;
        tokens_.refresh_token = saved.refresh_token;
        renew([this, user_id = saved.user_id](const Outcome& error) {
            if (error) return end_attempt(error);
            qCInfo(log_session, "restored the saved sign-in");
            finish_sign_in(std::bind_front(&LocalSession::end_attempt, this), user_id);
        });
    });
    while_alive(this, restored, std::bind_front(&LocalSession::on_restored, this));
}

void LocalSession::on_restored(const Outcome& error) {
    if (!error) return retry_delay_.reset();
    if (error == overtaken_by_sign_out()) return;

    if (is_outage(*error)) {
        qCInfo(log_session, "the API isn't answering (%s); trying again", qUtf8Printable(error->code));
        retry_timer_.start(retry_delay_.next());
    } else if (const std::optional<Ended> why = ending_in(*error)) {
        end_sign_in(*why);
    } else {
        qCInfo(log_session, "the saved sign-in was refused (%s)", qUtf8Printable(error->code));
        discard_sign_in();
        auto_sign_in();
    }
}

void LocalSession::auto_sign_in() {
    if (!is_local_stage(config_.stage) || !config_.sign_in || is_busy()) return;

    while_alive(
        this, sign_in(config_.sign_in->email, config_.sign_in->password), [this](const Outcome& error) {
            if (!error) return retry_delay_.reset();
            if (error == overtaken_by_sign_out()) return;

            if (is_outage(*error)) {
                qCInfo(log_session, "can't sign in yet (%s); trying again", qUtf8Printable(error->code));
                retry_timer_.start(retry_delay_.next());
            } else {
                qCWarning(log_session, "sign-in failed: %s %s", qUtf8Printable(error->code),
                          qUtf8Printable(error->message));
                emit sign_in_failed(*error);
            }
        });
}

// Signing in

QFuture<LocalSession::Outcome> LocalSession::sign_in(const QString& email, const QString& password) {
    return attempt_afresh([&] {
        while_current(pool_.sign_in(normalise_email(email), password), [this](const Result<Tokens>& tokens) {
            if (!tokens) return end_attempt(tokens.error());
            complete_sign_in(*tokens);
        });
    });
}

QFuture<LocalSession::Outcome> LocalSession::adopt(const Tokens& tokens) {
    return attempt_afresh([&] { complete_sign_in(tokens); });
}

QFuture<LocalSession::Outcome> LocalSession::attempt_afresh(const std::function<void()>& first_step) {
    if (is_busy()) return ready_future<Outcome>(ApiError{.code = "busy", .message = "Already signing in"});

    QFuture<Outcome> outcome = attempt_.emplace().future();
    if (forget()) first_step();
    return outcome;
}

void LocalSession::end_attempt(const Outcome& outcome) {
    if (const auto attempt = std::exchange(attempt_, std::nullopt)) attempt->resolve(outcome);
}

void LocalSession::complete_sign_in(const Tokens& tokens) {
    retry_timer_.stop();
    use_tokens(tokens);
    finish_sign_in([this](const Outcome& error) {
        if (error) {
            forget();
        } else {
            saved_.keep_refresh_token(tokens_.refresh_token);
            saved_.save_sign_in(*member_);
            schedule_renewal();
            qCInfo(log_session, "signed in as %s", qUtf8Printable(member_->user_id));
        }
        end_attempt(error);
    });
}

// Reads the member and registers the device. `done` isn't called when a sign-out has ended the attempt.
void LocalSession::finish_sign_in(const Completion& done, const QString& expected_user_id) {
    while_current(get_me(client_), [this, done, expected_user_id](const Result<Me>& me) {
        if (!me) return done(me.error());
        // A keychain that was locked when this member signed in still holds the token of the one before.
        if (!expected_user_id.isEmpty() && me->user_id != expected_user_id) {
            return done(ApiError{.code = "another_member"});
        }

        const auto on_registered = [this, done, member = *me](const Outcome& error) {
            if (error) return done(error);
            member_ = member;
            last_email_ = member.email;
            if (announce_change()) done(std::nullopt);
        };
        device_.ensure_registered(
            {.user_id = me->user_id, .guard = generation_.get(), .done = on_registered});
    });
}

void LocalSession::use_tokens(const Tokens& tokens) {
    tokens_ = tokens;
    client_.set_token(tokens_.id_token);
}

// Staying signed in

void LocalSession::renew(const Completion& done) {
    if (!domain_ || tokens_.refresh_token.isEmpty()) {
        return done(ApiError{
            .status = http_status::unauthorised, .code = "invalid_grant", .message = "No refresh token"});
    }
    renewing_ = true;
    renewal_timer_.stop();
    while_current(domain_->refresh(tokens_.refresh_token), [this, done](Result<Tokens> renewed) {
        renewing_ = false;
        if (!renewed) return done(renewed.error());

        if (renewed->refresh_token.isEmpty()) renewed->refresh_token = tokens_.refresh_token;
        use_tokens(*renewed);
        saved_.keep_refresh_token(tokens_.refresh_token);
        schedule_renewal();
        done(std::nullopt);
    });
}

void LocalSession::renew_now() {
    if (!is_signed_in() || renewing_ || is_busy()) return;

    renew([this](const Outcome& error) {
        if (!error) {
            retry_delay_.reset();
            emit token_renewed();
        } else if (is_outage(*error)) {
            qCInfo(log_session, "can't renew the sign-in yet (%s); trying again",
                   qUtf8Printable(error->code));
            renewal_timer_.start(retry_delay_.next());
        } else {
            end_sign_in(ending_in(*error).value_or(Ended::refresh_refused));
        }
    });
}

void LocalSession::schedule_renewal() {
    if (!domain_ || tokens_.refresh_token.isEmpty() || !tokens_.expires_at.isValid()) return;
    const std::chrono::milliseconds left(QDateTime::currentDateTimeUtc().msecsTo(tokens_.expires_at));
    start_timer(renewal_timer_, std::max(left - options_.renewal_lead, options_.min_renewal_delay));
}

void LocalSession::refresh() {
    ask_for_record(false);
}

void LocalSession::refresh_paced() {
    ask_for_record(true);
}

void LocalSession::ask_for_record(bool paced) {
    if (!is_signed_in()) return;
    if (refreshing_) {
        refresh_wanted_ = true;
        return;
    }
    if (refresh_timer_.isActive()) {
        if (paced) return;
        refresh_timer_.stop();
    }
    using std::chrono::milliseconds;
    const milliseconds since =
        last_refresh_.isValid() ? milliseconds(last_refresh_.elapsed()) : milliseconds::max();
    if (paced && since < options_.min_refresh_interval) {
        return start_timer(refresh_timer_, options_.min_refresh_interval - since);
    }
    read_record();
}

void LocalSession::read_record() {
    if (!is_signed_in()) return;
    refreshing_ = true;
    refresh_wanted_ = false;
    last_refresh_.start();
    while_current(get_me(client_), [this](const Result<Me>& me) {
        refreshing_ = false;
        if (!me) {
            if (me.error().status == http_status::unauthorised) return on_token_refused(me.error());
        } else if (std::exchange(member_, *me) != *me && !announce_change()) {
            return;
        }
        // Whatever was asked meanwhile may postdate what this read saw.
        if (std::exchange(refresh_wanted_, false)) refresh_paced();
    });
}

void LocalSession::reregister_device() {
    if (!is_signed_in() || reregistering_) return;

    reregistering_ = true;
    const auto on_registered = [this](const Outcome& error) {
        reregistering_ = false;
        if (!error) emit changed();
    };
    device_.register_again({.user_id = user_id(), .guard = generation_.get(), .done = on_registered});
}

void LocalSession::on_token_refused(const ApiError& error) {
    if (is_busy()) return;

    if (const std::optional<Ended> why = ending_in(error)) {
        end_sign_in(*why);
    } else if (domain_ && !tokens_.refresh_token.isEmpty()) {
        qCInfo(log_session, "the token was refused: renewing it");
        renew_now();
    } else {
        qCInfo(log_session, "the token was refused");
        discard_sign_in();
        auto_sign_in();
    }
}

// Ending

void LocalSession::sign_out() {
    retry_timer_.stop();
    if (!tokens_.id_token.isEmpty()) api::sign_out(client_);

    const auto overtaken = std::exchange(attempt_, std::nullopt);
    discard_sign_in();
    if (overtaken) overtaken->resolve(overtaken_by_sign_out());
}

void LocalSession::end_sign_in(Ended why) {
    qCInfo(log_session, "the sign-in ended: %s", ended_text(why));
    discard_sign_in();
    emit ended(why);
    auto_sign_in();
}

void LocalSession::discard_sign_in() {
    saved_.erase();
    forget();
}

// Drops what is held in memory, and every answer still on its way. Gives what `announce_change` gives.
bool LocalSession::forget() {
    const bool was_signed_in = is_signed_in();
    generation_ = std::make_unique<QObject>();
    use_tokens({});
    member_.reset();
    renewal_timer_.stop();
    renewing_ = false;
    reregistering_ = false;
    refreshing_ = refresh_wanted_ = false;
    refresh_timer_.stop();
    return !was_signed_in || announce_change();
}

// False when a listener signed out meanwhile, so that the caller's sign-in is no longer the current one.
bool LocalSession::announce_change() {
    const QPointer<QObject> generation(generation_.get());
    emit changed();
    return !generation.isNull();
}

void refresh_local_session(Session* session) {
    if (auto* local = qobject_cast<LocalSession*>(session)) local->refresh();
}

}  // namespace halvorune::desktop::api
