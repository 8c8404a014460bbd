// Four real senders and a Viewer with four tiles, taken through one fault after another. After each, all
// must be live and moving again in time, and at no moment may a tile have shown a damaged picture.
// Usage: faults_bench ["fault name"...]   (in that order, as often as named; all once when none is given)
#include <QCoreApplication>
#include <QDirIterator>
#include <QImage>
#include <QJsonDocument>
#include <QSettings>
#include <QTimer>

#include "bench/programs/observers.h"
#include "bench/programs/vandal.h"
#include "bench/report.h"
#include "stage/relay/relay.h"
#include "tests/support/qt.h"

namespace halvorune::bench {
namespace {

using namespace std::chrono_literals;
using Bars = ScreenObserver::Bars;
using test::Program;
using test::serve_for;
namespace seeded = stage::seeded;

constexpr double recovery_limit_s = 10;
// The push client's reconnect waits double from 0.5 s to 10 s, each made up to a fifth longer or shorter at
// random. The first five can end within a 14 s outage, so when it ends the client may just have begun a wait
// of up to 12 s. Tickets retry on their own, and again when push is back, which recovery also waits for.
constexpr double outage_wait_s = 10 * 1.2;

void require(bool condition, const char* what) {
    if (!condition) throw std::runtime_error(what);
}

class Faults {
public:
    Faults();
    // Only those named, when any are.
    bool run_all(const std::vector<std::string>& names);

private:
    struct Fault {
        std::string name;
        void (Faults::*cause)();
        double wait_s = 0;  // That the programs' back-off may take before they try again.
    };
    bool run(const Fault& fault);
    void keep(const ScreenObserver::Sight& damaged);
    bool is_all_live() const;
    bool recovers();

    void restart_relay();
    void take_service_down();
    void drop_push();
    void expire_tokens_and_tickets();
    void lose_datagrams();
    void narrow_the_uplink();
    void send_garbage();
    void send_malformed_json();
    void make_profile_unwritable();
    void kill_at_any_moment();

