#include "media/capture/paced/file_source.h"

#include <stdexcept>

#include "base/clock.h"

namespace halvorune::media::capture {
namespace {

constexpr std::int64_t retry_delay_ns = to_ns(std::chrono::seconds(1));

int matrix_of(AVColorSpace space) {
    switch (space) {
        case AVCOL_SPC_BT470BG:
        case AVCOL_SPC_SMPTE170M: return SWS_CS_ITU601;
        case AVCOL_SPC_BT2020_NCL:
        case AVCOL_SPC_BT2020_CL: return SWS_CS_BT2020;
        default: return SWS_CS_ITU709;
    }
}

}  // namespace

bool FileSource::open_content(const SourceSpec& spec, Mode& mode, std::string& error) {
    player_.reset();
    const std::optional<UriParts> uri = split_uri(spec.uri);
    if (!uri || uri->scheme != "file" || uri->rest.empty()) {
        error = "not a file: URI: " + spec.uri;
        return false;
    }
    auto player = std::make_unique<FilePlayer>(uri->rest);
    if (!player->open()) {
        error = player->last_error();
        return false;
    }

    const AVFrame& first = player->front();
    const AVRational rate = player->rate();
    mode = apply_request({first.width & ~1, first.height & ~1, rate.num, rate.den}, spec);
    if (mode.width < 2 || mode.height < 2 || mode.width % 2 != 0 || mode.height % 2 != 0) {
        error = "file: needs an even size, not " + format_mode(mode);
        return false;
    }
    player_ = std::move(player);
    return true;
}

bool FileSource::produce(Nv12Buffer* buffer, std::uint64_t /*sequence*/, std::int64_t due_ns) {
    if (player_->empty()) player_->fill(1, due_ns);
    if (player_->empty()) {
        pause_and_reopen();
        return false;
    }
    // Taken also without a buffer, so that the file keeps its pace.
    play(player_->take(), buffer);
    player_->fill(0, due_ns);
    return true;
}

void FileSource::play(const QueuedFrame& picture, Nv12Buffer* buffer) {
    if (picture.first_of_pass) count_restart();
    clear_trouble();
    const AVFrame& frame = *picture.frame;
    if (buffer && !scaler_.to_nv12(source_image(frame), *buffer, matrix_of(frame.colorspace))) {
        throw std::runtime_error("capture: swscale can't convert this file's frames to NV12");
    }
}

void FileSource::pause_and_reopen() {
    report_no_frames();
    if (pacer().sleep_until(steady_now_ns() + retry_delay_ns) && !player_->open()) report_no_frames();
}

void FileSource::report_no_frames() {
    const std::string& reason = player_->last_error();
    set_trouble(Trouble::failing,
                "file: " + player_->path() + " gives no frames" + (reason.empty() ? "" : ": " + reason));
}

}  // namespace halvorune::media::capture
