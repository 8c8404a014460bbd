#include "media/present/null_presenter.h"

#include <utility>

#include "base/clock.h"
#include "media/present/picture.h"

namespace halvorune::media {

NullPresenter::NullPresenter(std::chrono::microseconds frame_interval)
    : frame_interval_(frame_interval), thread_([this] { run(); }), thread_id_(thread_.get_id()) {}

NullPresenter::~NullPresenter() {
    stop();
}

void NullPresenter::attach(const NativeWindow& window, PixelSize size) {
    const std::scoped_lock lock(mutex_);
    window_ = window;
    size_ = size;
    wake_.notify_one();
}

void NullPresenter::resize(PixelSize size) {
    const std::scoped_lock lock(mutex_);
    size_ = size;
    wake_.notify_one();
}

void NullPresenter::detach() {
    const std::scoped_lock lock(mutex_);
    window_ = {};
    size_ = {};
    waiting_.reset();
}

void NullPresenter::stop() {
    {
        const std::scoped_lock lock(mutex_);
        stopping_ = true;
        waiting_.reset();
    }
    wake_.notify_one();
    if (thread_.joinable()) thread_.join();
}

void NullPresenter::present(std::shared_ptr<const Picture> picture) {
    const std::scoped_lock lock(mutex_);
    if (stopping_ || !has_window()) return;
    if (waiting_) ++superseded_;
    waiting_ = std::move(picture);
}

void NullPresenter::set_state(PresenterState state) {
    const std::scoped_lock lock(mutex_);
    if (state == PresenterState::blank) waiting_.reset();
}

void NullPresenter::set_callbacks(PresenterCallbacks callbacks) {
    const std::scoped_lock lock(mutex_);
    callbacks_ = std::move(callbacks);
}

PresenterStats NullPresenter::stats() const {
    const std::scoped_lock lock(mutex_);
    return {.presented = presented_, .superseded = superseded_};
}

PixelSize NullPresenter::last_size() const {
    const std::scoped_lock lock(mutex_);
    return last_size_;
}

NativeWindow NullPresenter::last_window() const {
    const std::scoped_lock lock(mutex_);
    return last_window_;
}

void NullPresenter::run() {
    std::unique_lock lock(mutex_);
    auto due = std::chrono::steady_clock::now();
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || has_window(); });
        if (stopping_) return;
        tick();
        // Missed intervals are not caught up.
        const auto now = std::chrono::steady_clock::now();
        due += frame_interval_;
        if (due <= now) due = now + frame_interval_;
        wake_.wait_until(lock, due, [this] { return stopping_; });
    }
}

void NullPresenter::tick() {
    last_window_ = window_;
    last_size_ = size_;
    ++presented_;
    const auto picture = std::exchange(waiting_, nullptr);
    if (picture && callbacks_.presented) {
        callbacks_.presented({picture->sequence, picture->capture_ns, steady_now_ns()});
    }
}

}  // namespace halvorune::media