    Vandal vandal_;
    test::Studio studio_{{.advertised_relay_port = vandal_.port()}};
    stage::Stage& stage_ = studio_.stage;
    const ScreenObserver screen_{studio_.watchers_display()};
    QTemporaryDir clips_;
    std::vector<Program*> senders_;
    Program* viewer_ = nullptr;
    QTimer inspection_;
    int inspected_ = 0;
    int damaged_ = 0;
    int kept_ = 0;
    std::chrono::steady_clock::time_point began_;
};

Faults::Faults() {
    vandal_.relay_port = stage_.relay_port();
    stage_.settings().ticket_lifetime = 12s;
    stage_.settings().ticket_refresh_after = 6s;

    // Dark noise fills any bit rate, and is not taken for the pattern's bars.
    const QString noise = clips_.filePath("noise.mkv");
    require(QProcess::execute("ffmpeg", {"-v", "error", "-f", "lavfi", "-i",
                                         "color=0x282828:s=960x540:r=30:d=2,noise=c0s=24:c0f=t", "-c:v",
                                         "ffv1", noise}) == 0,
            "ffmpeg made no clip");
    for (const QString& channel : test::Studio::channels) {
        senders_.push_back(
            &studio_.go_live(channel, senders_.empty() ? "file:" + noise : "pattern:640x360@30"));
    }
    viewer_ = &studio_.sign_in(seeded::viewer, 4);

    inspection_.callOnTimeout([this] {
        for (const ScreenObserver::Sight& sight : screen_.look()) {
            inspected_ += sight.bars != Bars::absent;
            if (sight.bars == Bars::damaged) keep(sight);
        }
    });
}

// As the screen showed it, for a look afterwards.
void Faults::keep(const ScreenObserver::Sight& damaged) {
    constexpr int pictures_kept = 20;
    ++damaged_;
    const QRect place = damaged.place;
    std::printf("    damaged %.2f s after the fault began, in %dx%d at %d,%d",
                milliseconds_since(began_) / 1000, place.width(), place.height(), place.x(), place.y());
    if (++kept_ <= pictures_kept) {
        const QString path = QDir::temp().filePath(
            QString("faults-damaged-%1-%2.png").arg(QCoreApplication::applicationPid()).arg(kept_));
        const test::Screenshot& picture = *damaged.damage;
        QImage(picture.bgra.data(), picture.size.width, picture.size.height, QImage::Format_RGB32).save(path);
        std::printf(": %s", qUtf8Printable(path));
    }
    std::printf("\n");
}

bool Faults::run_all(const std::vector<std::string>& names) {
    const Fault faults[] = {
        {"relay restart", &Faults::restart_relay},
        {"service outage", &Faults::take_service_down, outage_wait_s},
        {"dropped push", &Faults::drop_push},
        {"token and ticket expiry", &Faults::expire_tokens_and_tickets},
        {"5 % loss", &Faults::lose_datagrams},
        {"4 Mbit/s bottleneck", &Faults::narrow_the_uplink},
        {"garbage datagrams", &Faults::send_garbage},
        {"malformed API and push JSON", &Faults::send_malformed_json},
        {"unwritable profile", &Faults::make_profile_unwritable},
        {"kill at any moment", &Faults::kill_at_any_moment},
    };
    std::vector<const Fault*> chosen;
    for (const Fault& fault : faults) {
        if (names.empty()) chosen.push_back(&fault);
    }
    for (const std::string& name : names) {
        const auto* fault = std::ranges::find(faults, name, &Fault::name);
        if (fault == std::end(faults)) {
            std::printf("no fault is called \"%s\"\n", name.c_str());
            return false;
        }
        chosen.push_back(fault);
    }
    return std::ranges::count_if(chosen, [this](const Fault* fault) { return !run(*fault); }) == 0;
}

bool Faults::run(const Fault& fault) {
    inspected_ = damaged_ = 0;
    began_ = std::chrono::steady_clock::now();
    inspection_.start(20ms);
    try {
        (this->*fault.cause)();
    } catch (const std::runtime_error& failure) {
        std::printf("%s: %s\n", fault.name.c_str(), failure.what());
        return false;
    }
    const auto start = std::chrono::steady_clock::now();
    const double seconds = recovers() ? milliseconds_since(start) / 1000 : 0;
    const bool waits = fault.wait_s > 0;
    const bool in_time = report({"recovery from " + fault.name, seconds,
                                 waits ? "reconnect wait allowed" : "status file interval",
                                 waits ? fault.wait_s : 1, fault.wait_s + recovery_limit_s, "s"});
    if (damaged_ > 0 || inspected_ == 0)
        std::printf("    %d of %d pictures were DAMAGED\n", damaged_, inspected_);
    return in_time && damaged_ == 0 && inspected_ > 0;
}

bool Faults::is_all_live() const {
    return test::playing_tiles(*viewer_) == 4 && viewer_->status()["push_connected"].toBool() &&
           screen_.count(Bars::whole) == 3 && std::ranges::all_of(senders_, [](const Program* sender) {
               return test::sender_of(*sender)["state"] == "live";
           });
}

// Only status files written after the fault count, or a program that hangs would pass.
bool Faults::recovers() {
    const QDateTime since = QDateTime::currentDateTimeUtc().addMSecs(200);
    const auto has_written = [&](const Program* program) {
        return QFileInfo(program->path("status.json")).lastModified() > since;
    };
    return test::run_until(
        [&] { return has_written(viewer_) && std::ranges::all_of(senders_, has_written) && is_all_live(); });
}

void Faults::restart_relay() {
    stage_.relay().set_paused(true);
    stage_.relay().forget_peers();
    serve_for(4s);
    stage_.relay().set_paused(false);
}

// Long enough for every ticket to run out.
void Faults::take_service_down() {
    stage_.set_api_up(false);
    stage_.set_push_up(false);
    serve_for(2s);
    require(test::playing_tiles(*viewer_) == 4, "video stopped with the service");
    serve_for(12s);
    stage_.set_api_up(true);
    stage_.set_push_up(true);
}

// A Broadcast ends and the next begins, and nobody is told.
void Faults::drop_push() {
    inspection_.stop();  // Tiles move.
    stage_.settings().drop_events = true;
    const QString broadcast_id = test::sender_of(*senders_[1])["broadcast_id"].toString();
    stage_.call(seeded::admin, "stop_broadcast", {{"broadcast_id", broadcast_id}});
    stage_.go_live(stage_.channel_id(test::Studio::channels[1]), "Unannounced");
    require(test::run_until([&] { return test::tiles_of(*viewer_).size() == 3; }), "the ended tile stayed");
    stage_.settings().drop_events = false;
    stage_.restart_push();
    require(test::run_until([&] { return test::playing_tiles(*viewer_) == 4; }),
            "the new Broadcast did not play");
    inspection_.start();
}

void Faults::expire_tokens_and_tickets() {
    stage_.expire_tokens();
    for (int second = 0; second < 15; ++second) {
        serve_for(1s);
        require(test::playing_tiles(*viewer_) == 4, "a renewal interrupted the video");
    }
}

void Faults::lose_datagrams() {
    stage_.relay().shape_uplink({.loss = 0.05});
    stage_.relay().shape_downlink({.loss = 0.05, .seed = 2});
    serve_for(20s);
    stage_.relay().shape_uplink({});
    stage_.relay().shape_downlink({});
}

void Faults::narrow_the_uplink() {
    stage_.relay().shape_uplink({.rate_bps = 4'000'000});
    serve_for(15s);
    const QJsonObject noisy = test::sender_of(*senders_[0]);
    const bool all_play = test::playing_tiles(*viewer_) == 4;
    stage_.relay().shape_uplink({});
    std::printf("    behind it: %.2f Mbit/s of video, %.0f ms from glass to glass\n",
                noisy["bitrate_bps"].toDouble() / 1e6, noisy["g2g_p50_ms"].toDouble());
    require(noisy["bitrate_bps"].toInt() < 4'000'000 && all_play, "the senders did not fit the link");
}

void Faults::send_garbage() {
    vandal_.active = true;
    serve_for(15s);
    vandal_.active = false;
    require(test::playing_tiles(*viewer_) == 4, "garbage stopped the video");
}

void Faults::send_malformed_json() {
    const QByteArray texts[] = {"{", "[]", "null", R"({"items": 7, "type": "event", "event": []})",
                                R"({"items": [null], "id": 1e99, "ticket_b64": "!", "relay": []})"};
    const char* const operations[] = {"list_channels", "get_channel", "get_me", "issue_viewer_ticket",
                                      "issue_sender_ticket"};
    stage_.clear_requests();
    for (const QByteArray& text : texts) {
        for (const char* operation : operations)
            stage_.fail_next(operation, {.status = 200, .raw_body = text});
        stage_.send_push_text(text);
        for (const char* type :
             {"broadcast.started", "broadcast.ended", "note.set", "channel.state_changed"}) {
            stage_.publish(stage_.live_topic(), type,
                           {{"channel_id", 1e99}, {"broadcast_id", QJsonArray()}, {"text", true}});
        }
        serve_for(3s);
    }
    stage_.cancel_faults();
    // Its first call in this time met a malformed answer, since one was waiting from the start.
    const int met = static_cast<int>(std::ranges::count_if(
        operations, [this](const char* operation) { return stage_.count(operation) > 0; }));
    require(met > 0, "no call met a malformed answer");
    std::printf("    %d of %zu operations met a malformed answer\n", met, std::size(operations));
}

// Root writes through any permission, so a file stands where the profile should be.
void Faults::make_profile_unwritable() {
    inspection_.stop();
    viewer_->process().kill();
    viewer_->wait();
    const QString aside = viewer_->path("aside");
    require(QDir().rename(viewer_->profile(), aside) && QFile(viewer_->profile()).open(QIODevice::WriteOnly),
            "the profile could not be blocked");
    viewer_->start();
    const bool played = test::run_until([this] { return is_all_live(); });
    QFile::remove(viewer_->profile());
    QDir().rename(aside, viewer_->profile());
    require(played, "the Viewer did not play without a profile");
    inspection_.start();
}

bool is_profile_whole(const Program& program) {
    for (QDirIterator files(program.profile(), {"*.json"}, QDir::Files, QDirIterator::Subdirectories);
         files.hasNext();) {
        QFile file(files.next());
        if (!file.open(QIODevice::ReadOnly) || !QJsonDocument::fromJson(file.readAll()).isObject())
            return false;
    }
    return QSettings(program.profile() + "/settings.ini", QSettings::IniFormat).status() ==
           QSettings::NoError;
}

void Faults::kill_at_any_moment() {
    inspection_.stop();
    for (auto life = 20ms; life < 1500ms; life += life / 4) {
        for (Program* program : {viewer_, senders_[2]}) {
            program->process().kill();
            program->wait();
            require(is_profile_whole(*program), "a profile file is damaged");
            program->start();
        }
        serve_for(life);
    }
    require(test::run_until([this] { return is_all_live(); }), "the programs did not come back");
    inspection_.start();
}

}  // namespace
}  // namespace halvorune::bench

int main(int argc, char** argv) {
    const QCoreApplication application(argc, argv);
    return halvorune::bench::Faults().run_all({argv + 1, argv + argc}) ? 0 : 1;
}
