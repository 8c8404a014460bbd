#include "platform/linux/cameras/camera_stream.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <utility>

#include "platform/linux/cameras/camera_sample.h"
#include "platform/linux/cameras/jpeg_decoder.h"

namespace halvorune::platform {
namespace {

using Steady = std::chrono::steady_clock;

LONGLONG in_ticks(Steady::duration time) {
    return time / std::chrono::nanoseconds(100);
}

}  // namespace

class CameraStream::Worker {
public:
    Worker(ComPtr<CameraSource> source, const CameraMode& mode, ComPtr<IMFSourceReaderCallback> callback,
           std::shared_ptr<Decoding> decoding)
        : source_(std::move(source)),
          callback_(std::move(callback)),
          mode_(mode),
          interval_(std::chrono::nanoseconds(std::chrono::seconds(mode.fps_den)) / mode.fps_num),
          bars_(mode),
          decoding_(std::move(decoding)) {
        if (decoding_) decoder_.emplace(decoding_->output, mode.width, mode.height);
    }

    void request() {
        const std::lock_guard lock(mutex_);
        if (finished_) return;
        platform_holds().hold();
        ++requests_;
        changed_.notify_one();
    }

    void stop() {
        const std::lock_guard lock(mutex_);
        stopped_ = true;
        changed_.notify_one();
    }

    // Like a sensor it does not wait: frames whose time has passed are gone.
    void run() {
        deliver();
        const std::lock_guard lock(mutex_);
        finished_ = true;
        platform_holds().release(std::exchange(requests_, 0));
    }

private:
    void deliver() {
        const Steady::time_point start = Steady::now();
        for (std::int64_t next = 0; take_request();) {
            const std::int64_t frame = std::max(next, (Steady::now() - start) / interval_);
            const Steady::duration time = frame * interval_;
            CameraPicture picture = bars_.draw(static_cast<std::uint64_t>(frame));
            if (decoder_) picture = decoder_->decode(picture.bytes);
            const ComPtr<IMFSample> sample = make_camera_sample(
                std::move(picture), decoding_ ? decoding_->output : mode_.subtype, in_ticks(time));
            sample->SetUINT64(MFSampleExtension_DeviceTimestamp, in_ticks((start + time).time_since_epoch()));
            if (frame > next) sample->SetUINT32(MFSampleExtension_Discontinuity, true);

            if (!sleep_until(start + time)) return;
            answer(*sample, in_ticks(time));
            next = frame + 1;
            const std::lock_guard lock(mutex_);
            --requests_;
            platform_holds().release();
        }
    }

    // Both give false once stopped.
    bool take_request() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return stopped_ || requests_ > 0; });
        return !stopped_;
    }

    bool sleep_until(Steady::time_point due) {
        std::unique_lock lock(mutex_);
        return !changed_.wait_until(lock, due, [this] { return stopped_; });
    }

    // The file is read for every frame: removing it unplugs the camera, and taking its mode out of it is a
    // change of format.
    void answer(IMFSample& sample, LONGLONG time) {
        const std::optional<VirtualCamera> camera = read_camera(source_->camera().file);
        if (!source_->usable()) {
            callback_->OnReadSample(MF_E_SHUTDOWN, 0, MF_SOURCE_READERF_ERROR, 0, nullptr);
        } else if (!camera) {
            callback_->OnReadSample(MF_E_VIDEO_RECORDING_DEVICE_INVALIDATED, 0, MF_SOURCE_READERF_ERROR, 0,
                                    nullptr);
        } else if (std::ranges::find(camera->modes, mode_) == camera->modes.end()) {
            callback_->OnReadSample(S_OK, 0, MF_SOURCE_READERF_NATIVEMEDIATYPECHANGED, time, nullptr);
        } else {
            callback_->OnReadSample(S_OK, 0, type_change(), time, &sample);
        }
    }

    // The decoder settles on its own height once it has the first picture.
    DWORD type_change() {
        if (!decoding_ || decoding_->grown || decoded_rows(decoding_->output, mode_.height) == mode_.height) {
            return 0;
        }
        decoding_->grown = true;
        return MF_SOURCE_READERF_CURRENTMEDIATYPECHANGED;
    }

    const ComPtr<CameraSource> source_;
    const ComPtr<IMFSourceReaderCallback> callback_;
    const CameraMode mode_;
    const Steady::duration interval_;
    ColourBars bars_;
    const std::shared_ptr<Decoding> decoding_;
    std::optional<JpegDecoder> decoder_;

    std::mutex mutex_;
    std::condition_variable changed_;
    int requests_ = 0;  // Not answered yet, each holding the platform.
    bool stopped_ = false;
    bool finished_ = false;  // Requests are no longer answered.
};

CameraStream::CameraStream(ComPtr<CameraSource> source, const CameraMode& mode,
                           ComPtr<IMFSourceReaderCallback> callback, std::shared_ptr<Decoding> decoding)
    : worker_(std::make_shared<Worker>(std::move(source), mode, std::move(callback), std::move(decoding))),
      thread_(&Worker::run, worker_) {}

CameraStream::~CameraStream() {
    worker_->stop();
    if (thread_.get_id() == std::this_thread::get_id()) {
        thread_.detach();
    } else {
        thread_.join();
    }
}

void CameraStream::request() {
    worker_->request();
}

}  // namespace halvorune::platform
