#include "media/engine/source_keeper.h"

#include <mutex>

#include "base/background_thread.h"

namespace halvorune::media {
namespace {

using namespace std::chrono_literals;

constexpr auto retry_delay = 1s;
constexpr auto patience_with_failure = 2s;  // A device source first tries to recover by itself.

auto now() {
    return std::chrono::steady_clock::now();
}

}  // namespace

// Stands between a source, which may outlive the keeper, and the keeper's owner.
struct SourceKeeper::Gate {
    std::mutex mutex;
    CaptureSource::FrameCallback on_frame;
};

SourceKeeper::SourceKeeper(const Worker& worker, Options options)
    : options_(std::move(options)), scope_(worker) {
    begin_opening();
}

SourceKeeper::~SourceKeeper() {
    close();
}

void SourceKeeper::tick() {
    if (opening_.valid()) {
        check_opening();
    } else if (source_) {
        check_source();
    } else if (now() >= deadline_) {
        begin_opening();
    }
}

SourceKeeper::Opened SourceKeeper::open(const SourceFactory& make_source, const SourceSpec& spec) {
    try {
        auto source = make_source(spec);
        if (!source) return {.error = "no source for " + spec.uri};
        if (!source->open(spec)) return {.error = source->error()};
        return {.source = std::move(source)};
    } catch (const std::exception& error) {
        return {.error = error.what()};
    }
}

void SourceKeeper::begin_opening() {
    std::promise<Opened> outcome;
    opening_ = outcome.get_future();
    deadline_ = now() + options_.timeout;
    run_in_background([this, outcome = std::move(outcome), make_source = options_.make_source,
                       spec = options_.spec, poster = scope_.poster()]() mutable {
        outcome.set_value(open(make_source, spec));
        poster.post([this] { tick(); });
    });
}

// An attempt that has timed out is reported but still awaited: a second one would only queue up behind it.
void SourceKeeper::check_opening() {
    if (opening_.wait_for(0s) != std::future_status::ready) {
        if (now() < deadline_) return;
        return set_error("the source didn't open within " + std::to_string(options_.timeout.count()) + " ms");
    }
    Opened opened = opening_.get();
    set_error(std::move(opened.error));
    source_ = std::move(opened.source);
    deadline_ = now() + (source_ ? patience_with_failure : retry_delay);
    if (!source_) return;

    options_.log("opened " + options_.spec.uri + " as " + format_mode(source_->mode()));
    options_.on_open(source_->mode());
    gate_ = std::make_shared<Gate>();
    gate_->on_frame = options_.on_frame;
    source_->start([gate = gate_](VideoFrame frame) {
        const std::scoped_lock lock(gate->mutex);
        if (gate->on_frame) gate->on_frame(std::move(frame));
    });
}

// An unplugged device comes back by itself, and so may one that has merely stalled (it gives no error).
void SourceKeeper::check_source() {
    const auto trouble = source_->trouble();
    set_error(trouble ? source_->error() : std::string());
    if (trouble != Trouble::failing || error_.empty()) {
        deadline_ = now() + patience_with_failure;
    } else if (now() >= deadline_) {
        close();
        begin_opening();
    }
}

void SourceKeeper::close() {
    if (gate_) {
        const std::scoped_lock lock(gate_->mutex);
        gate_->on_frame = nullptr;
    }
    if (!source_ && !opening_.valid()) return;

    std::promise<void> closed;
    const auto is_closed = closed.get_future();
    run_in_background(
        [source = std::move(source_), opening = std::move(opening_), closed = std::move(closed)]() mutable {
            if (opening.valid()) source = opening.get().source;
            source.reset();
            closed.set_value();
        });
    if (is_closed.wait_for(options_.timeout) != std::future_status::ready) {
        options_.log("the source didn't close within " + std::to_string(options_.timeout.count()) + " ms");
    }
}

void SourceKeeper::set_error(std::string error) {
    if (!error.empty() && error != error_) options_.log(error);
    error_ = std::move(error);
}

}  // namespace halvorune::media
