/*
 * Works the stream screen's controls through a chain of states, from starting a session to posting
 * a Note. step() runs the current state's handler and repeats while the state changes; the timer,
 * the signals of the Channel list and the account, and successful answers call it again. The
 * states going_live and posting_note hold everything still while their request is out, and a
 * running timer does so for a delay. Answers go through on_answer(), which moves on, retries or
 * gives up. Nothing leaves the state done.
 */
#include "desktop/screens/stream/autopilot.h"

#include "desktop/api/passing_failure.h"
#include "desktop/api/session.h"
#include "desktop/core/log_categories.h"
#include "desktop/screens/stream/setup/setup_view.h"
#include "desktop/screens/stream/status/go_live_form.h"

namespace halvorune::desktop::stream {
namespace {

std::chrono::milliseconds whole_milliseconds(double seconds) {
    constexpr double longest_timer_ms = std::numeric_limits<int>::max();
    return std::chrono::milliseconds(static_cast<int>(std::clamp(seconds * 1000, 0.0, longest_timer_ms)));
}

}  // namespace

Autopilot::Autopilot(LaunchConfig::AutopilotStream settings, const Controls& controls, const Timing& timing)
    : settings_(std::move(settings)),
      controls_(controls),
      backoff_(timing.retry_first, timing.retry_longest) {
    connect_single_shot(timer_, this, &Autopilot::step);
    connect(&controls.channels, &ChannelList::changed, this, &Autopilot::step);
    connect(&controls.account, &api::Session::changed, this, &Autopilot::step);
    connect(&controls.uplink, &Uplink::ended, this, [this] {
        state_ = State::done;
        timer_.stop();
    });
}

void Autopilot::step() {
    // A signal that comes during a wait must not cut it short.
    while (!timer_.isActive()) {
        const State before = state_;
        switch (state_) {
            case State::start_session: start_session(); break;
            case State::wait_ready: wait_ready(); break;
            case State::go_live: go_live(); break;
            case State::note: post_note(); break;
            case State::going_live:
            case State::posting_note:
            case State::done: break;
        }
        // An unchanged state means that the handler waits for something outside. With a session
        // that is already live, one call passes from start_session through wait_ready to note.
        if (state_ == before) return;
    }
}

void Autopilot::start_session() {
    const Uplink& uplink = controls_.uplink;
    const ChannelList& channels = controls_.channels;
    // A session that is already there is taken over instead of starting another.
    if (uplink.session()) {
        state_ = State::wait_ready;
        return;
    }
    // Each of these may still change, so the state stays and a later step() looks again. The user
    // id has to be known before in_use_text() is asked: without it the member's own session looks
    // like another's, and the autopilot would give up.
    if (uplink.busy() || !uplink.sender().is_available() || !channels.loaded() ||
        channels.signed_in_user_id().isEmpty() || controls_.account.device_id().isEmpty())
        return;

    const QByteArray name = settings_.channel.toUtf8();
    const Channel* channel = channels.find_named(settings_.channel);
    if (!channel) {
        qCWarning(log_stream, "autopilot: no Channel named %s", name.constData());
        state_ = State::done;
        return;
    }
    // Has to come before in_use_text(), which gives the same empty text for a lookup that is still
    // out as for a free Channel.
    if (channels.is_looking_up(*channel)) return;
    if (const QString in_use = channels.in_use_text(*channel); !in_use.isEmpty()) {
        qCWarning(log_stream, "autopilot: %s: %s", name.constData(), qUtf8Printable(in_use));
        state_ = State::done;
        return;
    }

    controls_.setup.choose(channel->id, settings_.source);
    if (!controls_.setup.has_video()) return;
    qCInfo(log_stream, "autopilot: starting on %s", name.constData());
    // A start has no state of its own while it is out; the check of uplink.busy() above is what
    // holds back a second one.
    controls_.setup.start(
        [this](const auto& error) { on_answer(error, State::start_session, State::wait_ready); });
}

// The end of a session is the end of the autopilot, but until it hears of it, every later state waits.
void Autopilot::wait_ready() {
    if (!controls_.uplink.session()) return;
    if (controls_.uplink.session()->is_live()) {
        state_ = State::note;
    } else if (is_sender_ready()) {
        // Even a wait of 0 goes through the timer, so go_live() runs in a later call and not in
        // this loop.
        const auto wait = whole_milliseconds(settings_.go_live_after_ready_s.value_or(0));
        qCInfo(log_stream, "autopilot: Ready; going live in %lld ms", static_cast<long long>(wait.count()));
        state_ = State::go_live;
        timer_.start(wait);
    }
}

void Autopilot::go_live() {
    GoLiveForm* form = controls_.go_live_form;
    if (!controls_.uplink.session() || !form) return;
    // Things may have changed during the delay. wait_ready() then goes on to the Note if the
    // session is live, or waits for the sender and begins the whole delay anew.
    if (controls_.uplink.session()->is_live() || !is_sender_ready()) {
        state_ = State::wait_ready;
    } else if (!controls_.uplink.busy()) {
        if (!settings_.go_live_title.isEmpty()) form->set_title(settings_.go_live_title);
        // Set before the call, so that an answer given at once isn't overwritten and a signal
        // raised meanwhile can't send a second request.
        state_ = State::going_live;
        form->go_live_now([this](const auto& error) { on_answer(error, State::go_live, State::note); });
    }
}

void Autopilot::post_note() {
    if (!controls_.uplink.session()) return;
    const QString channel_id = controls_.uplink.session()->channel_id;
    const Channel* channel = controls_.channels.find(channel_id);
    // A Note that already reads so isn't posted again; a Channel that the list doesn't hold gets
    // the post regardless.
    if (settings_.note.isEmpty() || (channel && channel->note == settings_.note)) {
        state_ = State::done;
        return;
    }
    state_ = State::posting_note;
    api::while_alive(this, controls_.api.set_channel_note(channel_id, settings_.note),
                     [this](const Answer<Channel>& answer) {
                         if (answer) {
                             qCInfo(log_stream, "autopilot: Note posted");
                             controls_.channels.reload();
                         }
                         on_answer(answer ? std::nullopt : std::optional(answer.error()), State::note,
                                   State::done);
                     });
}

bool Autopilot::is_sender_ready() const {
    return controls_.uplink.sender().status().state == media::SenderState::ready;
}

void Autopilot::on_answer(const std::optional<api::ApiError>& error, State again, State next) {
    if (state_ == State::done) return;  // The session ended while the request was out.
    if (!error) {
        backoff_.reset();
        state_ = next;
        step();
    } else if (api::is_passing_failure(*error)) {
        const auto delay = backoff_.next();
        qCInfo(log_stream, "autopilot: %s; trying again in %lld ms", qUtf8Printable(error->code),
               static_cast<long long>(delay.count()));
        // Must be a state whose handler sends the request: going_live and posting_note do nothing
        // in step(), so the retry would never go out from them.
        state_ = again;
        timer_.start(delay);
    } else {
        qCWarning(log_stream, "autopilot: gave up: %s %s", qUtf8Printable(error->code),
                  qUtf8Printable(error->message));
        state_ = State::done;
    }
}

}  // namespace halvorune::desktop::stream
