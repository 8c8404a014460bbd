// A Media Foundation device behind the device source: each sample of its reader becomes a pooled NV12 frame
// with a capture time. Threads are as for `DeviceSession`.
#pragma once

#include "media/capture/device/device_source.h"
#include "media/capture/mf/nv12_converter.h"
#include "media/capture/mf/reader.h"

namespace halvorune::media::capture::mf {

class MfSession final : public device::DeviceSession {
public:
    MfSession(ReaderFactory factory, int pool_size)
        : factory_(std::move(factory)), pool_size_(pool_size), converter_(pool_size) {}

    bool open(const std::string& address, std::string& error) override;
    std::vector<Mode> modes() override { return reader_->modes(); }
    bool configure(const Mode& wanted, Mode& actual, std::string& error) override;
    bool start(std::int64_t since_ns, std::string& error) override;
    device::WaitResult wait(std::chrono::milliseconds timeout, device::FrameStamp& stamp) override;
    device::TakeResult take_frame(VideoFrame& frame) override;
    void close() override;

    std::string error_text() override { return reader_ ? reader_->error() : std::string(); }
    std::string_view formats() override { return "NV12, YUY2 or MJPG"; }

    void wake() override;
    bool wait_wake(std::chrono::milliseconds timeout) override;
    void clear_wake() override { wait_wake({}); }

private:
    bool prepare_path(const ReaderMode& layout, const Mode& actual, std::string& error);
    bool accept(const SampleView& sample, device::FrameStamp& stamp);
    bool follow_output_type();
    void follow_stride();

    ReaderFactory factory_;
    int pool_size_;
    const std::shared_ptr<Signal> signal_ = std::make_shared<Signal>();
    std::unique_ptr<Reader> reader_;
    bool started_ = false;

    ReaderMode layout_;
    std::shared_ptr<FramePool> nv12_pool_;  // Null while samples go through the converter.
    Nv12Converter converter_;

    std::optional<std::int64_t> stream_offset_;
    std::int64_t since_ns_ = 0;
    std::uint64_t lost_baseline_ = 0;  // As much of the reader's count as is accounted for.
    std::uint64_t pending_lost_ = 0;   // To be reported with the next frame.
    SampleView current_;
    std::int64_t current_time_ = 0;
};

std::unique_ptr<CaptureSource> make_mf_device_source(std::shared_ptr<device::DeviceRegistry> registry,
                                                     ReaderFactory factory, device::SourceOptions options,
                                                     int pool_size);

}  // namespace halvorune::media::capture::mf
