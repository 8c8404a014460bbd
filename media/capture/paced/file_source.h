// "file:PATH": a video file in the place of a camera, looping for ever. Each picture fills one frame slot,
// whatever its timestamp says.
#pragma once

#include "media/capture/paced/file_player.h"
#include "media/capture/paced/paced_source.h"
#include "media/capture/scaler.h"

namespace halvorune::media::capture {

class FileSource final : public PacedSource {
public:
    using PacedSource::PacedSource;
    ~FileSource() override { stop(); }

private:
    bool open_content(const SourceSpec& spec, Mode& mode, std::string& error) override;
    bool produce(Nv12Buffer* buffer, std::uint64_t sequence, std::int64_t due_ns) override;

    void play(const QueuedFrame& picture, Nv12Buffer* buffer);
    void pause_and_reopen();
    void report_no_frames();

    std::unique_ptr<FilePlayer> player_;
    Scaler scaler_;
};

}  // namespace halvorune::media::capture
