// The video stream of one opened file, decoded a step at a time and rewound at its end. One thread at a time.
#pragma once

extern "C" {
#include <libavformat/avformat.h>
}

#include "media/capture/ffmpeg.h"

namespace halvorune::media::capture {

struct QueuedFrame {
    FramePtr frame;
    bool first_of_pass = false;  // It begins a pass after the first.
};

enum class DecodeStep : std::uint8_t {
    frame,
    again,   // Progress, but no picture yet.
    reopen,  // The pass has ended, and was too damaged to trust a seek.
    failed,
};

class FileInput {
public:
    // Opens the file and decodes its first picture, or gives null and fills `error`.
    static std::unique_ptr<FileInput> open(const std::string& path, QueuedFrame& first, std::string& error);

    DecodeStep next_frame(QueuedFrame& slot, std::string& error);
    AVRational rate() const;

private:
    FileInput() = default;

    bool open_container(const std::string& path, std::string& error);
    bool open_decoder(const std::string& path, std::string& error);
    void feed_decoder();
    DecodeStep end_pass(std::string& error);

    struct Pass {
        bool input_ended = false;
        bool gave_frames = false;
        bool damaged = false;
        bool rewound = false;
    };

    std::unique_ptr<AVFormatContext, FreeWith<avformat_close_input>> format_;
    CodecPtr codec_;
    PacketPtr packet_{allocated(av_packet_alloc())};
    AVStream* stream_ = nullptr;
    Pass pass_;
};

}  // namespace halvorune::media::capture
