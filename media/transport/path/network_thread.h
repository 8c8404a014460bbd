// The thread of a transport: it runs turns, each of which sleeps until a socket or a deadline needs it.
#pragma once

#include <atomic>
#include <functional>
#include <thread>

#include "base/log_function.h"
#include "media/transport/path/udp_socket.h"

namespace halvorune::media {

// Declare it as the last member, so that it has stopped before the state that its turns use is destroyed.
class NetworkThread {
public:
    explicit NetworkThread(LogFunction log) : log_(std::move(log)) {}
    ~NetworkThread();

    // Throws std::system_error when no thread can be had. A turn that throws costs the rest of that turn,
    // which to the stream is no worse than lost datagrams; the first failure is logged, and then the count at
    // every power of ten.
    void start(std::function<void()> turn);

    // Any thread.
    void wake() const;
    bool is_current() const { return id_ == std::this_thread::get_id(); }

    // For a turn. Sleeps a second at most, so that it also gets by without a waker. False means stop.
    bool wait(std::int64_t deadline_ns, const UdpSocket* first, const UdpSocket* second = nullptr);

private:
    void on_failed_turn(const char* what);

    const LogFunction log_;
    std::uint64_t failed_turns_ = 0;  // Of the thread.
    const UdpSocket waker_ = make_waker();
    std::atomic<bool> stop_ = false;
    std::atomic<std::thread::id> id_;
    std::thread thread_;
};

}  // namespace halvorune::media
