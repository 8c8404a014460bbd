/*
 * Runs one opened device as a session that yields NV12 frames. `configure` settles the mode and
 * picks a path, `wait` accepts and stamps a sample, and `take_frame` turns that sample into a
 * frame. Limited-range NV12 is copied into buffers of `nv12_pool_`; a null `nv12_pool_` sends
 * everything else through `converter_`. The accepted sample is only a view into the reader, so
 * `take_frame` has to come before the next `wait`. Losses gather in `pending_lost_` until the next
 * stamp reports them.
 */
#include "media/capture/mf/session.h"

extern "C" {
#include <libavutil/imgutils.h>
}

#include <algorithm>
#include <stdexcept>

#include "base/clock.h"
#include "media/capture/mf/frame_time.h"

namespace halvorune::media::capture::mf {
namespace {

using device::TakeResult;
using device::WaitResult;

void copy_rows(const std::uint8_t* from, int from_stride, std::uint8_t* to, const Nv12Layout& target,
               int rows) {
    // Equal strides allow one block copy, padding included; otherwise each row's `width` bytes are
    // copied alone. An NV12 chroma row has as many bytes as a luma row, so both planes can use
    // this.
    if (from_stride == target.stride) {
        std::copy_n(from, std::ptrdiff_t{from_stride} * rows, to);
    } else {
        av_image_copy_plane(to, target.stride, from, from_stride, target.width, rows);
    }
}

// An odd height is made even by repeating the last row.
bool copy_nv12(const SampleView& sample, const ReaderMode& layout, Nv12Buffer& buffer) {
    const Nv12Layout& target = buffer.layout();
    // The sample's own stride comes first, then the one in the type, and failing both the rows are
    // taken as packed.
    const int stride = sample.stride > 0 ? sample.stride : layout.stride > 0 ? layout.stride : target.width;
    const int rows = layout.mode.height;
    const int plane_rows = std::max(layout.rows, rows);  // The chroma plane follows the decoder's rows.
    // Counted from the evened height: 721 rows make a target of 722, so 721 luma and 361 chroma
    // rows are copied, and luma row 720 is repeated as row 721.
    const int chroma_rows = target.height / 2;
    if (stride < target.width ||
        sample.size < static_cast<std::uint64_t>(stride) * (plane_rows + chroma_rows)) {
        return false;
    }

    copy_rows(sample.data, stride, buffer.luma_row(0), target, rows);
    copy_rows(sample.data + std::ptrdiff_t{stride} * plane_rows, stride, buffer.chroma_row(0), target,
              chroma_rows);
    if (target.height > rows) std::copy_n(buffer.luma_row(rows - 1), target.width, buffer.luma_row(rows));
    return true;
}

// NV12 gets an even height by repeating its last row.
Mode frame_mode(const ReaderMode& layout) {
    Mode mode = layout.mode;
    // Turns 721 into 722. Other formats keep an odd height, which `configure` then refuses.
    if (layout.output_format == PixelFormat::nv12) mode.height += mode.height % 2;
    return mode;
}

bool rows_fit(const ReaderMode& layout) {
    switch (layout.output_format) {
        case PixelFormat::nv12: return layout.stride >= layout.mode.width;
        // Two bytes a pixel, so a width of 640 needs a stride of at least 1280.
        case PixelFormat::yuy2: return layout.stride / 2 >= layout.mode.width;
        default: return true;
    }
}

}  // namespace

bool MfSession::open(const std::string& address, std::string& error) {
    // The former reader must let go of its device before the factory opens one, which may be the
    // same.
    close();
    reader_ = factory_(address, signal_, error);
    return reader_ != nullptr;
}

void MfSession::close() {
    reader_.reset();
    started_ = false;
}

bool MfSession::configure(const Mode& wanted, Mode& actual, std::string& error) {
    ReaderMode layout;
    if (!reader_->set_mode(wanted, layout, error)) return false;

    const Mode mode = frame_mode(layout);
    if (mode.width <= 0 || mode.height <= 0 || mode.width % 2 != 0 || mode.height % 2 != 0) {
        error = "the capture device's size can't be converted to NV12: " + format_mode(layout.mode);
        return false;
    }
    if (!prepare_path(layout, mode, error)) return false;

    started_ = false;
    layout_ = layout;
    // The offset belongs to the former stream's clock, so it has to be found afresh.
    stream_offset_.reset();
    lost_baseline_ = 0;
    // The caller learns the size of the frames, while `layout_` keeps the device's own, which
    // `copy_nv12` needs.
    actual = mode;
    return true;
}

// NV12 in limited range is copied; anything else goes through the converter.
bool MfSession::prepare_path(const ReaderMode& layout, const Mode& actual, std::string& error) {
    // A stride of 0 means not stated and passes: the sample's own stride or the width takes its
    // place later.
    if (layout.output_format == PixelFormat::nv12 && layout.stride != 0 && !rows_fit(layout)) {
        error = "an NV12 layout we can't take";
        return false;
    }
    if (layout.output_format == PixelFormat::nv12 && !layout.full_range) {
        nv12_pool_ = make_frame_pool(nv12_layout(actual.width, actual.height), pool_size_);
        return true;
    }
    if (layout.output_format == PixelFormat::yuy2 && layout.stride == 0) {
        error = "the device's YUY2 type has no stride";
        return false;
    }
    // Marks the converter's path for `take_frame`; a pool left over from an earlier mode would
    // send the samples to `copy_nv12`.
    nv12_pool_.reset();
    // MJPG has no stride, so the width fills the field, which the converter doesn't read for that
    // format.
    return converter_.configure({.width = actual.width,
                                 .height = actual.height,
                                 .format = layout.output_format,
                                 .stride = layout.stride > 0 ? layout.stride : actual.width,
                                 .sample_size = layout.sample_size,
                                 .rows = layout.rows,
                                 .full_range = layout.full_range},
                                error);
}

bool MfSession::start(std::int64_t since_ns, std::string& error) {
    if (started_) {
        lost_baseline_ = reader_->lost();  // Nobody wanted what was overtaken meanwhile.
    } else {
        started_ = reader_->start(error);
    }
    // `accept` drops samples captured before this moment, such as one that was still queued from
    // earlier.
    since_ns_ = since_ns;
    return started_;
}

WaitResult MfSession::wait(std::chrono::milliseconds timeout, device::FrameStamp& stamp) {
    SampleView sample;
    switch (reader_->read(timeout, sample)) {
        // A rejected sample ends the wait early, so `nothing` doesn't mean that the whole timeout
        // has passed.
        case ReadResult::sample: return accept(sample, stamp) ? WaitResult::frame : WaitResult::nothing;
        case ReadResult::woken: return WaitResult::woken;
        case ReadResult::timed_out: return WaitResult::nothing;
        case ReadResult::native_type_changed: return WaitResult::format_changed;
        case ReadResult::output_type_changed:
            return follow_output_type() ? WaitResult::nothing : WaitResult::format_changed;
        case ReadResult::gone: return WaitResult::gone;
        case ReadResult::failed: break;
    }
    return WaitResult::failed;
}

bool MfSession::accept(const SampleView& sample, device::FrameStamp& stamp) {
    const std::uint64_t overtaken = reader_->lost();
    // The reader's count only grows, so the difference is what was newly overtaken: from 3 to 5
    // adds 2.
    if (overtaken > lost_baseline_) pending_lost_ += overtaken - lost_baseline_;
    lost_baseline_ = overtaken;
    if (sample.discontinuity) ++pending_lost_;
    if (!sample.data || sample.size == 0) {
        ++pending_lost_;
        return false;
    }
    const std::int64_t time = frame_time(stream_offset_, sample, steady_now_ns());
    // Too early isn't lost: the sample is dropped uncounted, and `pending_lost_` waits for the
    // next stamp.
    if (time < since_ns_) return false;

    current_ = sample;
    current_time_ = time;
    stamp = {.capture_time = time, .lost = std::exchange(pending_lost_, 0)};
    return true;
}

// True when the device's mode and the format stay: a new stride, a decoder's rounded-up height or its range
// are taken as they are, with the sample that announced them.
bool MfSession::follow_output_type() {
    ReaderMode layout;
    std::string unused_error;
    if (!reader_->current_mode(layout, unused_error) || layout.mode != layout_.mode ||
        layout.output_format != layout_.output_format || !rows_fit(layout)) {
        return false;
    }
    // A new stride alone needs no new path: `copy_nv12` takes the stride afresh for each sample,
    // and `follow_stride` passes it to the converter. Rows and range do, as they are fixed when
    // the path is prepared.
    const bool same_path = layout.rows == layout_.rows && layout.full_range == layout_.full_range;
    if (!same_path && !prepare_path(layout, frame_mode(layout), unused_error)) return false;
    layout_ = layout;
    return true;
}

void MfSession::follow_stride() {
    SampleFormat input = converter_.input();
    // Configuring again makes a new pool, so it is done only when the stride has really changed.
    if (current_.stride <= 0 || current_.stride == input.stride) return;
    input.stride = current_.stride;
    // A stride too short for the width, for one, fails here, so whoever calls `take_frame` must
    // expect an exception.
    if (std::string error; !converter_.configure(input, error)) throw std::runtime_error(error);
}

TakeResult MfSession::take_frame(VideoFrame& frame) {
    // MJPG is left out because its samples have no rows, and configuring again would reopen the
    // decoder.
    if (!nv12_pool_ && layout_.output_format != PixelFormat::mjpg) follow_stride();
    std::shared_ptr<Nv12Buffer> buffer = (nv12_pool_ ? nv12_pool_ : converter_.pool())->acquire();
    // Nothing is counted as lost here: the sample stays valid until the next `wait`, so the call
    // can be repeated.
    if (!buffer) return TakeResult::no_buffer;

    const bool filled = nv12_pool_ ? copy_nv12(current_, layout_, *buffer)
                                   : converter_.convert({current_.data, current_.size}, *buffer);
    if (!filled) {
        ++pending_lost_;
        return TakeResult::nothing;
    }
    frame = make_video_frame(std::move(buffer), 0, current_time_);
    return TakeResult::filled;
}

void MfSession::wake() {
    {
        const std::lock_guard lock(signal_->mutex);
        // Set under the mutex, so a thread about to sleep can't miss it. The flag stays up until
        // someone takes it, so a wake that comes before the wait still counts.
        signal_->wake = true;
    }
    signal_->cv.notify_all();
}

bool MfSession::wait_wake(std::chrono::milliseconds timeout) {
    std::unique_lock lock(signal_->mutex);
    // Arriving samples notify the same condition variable; the predicate lets only a wake or the
    // timeout end this wait.
    signal_->cv.wait_for(lock, timeout, [this] { return signal_->wake; });
    return std::exchange(signal_->wake, false);
}

std::unique_ptr<CaptureSource> make_mf_device_source(std::shared_ptr<device::DeviceRegistry> registry,
                                                     ReaderFactory factory, device::SourceOptions options,
                                                     int pool_size) {
    return std::make_unique<device::DeviceSource>(
        std::move(registry), std::make_unique<MfSession>(std::move(factory), pool_size), options);
}

}  // namespace halvorune::media::capture::mf
