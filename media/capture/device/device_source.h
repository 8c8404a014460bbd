// The capture source for a device of the registry. It rides out stalls, unplugging, format changes and
// errors by reopening the device with a growing delay. Threads are as for `CaptureSource`.
#pragma once

#include "media/capture/device/device_registry.h"
#include "media/capture/device/device_session.h"
#include "media/capture/threaded_source.h"

namespace halvorune::media::capture::device {

struct SourceOptions {
    std::chrono::milliseconds stall_timeout{1000};
    std::chrono::milliseconds first_retry{100};
    std::chrono::milliseconds longest_retry{2000};
};

class DeviceSource final : public ThreadedSource {
public:
    DeviceSource(std::shared_ptr<DeviceRegistry> registry, std::unique_ptr<DeviceSession> session,
                 SourceOptions options);
    ~DeviceSource() override { stop(); }

private:
    using Steady = std::chrono::steady_clock;
    enum class SessionState : std::uint8_t { closed, open, streaming };

    bool prepare(const SourceSpec& spec, std::string& error) override;
    void before_run() override;
    void run() override;
    void request_stop() override;

    bool open_on(const std::string& address, std::string& error);
    void close_session();
    bool still_listed() const { return registry_->lookup(key_) == address_; }

    void try_reopening();
    void pause_until_next_attempt();
    void start_streaming();
    void wait_for_frame();
    void check_for_stall();
    void pass_on(const FrameStamp& stamp);

    void fail(Trouble trouble, std::string error, std::chrono::milliseconds retry_in = {});
    void fail_and_back_off(Trouble trouble, std::string error);

    std::shared_ptr<DeviceRegistry> registry_;
    std::unique_ptr<DeviceSession> session_;
    SourceOptions options_;
    Subscription registry_subscription_;  // Ends before the session that it wakes.
    std::atomic<bool> stopping_ = false;

    // The delivery thread's while it runs, else the controlling thread's.
    SourceSpec spec_;
    std::string key_;
    std::string address_;
    std::optional<Mode> chosen_;  // Kept over a reopening, unless the format has changed.
    SessionState state_ = SessionState::closed;
    std::uint64_t next_sequence_ = 0;
    std::int64_t since_ns_ = 0;
    Steady::time_point last_frame_;
    Steady::time_point next_attempt_;
    std::chrono::milliseconds retry_delay_{};
};

}  // namespace halvorune::media::capture::device
