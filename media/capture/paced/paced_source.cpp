#include "media/capture/paced/paced_source.h"

#include "base/clock.h"

namespace halvorune::media::capture {
namespace {

constexpr int largest_side = 16384;
constexpr int highest_fps = 1000;

struct Schedule {
    Mode mode;
    std::int64_t start_ns = 0;
    std::uint64_t first_sequence = 0;

    std::int64_t time_of(std::uint64_t sequence) const {
        return frame_time(start_ns, sequence - first_sequence, mode.fps_num, mode.fps_den);
    }
    std::uint64_t latest_at(std::int64_t now_ns) const {
        return first_sequence + frames_elapsed(start_ns, now_ns, mode.fps_num, mode.fps_den);
    }
};

}  // namespace

bool PacedSource::within_size_limit(const Mode& mode) {
    return mode.width <= largest_side && mode.height <= largest_side;
}

bool PacedSource::prepare(const SourceSpec& spec, std::string& error) {
    pool_.reset();
    Mode mode;
    if (!open_content(spec, mode, error)) return false;
    if (!usable_rate(mode.fps_num, mode.fps_den) || mode.fps_num > highest_fps * mode.fps_den) {
        error = "a frame rate must be from 1/1000000 to 1000 frames a second, not " + format_mode(mode);
        return false;
    }
    if (!within_size_limit(mode)) {
        error = "at most 16384x16384, not " + format_mode(mode);
        return false;
    }
    pool_ = make_frame_pool(nv12_layout(mode.width, mode.height), pool_size_);
    set_mode(mode);
    return true;
}

void PacedSource::before_run() {
    clear_trouble();
    set_error({});
    pacer_.reset();
}

void PacedSource::run() {
    try {
        deliver_frames();
    } catch (const std::exception& exception) {
        set_trouble(Trouble::failing, std::string("capture stopped: ") + exception.what());
    } catch (...) {
        set_trouble(Trouble::failing, "capture stopped: an unknown exception");
    }
}

void PacedSource::deliver_frames() {
    Schedule schedule{mode(), steady_now_ns(), next_sequence_};
    while (!pacer_.stopped()) {
        std::shared_ptr<Nv12Buffer> buffer = pool_->acquire();
        if (!buffer) count_dropped();

        const std::int64_t due_ns = schedule.time_of(next_sequence_);
        if (!produce(buffer.get(), next_sequence_, due_ns)) {
            schedule = {schedule.mode, steady_now_ns(), next_sequence_};
            continue;
        }
        if (!pacer_.sleep_until(due_ns)) return;

        // A late picture goes out as the newest slot that is due.
        const std::uint64_t sequence = std::max(next_sequence_, schedule.latest_at(steady_now_ns()));
        count_lost(sequence - next_sequence_);
        next_sequence_ = sequence + 1;
        if (buffer) {
            hook(*buffer, sequence);
            deliver(make_video_frame(std::move(buffer), sequence, schedule.time_of(sequence)));
        }
    }
}

}  // namespace halvorune::media::capture
