#include "media/capture/paced/file_input.h"

#include <algorithm>
#include <span>
#include <thread>

#include "media/capture/paced/pacer.h"

namespace halvorune::media::capture {
namespace {

constexpr AVRational fallback_rate{30, 1};
constexpr int most_decoder_threads = 4;

// Tells whether FFmpeg's result is a failure, and words it if so.
bool failed(int result, const std::string& what, std::string& error) {
    if (result < 0) error = what + ": " + av_error_text(result);
    return result < 0;
}

}  // namespace

std::unique_ptr<FileInput> FileInput::open(const std::string& path, QueuedFrame& first, std::string& error) {
    std::unique_ptr<FileInput> input(new FileInput);
    if (!input->open_container(path, error) || !input->open_decoder(path, error)) return nullptr;

    std::string reason;
    DecodeStep step = DecodeStep::again;
    while (step == DecodeStep::again) step = input->next_frame(first, reason);
    if (step == DecodeStep::frame) return input;
    error = path + ": no frame decodes" + (reason.empty() ? "" : ": " + reason);
    return nullptr;
}

bool FileInput::open_container(const std::string& path, std::string& error) {
    AVFormatContext* format = nullptr;
    if (failed(avformat_open_input(&format, path.c_str(), nullptr, nullptr), "can't open " + path, error)) {
        return false;
    }
    format_.reset(format);
    return !failed(avformat_find_stream_info(format, nullptr), "can't read " + path, error);
}

bool FileInput::open_decoder(const std::string& path, std::string& error) {
    const AVCodec* decoder = nullptr;
    const int index = av_find_best_stream(format_.get(), AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    if (index < 0 || !decoder) {
        error =
            path + (index == AVERROR_DECODER_NOT_FOUND ? " has no video FFmpeg can decode" : " has no video");
        return false;
    }
    stream_ = format_->streams[index];
    for (AVStream* stream : std::span(format_->streams, format_->nb_streams)) {
        if (stream != stream_) stream->discard = AVDISCARD_ALL;
    }

    const std::string name = std::string("the ") + decoder->name + " decoder";
    codec_.reset(allocated(avcodec_alloc_context3(decoder)));
    if (failed(avcodec_parameters_to_context(codec_.get(), stream_->codecpar), "can't set up " + name,
               error)) {
        return false;
    }
    const auto cores = static_cast<int>(std::thread::hardware_concurrency());
    codec_->thread_count = std::clamp(cores / 2, 1, most_decoder_threads);
    codec_->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
    return !failed(avcodec_open2(codec_.get(), decoder, nullptr), "can't open " + name, error);
}

AVRational FileInput::rate() const {
    for (const AVRational stated : {stream_->avg_frame_rate, stream_->r_frame_rate}) {
        if (usable_rate(stated.num, stated.den)) return stated;
    }
    return fallback_rate;
}

DecodeStep FileInput::next_frame(QueuedFrame& slot, std::string& error) {
    if (!slot.frame) slot.frame.reset(allocated(av_frame_alloc()));

    const int result = avcodec_receive_frame(codec_.get(), slot.frame.get());
    if (result >= 0) {
        slot.first_of_pass = pass_.rewound && !pass_.gave_frames;
        pass_.gave_frames = true;
        return DecodeStep::frame;
    }
    if (result == AVERROR(EAGAIN) && !pass_.input_ended) {
        feed_decoder();
        return DecodeStep::again;
    }
    if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) return end_pass(error);
    error = "decoding failed: " + av_error_text(result);
    return DecodeStep::failed;
}

void FileInput::feed_decoder() {
    if (av_read_frame(format_.get(), packet_.get()) < 0) {
        pass_.input_ended = true;
        avcodec_send_packet(codec_.get(), nullptr);
        return;
    }
    if (packet_->stream_index == stream_->index) {
        if ((packet_->flags & AV_PKT_FLAG_CORRUPT) != 0) {
            pass_.damaged = true;
        } else {
            avcodec_send_packet(codec_.get(), packet_.get());
        }
    }
    av_packet_unref(packet_.get());
}

DecodeStep FileInput::end_pass(std::string& error) {
    if (!pass_.gave_frames) {
        error = "no frames in a whole pass of the file";
        return DecodeStep::failed;
    }
    if (pass_.damaged) return DecodeStep::reopen;

    const std::int64_t start = stream_->start_time == AV_NOPTS_VALUE ? 0 : stream_->start_time;
    const int result = av_seek_frame(format_.get(), stream_->index, start, AVSEEK_FLAG_BACKWARD);
    if (failed(result, "can't seek back to the start", error)) return DecodeStep::failed;
    avcodec_flush_buffers(codec_.get());
    pass_ = {.rewound = true};
    return DecodeStep::again;
}

}  // namespace halvorune::media::capture
