/*
 * Keeps frames coming from one device through a small state machine: closed, open, streaming.
 * `prepare` opens the device on the controlling thread; `run` then takes one step per turn on the
 * delivery thread, according to the state. Troubles that need a reopening close the session and
 * set the time of the next attempt, and the closed state looks the address up afresh. Both a stop
 * request and a change in the registry wake the session, so waits end early.
 */
#include "media/capture/device/device_source.h"

#include <algorithm>

#include "base/clock.h"
#include "media/capture/device/mode_choice.h"

namespace halvorune::media::capture::device {
namespace {

using namespace std::chrono_literals;
using std::chrono::milliseconds;

// Also how often a silent device is checked for a stall.
constexpr milliseconds frame_wait = 100ms;
constexpr milliseconds longest_pause = 1000ms;
constexpr const char* unplugged_text = "the capture device is unplugged";

}  // namespace

DeviceSource::DeviceSource(std::shared_ptr<DeviceRegistry> registry, std::unique_ptr<DeviceSession> session,
                           SourceOptions options)
    : registry_(std::move(registry)),
      session_(std::move(session)),
      options_(options),
      registry_subscription_(registry_->on_change([this] { session_->wake(); })) {}

bool DeviceSource::prepare(const SourceSpec& spec, std::string& error) {
    close_session();
    const DeviceFeed& feed = registry_->feed();
    const std::optional<UriParts> uri = split_uri(spec.uri);
    if (!uri || uri->scheme != feed.scheme() || uri->rest.empty()) {
        error = "not a URI of the form " + std::string(feed.scheme()) + ":<stable-id>: " + spec.uri;
        return false;
    }
    spec_ = spec;
    key_ = feed.key(uri->rest);
    // A mode chosen for an earlier spec must not outlive it.
    chosen_.reset();

    // The result can be ignored: if no listing came in time, the lookup finds nothing and reports
    // that.
    registry_->wait_listed(first_listing_wait);
    const std::optional<std::string> address = registry_->lookup(key_);
    if (!address) {
        error = "the capture device isn't connected: " + key_;
        return false;
    }
    try {
        if (open_on(*address, error)) return true;
    } catch (...) {
        close_session();
        throw;
    }
    close_session();
    return false;
}

// A failure may leave the session open.
bool DeviceSource::open_on(const std::string& address, std::string& error) {
    if (!session_->open(address, error)) return false;

    const std::vector<Mode> modes = session_->modes();
    // Reopening keeps the earlier mode if the device still offers it, so the picture size doesn't
    // jump; otherwise the spec decides again.
    const bool still_offered = chosen_ && std::ranges::find(modes, *chosen_) != modes.end();
    const std::optional<Mode> wanted = still_offered ? chosen_ : choose_mode(modes, spec_);
    if (!wanted) {
        error = "the capture device offers no mode in " + std::string(session_->formats());
        return false;
    }
    Mode actual;
    if (!session_->configure(*wanted, actual, error)) return false;

    state_ = SessionState::open;
    address_ = address;
    // The wanted mode is kept, not the actual one, because it is compared with the offered modes
    // at the next opening.
    chosen_ = wanted;
    set_mode(actual);
    return true;
}

void DeviceSource::close_session() {
    session_->close();
    state_ = SessionState::closed;
}

void DeviceSource::before_run() {
    stopping_ = false;
    // A wake left over from the last stop would cut the first wait short.
    session_->clear_wake();
    since_ns_ = steady_now_ns();
    // The clock's epoch lies in the past, so a closed session is reopened at once.
    next_attempt_ = {};
    retry_delay_ = options_.first_retry;
    // Starting the session again moves its starting line past what it captured meanwhile.
    if (state_ == SessionState::streaming) state_ = SessionState::open;
}

void DeviceSource::request_stop() {
    // Set before the wake, so that the woken thread finds it when it tests the loop condition.
    stopping_ = true;
    session_->wake();
}

void DeviceSource::run() {
    while (!stopping_) {
        try {
            switch (state_) {
                case SessionState::closed:
                    if (Steady::now() >= next_attempt_) {
                        try_reopening();
                    } else {
                        pause_until_next_attempt();
                    }
                    break;
                case SessionState::open: start_streaming(); break;
                case SessionState::streaming: wait_for_frame(); break;
            }
        } catch (const std::exception& exception) {
            // Closes the session whatever state the exception left it in, and the loop goes on
            // with a later attempt.
            fail_and_back_off(Trouble::failing, std::string("capture failed: ") + exception.what());
        } catch (...) {
            fail_and_back_off(Trouble::failing, "capture failed: an unknown exception");
        }
    }
}

void DeviceSource::try_reopening() {
    const std::optional<std::string> address = registry_->lookup(key_);
    std::string error;
    if (!address) {
        // A missing device gets the longest delay without raising `retry_delay_`: its return shows
        // up as a registry change, which ends the pause early.
        fail(Trouble::unplugged, unplugged_text, options_.longest_retry);
        registry_->request_refresh();
    } else if (!open_on(*address, error)) {
        fail_and_back_off(Trouble::failing, std::move(error));
    }
}

// A change of the devices cuts the wait short.
void DeviceSource::pause_until_next_attempt() {
    // Rounded up, since 0.4 ms cut to 0 would make the loop spin until the time is reached.
    const auto left = std::chrono::ceil<milliseconds>(next_attempt_ - Steady::now());
    if (session_->wait_wake(std::min(left, longest_pause))) next_attempt_ = {};
}

void DeviceSource::start_streaming() {
    std::string error;
    if (!session_->start(since_ns_, error)) return fail_and_back_off(Trouble::failing, std::move(error));
    state_ = SessionState::streaming;
    // The stall timeout counts from here, or the time spent closed would count as a stall.
    last_frame_ = Steady::now();
}

void DeviceSource::wait_for_frame() {
    FrameStamp stamp;
    switch (session_->wait(frame_wait, stamp)) {
        case WaitResult::frame: pass_on(stamp); break;
        case WaitResult::nothing: check_for_stall(); break;
        case WaitResult::woken:
            // A wake may mean a change to some other device, which leaves the stream alone. A new
            // address for this one counts as unplugged, and with no delay given the next turn
            // tries the new address.
            if (!still_listed()) fail(Trouble::unplugged, unplugged_text);
            break;
        case WaitResult::format_changed:
            // The old choice may no longer suit, so the mode is chosen anew from the spec, and
            // without delay.
            chosen_.reset();
            fail(Trouble::failing, "the capture device's format changed");
            break;
        case WaitResult::gone:
            // Backs off because the registry may still list the device for a while, and reopening
            // would fail at once.
            fail_and_back_off(Trouble::unplugged, unplugged_text);
            registry_->request_refresh();
            break;
        case WaitResult::failed: fail_and_back_off(Trouble::failing, session_->error_text()); break;
    }
}

// A stalled device stays open: a capture card without a signal resumes by itself.
void DeviceSource::check_for_stall() {
    // With the default of 1000 ms and waits of 100 ms, about ten empty waits in a row.
    if (Steady::now() - last_frame_ < options_.stall_timeout) return;
    if (still_listed()) {
        // The state stays `streaming`; the next frame clears the trouble in `pass_on`.
        set_trouble(Trouble::failing);
    } else {
        fail(Trouble::unplugged, unplugged_text);
    }
}

// Lost frames use sequence numbers up; dropped ones don't.
void DeviceSource::pass_on(const FrameStamp& stamp) {
    // Only a frame resets the delay, so a device that opens but fails before its first frame is
    // still retried ever more slowly.
    retry_delay_ = options_.first_retry;
    last_frame_ = Steady::now();
    clear_trouble();
    count_lost(stamp.lost);
    // With 10 due next and 2 lost, this frame gets 12. If it finds no buffer, 12 stays free for
    // the next one.
    next_sequence_ += stamp.lost;

    VideoFrame frame;
    const TakeResult taken = session_->take_frame(frame);
    if (taken == TakeResult::no_buffer) count_dropped();
    if (taken != TakeResult::filled) return;
    frame.sequence = next_sequence_++;
    deliver(std::move(frame));
}

void DeviceSource::fail(Trouble trouble, std::string error, milliseconds retry_in) {
    close_session();
    set_trouble(trouble, std::move(error));
    next_attempt_ = Steady::now() + retry_in;
}

void DeviceSource::fail_and_back_off(Trouble trouble, std::string error) {
    // Uses the present delay and then doubles it: by default 100, 200, 400, 800, 1600 and from
    // then on 2000 ms.
    fail(trouble, std::move(error), retry_delay_);
    retry_delay_ = std::min(2 * retry_delay_, options_.longest_retry);
}

}  // namespace halvorune::media::capture::device
