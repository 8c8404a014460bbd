// A loopback HTTP proxy on a thread of its own that answers every CONNECT as a hostile one would: with a
// head that never ends, written as fast as the connection takes it; a byte at a time, slowly; half a head
// and a close; a demand for credentials whatever it is given; or a tunnel opened and then garbage.
#pragma once

#include <QByteArray>
#include <QThread>
#include <QUrl>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace halvorune::test {

class HostileProxy {
public:
    enum class Answer : std::uint8_t { endless_head, dribble, close_mid_head, always_407, open_then_garbage };

    explicit HostileProxy(Answer answer);
    ~HostileProxy();

    HostileProxy(const HostileProxy&) = delete;
    HostileProxy& operator=(const HostileProxy&) = delete;

    // "http://127.0.0.1:PORT", with `user_info` ("user:password") when not empty.
    QUrl url(const QString& user_info = {}) const;
    qint64 bytes_sent() const { return sent_; }
    int connections() const { return connections_; }
    // The heads of the requests, as they came.
    std::vector<QByteArray> requests() const;

private:
    class Thread;

    std::atomic<quint16> port_ = 0;
    std::atomic<qint64> sent_ = 0;
    std::atomic<int> connections_ = 0;
    mutable std::mutex mutex_;
    std::vector<QByteArray> requests_;
    std::unique_ptr<QThread> thread_;
};

}  // namespace halvorune::test
