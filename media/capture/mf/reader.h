// One opened device's flow of samples. One thread at a time calls a reader; the samples arrive on Media
// Foundation's threads, which only store them.
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "media/capture/capture_source.h"

struct IMFMediaSource;

namespace halvorune::media::capture::mf {

// One place to wait, for samples and for being woken alike. A session shares it with its readers.
struct Signal {
    std::mutex mutex;
    std::condition_variable cv;
    bool wake = false;
};

// What the device and the reader settled on.
struct ReaderMode {
    Mode mode;                                      // The device's own.
    PixelFormat output_format = PixelFormat::nv12;  // Of the samples, which the system may have decoded.
    std::int32_t stride = 0;                        // 0 for MJPG.
    std::uint64_t sample_size = 0;                  // 0 when not stated.
    // Of a sample's first plane: the height, or more where the system's decoder rounds it up.
    std::int32_t rows = 0;
    bool full_range = false;  // As the system's MJPG decoder gives its pictures.

    // Of the whole of a sample's rows, chroma included.
    std::int32_t sample_rows() const {
        const std::int32_t luma = std::max(rows, mode.height);
        return output_format == PixelFormat::nv12 ? luma + (luma + 1) / 2 : luma;
    }
};

// Valid until the next `read`. Times are in units of 100 ns.
struct SampleView {
    const std::uint8_t* data = nullptr;  // Null when the sample couldn't be mapped.
    std::uint64_t size = 0;
    std::int32_t stride = 0;
    std::int64_t time = -1;         // On the stream's own clock; -1 when unknown.
    std::uint64_t device_time = 0;  // On the steady clock; 0 when unknown.
    bool discontinuity = false;
};

enum class ReadResult : std::uint8_t {
    sample,
    woken,
    timed_out,
    native_type_changed,  // No more samples come.
    output_type_changed,  // Samples go on.
    gone,
    failed,
};

class Reader {
public:
    virtual ~Reader() = default;

    virtual std::vector<Mode> modes() = 0;
    virtual bool set_mode(const Mode& wanted, ReaderMode& settled, std::string& error) = 0;
    virtual bool current_mode(ReaderMode& settled, std::string& error) = 0;
    virtual bool start(std::string& error) = 0;
    // Being woken comes before samples, and samples before the event that ended them.
    virtual ReadResult read(std::chrono::milliseconds timeout, SampleView& view) = 0;
    // Samples that were overtaken before they were read.
    virtual std::uint64_t lost() = 0;
    // Why the samples stopped.
    virtual std::string error() = 0;
};

// Null, with the error filled, when the device at that address doesn't open.
using ReaderFactory = std::function<std::unique_ptr<Reader>(const std::string& address,
                                                            std::shared_ptr<Signal>, std::string& error)>;

// A reader, set up, over an activated source, which it shuts down when it goes; null, with `error` filled,
// when it can't be made.
std::unique_ptr<Reader> make_reader(IMFMediaSource* source, std::shared_ptr<Signal> signal,
                                    std::string& error);

std::unique_ptr<Reader> open_mf_reader(const std::string& link, std::shared_ptr<Signal> signal,
                                       std::string& error);

}  // namespace halvorune::media::capture::mf
