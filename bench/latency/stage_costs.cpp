#include "bench/latency/stage_costs.h"

#include <ctime>
#include <stdexcept>
#include <thread>

#include "bench/report.h"
#include "media/codecs/decoder.h"
#include "media/codecs/encoder.h"
#include "media/present/scene.h"
#include "tests/support/wait.h"
#include "tests/support/x_window.h"

namespace halvorune::bench {
namespace {

using namespace media;
using Steady = std::chrono::steady_clock;

constexpr std::size_t pictures_kept = 8;

template <typename Step>
double paced_median(const Mode& mode, std::size_t frames, Step step) {
    std::vector<double> times;
    auto due = Steady::now();
    for (std::size_t number = 0; number < frames; ++number) {
        std::this_thread::sleep_until(due +=
                                      std::chrono::nanoseconds(std::chrono::seconds(1)) / mode.fps_num);
        const auto start = Steady::now();
        step(number);
        times.push_back(milliseconds_since(start));
    }
    return median(times);
}

double time_encoding(const Mode& mode, std::size_t frames, std::vector<EncodedFrame>& stream) {
    const auto encoder =
        make_encoder({mode.width, mode.height, mode.fps_num, mode.fps_den, 8'000'000}, nullptr);
    const SourceSpec spec{.uri = "pattern:" + format_mode(mode)};
    const auto source = make_source(spec);
    if (!encoder || !source->open(spec)) throw std::runtime_error("no encoder or no pattern");
    encoder->set_sink([&](EncodedFrame frame) { stream.push_back(std::move(frame)); });

    std::vector<double> times;
    test::Watched<std::size_t> encoded;
    source->start([&](const VideoFrame& frame) {
        if (times.size() == frames) return;
        const auto start = Steady::now();
        encoder->encode(frame, false);
        times.push_back(milliseconds_since(start));
        encoded.set(times.size());
    });
    const bool all_encoded = encoded.wait_for(frames, std::chrono::minutes(10));
    source->stop();
    if (!all_encoded) throw std::runtime_error("the pattern stopped before its last frame");
    return median(times);
}

}  // namespace

StageCosts measure_stage_costs(const Mode& mode, PixelSize window_size, std::size_t frames) {
    StageCosts costs;
    std::vector<EncodedFrame> stream;
    costs.encode = time_encoding(mode, frames, stream);

    test::Watched<std::size_t> decoded;
    std::vector<std::shared_ptr<const Picture>> pictures;
    const auto decoder = make_decoder({.hardware = false});
    decoder->set_sink([&](std::shared_ptr<const Picture> picture) {
        if (pictures.size() < pictures_kept) pictures.push_back(std::move(picture));
        decoded.change([](std::size_t& count) { ++count; });
    });
    const test::XWindow window(window_size);
    const auto surface = *platform::DrawingSurface::create();
    ScenePainter painter;

    const std::clock_t cpu_before = std::clock();
    costs.decode = paced_median(mode, frames, [&](std::size_t number) {
        decoder->submit(stream.at(number));
        if (!decoded.wait([&](std::size_t count) { return count > number; }))
            throw std::runtime_error("no picture");
    });

    costs.draw = paced_median(mode, frames, [&](std::size_t number) {
        painter.paint(*surface, {window.native(), window_size, pictures.at(number % pictures_kept)}, {});
    });
    costs.decode_and_draw_cpu =
        1000.0 * static_cast<double>(std::clock() - cpu_before) / CLOCKS_PER_SEC / frames;
    return costs;
}

FirstPictureCost::FirstPictureCost(const Mode& mode, PixelSize window) : window_(window) {
    constexpr std::size_t frames_to_be_sure = 10;  // An encoder may hold the first few back.
    std::vector<EncodedFrame> stream;
    time_encoding(mode, frames_to_be_sure, stream);
    if (stream.empty() || !stream.front().key) throw std::runtime_error("the stream began with no key frame");
    key_frame_ = stream.front();
}

double FirstPictureCost::measure() {
    const auto start = Steady::now();
    test::Watched<std::shared_ptr<const Picture>> picture;
    const auto decoder = make_decoder({.hardware = false});
    decoder->set_sink([&](std::shared_ptr<const Picture> decoded_picture) {
        picture.change([&](std::shared_ptr<const Picture>& first) {
            if (!first) first = std::move(decoded_picture);
        });
    });
    decoder->submit(key_frame_);
    if (!picture.wait([](const auto& first) { return first != nullptr; }))
        throw std::runtime_error("no picture");
    const auto surface = *platform::DrawingSurface::create();
    ScenePainter().paint(*surface, {window_.native(), window_.size(), picture.get()}, {});
    return milliseconds_since(start);
}

}  // namespace halvorune::bench
