#include "media/transport/path/network_thread.h"

#include "base/clock.h"

namespace halvorune::media {
namespace {

constexpr std::int64_t max_sleep_ns = to_ns(std::chrono::seconds(1));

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
            } catch (const std::exception&) {
                // Costs the rest of one turn, which to the stream is no worse than lost datagrams.
                continue;
            }
        }
    });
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
