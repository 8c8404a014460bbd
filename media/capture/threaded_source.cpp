/*
 * Takes a source through open, start and stop, and executes the subclass's run() on one delivery
 * thread. open() and start() both stop that thread first, so the callback and whatever prepare()
 * sets up change only while no frames are being delivered. What other threads may read is atomic
 * or behind the mutex.
 */
#include "media/capture/threaded_source.h"

namespace halvorune::media::capture {
namespace {

// Comparing with `thread_`'s id would race: the first callback can come before `start` has assigned it.
thread_local const ThreadedSource* current_source = nullptr;

}  // namespace

bool ThreadedSource::called_from_callback() const {
    return current_source == this;
}

bool ThreadedSource::open(const SourceSpec& spec) {
    // stop() can't join from here, so going on would rebuild the source under its own running
    // thread.
    if (called_from_callback()) {
        set_error("open() can't be called from the frame callback");
        return false;
    }
    stop();
    opened_ = false;
    clear_trouble();
    set_error({});

    std::string error;
    try {
        // If prepare() throws, this assignment doesn't happen and the source stays closed.
        opened_ = prepare(spec, error);
    } catch (const std::exception& exception) {
        error = std::string("can't open: ") + exception.what();
    }
    if (!opened_) set_error(std::move(error));
    return opened_;
}

void ThreadedSource::start(FrameCallback on_frame) {
    if (called_from_callback()) {
        set_error("start() can't be called from the frame callback");
        return;
    }
    stop();
    if (!opened_) return;

    on_frame_ = std::move(on_frame);
    // The stop() above has left a stop request behind, even if nothing ran. It has to be undone
    // before the thread exists, or run() could end at once.
    before_run();
    thread_ = std::thread([this] {
        current_source = this;
        run();
    });
}

void ThreadedSource::stop() {
    request_stop();
    // A thread can't join itself. From the callback this only asks, and the next stop() from the
    // controlling thread joins.
    if (!called_from_callback() && thread_.joinable()) thread_.join();
}

Mode ThreadedSource::mode() const {
    const std::lock_guard lock(mutex_);
    return mode_;
}

std::optional<Trouble> ThreadedSource::trouble() const {
    const std::lock_guard lock(mutex_);
    return trouble_;
}

std::string ThreadedSource::error() const {
    const std::lock_guard lock(mutex_);
    return error_;
}

SourceCounters ThreadedSource::counters() const {
    // Separate reads: while frames arrive, the values can come from slightly different moments.
    return {.delivered = delivered_, .dropped = dropped_, .lost = lost_, .restarts = restarts_};
}

void ThreadedSource::set_mode(const Mode& mode) {
    const std::lock_guard lock(mutex_);
    mode_ = mode;
}

void ThreadedSource::set_trouble(Trouble trouble) {
    const std::lock_guard lock(mutex_);
    trouble_ = trouble;
}

void ThreadedSource::set_trouble(Trouble trouble, std::string error) {
    const std::lock_guard lock(mutex_);
    trouble_ = trouble;
    error_ = std::move(error);
}

void ThreadedSource::clear_trouble() {
    const std::lock_guard lock(mutex_);
    if (trouble_) error_.clear();
    trouble_.reset();
}

void ThreadedSource::set_error(std::string error) {
    const std::lock_guard lock(mutex_);
    error_ = std::move(error);
}

void ThreadedSource::deliver(VideoFrame frame) {
    // Counted first, so a callback that reads counters() finds its own frame included.
    ++delivered_;
    on_frame_(std::move(frame));
}

}  // namespace halvorune::media::capture
