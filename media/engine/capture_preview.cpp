/*
 * Plays a capture source on a presenter, with opening, closing and ticking done by one worker.
 * Each open or close takes a new request number on the caller's thread, then posts the work. The
 * source's callbacks carry the number of their request, and the height, rate and error that they
 * report are kept only while it is the newest. The mutex guards that number together with this
 * state.
 */
#include "media/engine/capture_preview.h"

#include <atomic>
#include <mutex>

#include "base/clock.h"
#include "media/engine/frame_rate.h"
#include "media/engine/source_keeper.h"
#include "media/present/picture.h"
#include "media/present/presenter_lease.h"

namespace halvorune::media {
namespace {

constexpr std::chrono::milliseconds tick_period{50};

class CapturePreviewImpl final : public CapturePreview {
public:
    CapturePreviewImpl(Presenter& presenter, SourceFactory make_source, LogFunction log,
                       std::chrono::milliseconds source_timeout)
        : presenter_(presenter),
          make_source_(std::move(make_source)),
          log_(or_standard_error(std::move(log), "preview")),
          source_timeout_(source_timeout) {}

    ~CapturePreviewImpl() override { close(nullptr); }

    bool open(const std::string& uri) override {
        // The number is taken here, before the job is queued. If a second open follows before the
        // first job runs, the first only closes the old source and the second opens its own.
        worker_.post([this, uri, request = next_request()] {
            close_source();
            if (is_newest(request)) open_source(uri, request);
        });
        return true;
    }

    void close(std::function<void()> done) override {
        // Taking a number also cancels an open that is still queued.
        next_request();
        worker_.post([this, done = std::move(done)] {
            close_source();
            if (done) done();
        });
    }

    std::uint64_t frames_received() const override { return frames_received_; }
    std::uint32_t height() const override { return height_; }

    double frames_per_second() const override {
        const std::scoped_lock lock(mutex_);
        return rate_.per_second(steady_now_ns());
    }

    std::string last_error() const override {
        const std::scoped_lock lock(mutex_);
        return error_;
    }

private:
    // What was known of the earlier source is forgotten at once, and that source is not heard again.
    std::uint64_t next_request() {
        // Clearing and counting share one lock, so a late report from the old source either lands
        // before the clearing or finds its number outdated.
        const std::scoped_lock lock(mutex_);
        height_ = 0;
        error_.clear();
        rate_.reset();
        return ++newest_request_;
    }

    bool is_newest(std::uint64_t request) const {
        const std::scoped_lock lock(mutex_);
        return request == newest_request_;
    }

    void open_source(const std::string& uri, std::uint64_t request) {
        // The screen comes first because the source's frames are shown on it.
        screen_.emplace(presenter_);
        source_.emplace(
            worker_, SourceKeeper::Options{
                         .spec = {.uri = uri},
                         .make_source = make_source_,
                         .timeout = source_timeout_,
                         .log = log_,
                         .on_open = [this, request](const Mode& mode) { set_height(request, mode.height); },
                         .on_frame = [this, request](VideoFrame frame) { show(request, std::move(frame)); },
                     });
        worker_.start_ticking(tick_period, [this, request] { tick(request); });
    }

    void close_source() {
        // Ticks use the source, and the source's frames use the screen, so they are taken down in
        // that order.
        worker_.stop_ticking();
        source_.reset();
        screen_.reset();
    }

    void tick(std::uint64_t request) {
        source_->tick();
        if (!source_->is_open()) set_height(request, 0);
        // Locked only now, because set_height takes the same mutex, which is not recursive.
        const std::scoped_lock lock(mutex_);
        if (request == newest_request_) error_ = source_->error();
    }

    void show(std::uint64_t request, VideoFrame frame) {
        set_height(request, frame.height);  // A device that comes back may have another mode.
        {
            // The lock ends before present, so callers that ask for the rate do not wait for the
            // screen.
            const std::scoped_lock lock(mutex_);
            if (request == newest_request_) rate_.add(frame.capture_ns);
        }
        screen_->present(picture_of(std::move(frame)));
        ++frames_received_;
    }

    void set_height(std::uint64_t request, std::int32_t height) {
        const std::scoped_lock lock(mutex_);
        // The check and the write happen under one lock; height_ is atomic so that height() can
        // read it without one.
        if (request == newest_request_) height_ = static_cast<std::uint32_t>(height);
    }

    Presenter& presenter_;
    const SourceFactory make_source_;
    const LogFunction log_;
    const std::chrono::milliseconds source_timeout_;

    std::atomic<std::uint64_t> frames_received_ = 0;
    std::atomic<std::uint32_t> height_ = 0;
    mutable std::mutex mutex_;
    std::uint64_t newest_request_ = 0;
    FrameRate rate_;
    std::string error_;

    std::optional<PresenterLease> screen_;
    std::optional<SourceKeeper> source_;
    // Declared last and so destroyed first, while the members that its jobs use still exist.
    Worker worker_;
};

}  // namespace

std::unique_ptr<CapturePreview> make_capture_preview(Presenter& presenter, SourceFactory make_source,
                                                     LogFunction log,
                                                     std::chrono::milliseconds source_timeout) {
    return std::make_unique<CapturePreviewImpl>(presenter, std::move(make_source), std::move(log),
                                                source_timeout);
}

}  // namespace halvorune::media
