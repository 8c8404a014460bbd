// From capture to the window, through both engines and the relay, beside the work that cannot be avoided.
#include <cstdlib>
#include <mutex>
#include <thread>

#include "bench/latency/stage_costs.h"
#include "bench/report.h"
#include "media/engine/sender_engine.h"
#include "media/engine/viewer_engine.h"
#include "media/present/d3d11_presenter.h"
#include "stage/relay/relay.h"
#include "tests/support/ticket_office.h"
#include "tests/support/wait.h"
#include "tests/support/x_server.h"
#include "tests/support/x_window.h"

namespace halvorune::bench {
namespace {

using namespace media;
using namespace std::chrono_literals;
using test::TicketOffice;

constexpr std::uint32_t stream_id = 1;
// The pipeline and its reference take turns, so that a change in the machine's load falls on both alike.
constexpr int rounds = 5;
constexpr std::size_t reference_frames = 100;
constexpr auto pipeline_time = 2s;

std::vector<double> capture_to_presented(const Mode& mode) {
    const auto relay = *stage::Relay::start();
    relay->open_stream(stream_id);
    TicketOffice office;
    office.offer({StreamRef::Kind::sender},
                 TicketOffice::sender_ticket(relay->port(), stream_id, StreamKind::broadcast));
    office.offer({StreamRef::Kind::viewer}, TicketOffice::viewer_ticket(relay->port(), stream_id));

    const test::XWindow window({mode.width, mode.height});
    D3D11Presenter presenter;
    presenter.attach(window.native(), window.size());
    const LogFunction quiet = [](const std::string&) {};
    const auto sender = make_sender_engine(office, {.log = quiet});
    const auto viewer = make_viewer_engine(office, {.log = quiet});
    sender->start({.source = {.uri = "pattern:" + format_mode(mode)}});
    viewer->attach(presenter);
    viewer->join({StreamRef::Kind::viewer});
    if (!test::wait_until([&] { return viewer->stats().latency_ms.has_value(); })) return {};

    std::vector<double> latencies;
    presenter.set_callbacks({.presented = [&](const PresentedPicture& picture) {
        latencies.push_back(
            static_cast<double>(picture.presented_ns - static_cast<std::int64_t>(picture.capture_ns)) / 1e6);
    }});
    std::this_thread::sleep_for(pipeline_time);
    presenter.set_callbacks({});
    return latencies;
}

bool measure(const std::string& name, const Mode& mode) {
    Rounds times;
    std::vector<double> latencies;
    std::vector<double> encode, decode, draw;
    for (int round = 0; round < rounds; ++round) {
        const StageCosts costs = measure_stage_costs(mode, {mode.width, mode.height}, reference_frames);
        const auto round_latencies = capture_to_presented(mode);
        times.add(median(round_latencies), costs.sum());
        latencies.insert(latencies.end(), round_latencies.begin(), round_latencies.end());
        encode.push_back(costs.encode);
        decode.push_back(costs.decode);
        draw.push_back(costs.draw);
    }
    const double reference = median(times.reference);
    const bool within = report({.what = "capture to presented, " + name + ", median",
                                .ours = median(times.ours),
                                .reference_name = "encode + decode + draw",
                                .reference = reference,
                                .limit = 1.25 * reference + 1,
                                .ratios = times.ratios()});
    std::printf("    95th percentile %.3f ms of %zu pictures; encode %.3f, decode %.3f, draw %.3f ms\n",
                percentile(latencies, 0.95), latencies.size(), median(encode), median(decode), median(draw));
    return within;
}

}  // namespace
}  // namespace halvorune::bench

int main() {
    using namespace halvorune;
    const test::XServer server(1920, 1080);
    setenv("DISPLAY", server.display().c_str(), 1);
    const bool small = bench::measure("720p50", {1280, 720, 50});
    const bool large = bench::measure("1080p60", {1920, 1080, 60});
    return small && large ? 0 : 1;
}
