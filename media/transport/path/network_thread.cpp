#include "media/transport/path/network_thread.h"

#include <string>

#include "base/clock.h"

namespace halvorune::media {
namespace {

constexpr std::int64_t max_sleep_ns = to_ns(std::chrono::seconds(1));

bool is_power_of_ten(std::uint64_t count) {
    while (count % 10 == 0) count /= 10;
    return count == 1;
}

}  // namespace

NetworkThread::~NetworkThread() {
    stop_ = true;
    wake();
    if (thread_.joinable()) thread_.join();
}

void NetworkThread::start(std::function<void()> turn) {
    thread_ = std::thread([this, turn = std::move(turn)] {
        id_ = std::this_thread::get_id();
        while (!stop_) {
            try {
                turn();
            } catch (const std::exception& exception) {
                on_failed_turn(exception.what());
            } catch (...) {
                on_failed_turn("an exception of no known type");
            }
        }
    });
}

void NetworkThread::on_failed_turn(const char* what) {
    if (!is_power_of_ten(++failed_turns_)) return;
    log_(failed_turns_ == 1 ? std::string("a turn failed: ") + what
                            : std::to_string(failed_turns_) + " turns have failed; the last: " + what);
}

void NetworkThread::wake() const {
    media::wake(waker_);
}

bool NetworkThread::wait(std::int64_t deadline_ns, const UdpSocket* first, const UdpSocket* second) {
    const std::int64_t now = steady_now_ns();
    const std::array sockets = {&waker_, first, second};
    bool woken = false;
    wait_readable(sockets, std::clamp(deadline_ns, now, now + max_sleep_ns) - now, {&woken, 1});
    if (woken) drain(waker_);
    return !stop_;
}

}  // namespace halvorune::media
