// FFmpeg's H.264 decoder, opened in hardware where that works and stepping down to software when it stops
// working. `open` runs before the decoder's thread starts and the rest on it; any thread may ask the name.
#pragma once

#include <mutex>

#include "media/codecs/decode/decoder_log.h"
#include "media/codecs/decode/hw_backend.h"

namespace halvorune::media {

class DecoderCodec {
public:
    DecoderCodec(DecoderLog& log, std::int32_t extra_surfaces) : log_(log), extra_surfaces_(extra_surfaces) {}

    // False when not even software decoding opens.
    bool open(const DecoderConfig& config);
    // `problem` goes on from the hardware's name: "decode failed".
    void switch_to_software(const std::string& problem);

    // False once a switch to software has failed too.
    bool is_open() const { return context_ != nullptr; }
    // Both give FFmpeg's result.
    int send(const AVPacket& packet);
    int receive(AVFrame& frame);
    // Forgets every picture decoded so far.
    void flush();

    bool in_hardware() const { return in_hardware_; }
    bool needs_cpu_copies() const { return needs_cpu_copies_; }
    HwBackend* backend() const { return backend_.get(); }
    std::string name() const;

private:
    static AVPixelFormat choose_format(AVCodecContext* context, const AVPixelFormat* formats);

    bool set_up_hardware(const DecoderConfig& config);
    bool open_context(bool in_hardware);
    void note_step_down(Note kind, const std::string& reason);
    void set_name(std::string name);

    DecoderLog& log_;
    std::int32_t extra_surfaces_;
    std::unique_ptr<HwBackend> backend_;
    BufferPtr device_;
    CodecPtr context_;
    bool in_hardware_ = false;
    bool needs_cpu_copies_ = false;
    bool fed_ = false;

    mutable std::mutex name_mutex_;
    std::string name_;
};

}  // namespace halvorune::media
