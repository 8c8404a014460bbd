// Keeps a few pictures of a file decoded ahead, so that a slow one or the jump back to the start leaves no
// gap. One thread at a time.
#pragma once

#include <deque>

#include "media/capture/paced/file_input.h"

namespace halvorune::media::capture {

class FilePlayer {
public:
    explicit FilePlayer(std::string path) : path_(std::move(path)) {}

    // Opens the file, for the first time or afresh, and queues its first picture.
    bool open();
    // Decodes until `minimum` pictures wait, and then more while there is time before the deadline.
    void fill(std::size_t minimum, std::int64_t deadline_ns);

    bool empty() const { return queue_.empty(); }
    const AVFrame& front() const { return *queue_.front().frame; }
    QueuedFrame take();

    // Only after a successful `open`.
    AVRational rate() const { return input_->rate(); }
    const std::string& path() const { return path_; }
    // Why the file last failed; empty once it has opened well again.
    const std::string& last_error() const { return last_error_; }

private:
    bool has_time_before(std::int64_t deadline_ns) const;

    std::string path_;
    std::unique_ptr<FileInput> input_;  // Null after a failure.
    bool opened_before_ = false;
    std::deque<QueuedFrame> queue_;
    std::int64_t decode_cost_ns_ = 0;
    std::string last_error_;
};

}  // namespace halvorune::media::capture
