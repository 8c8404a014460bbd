#include "media/engine/sender_engine.h"

#include <list>
#include <mutex>

#include "media/engine/sender_run.h"
#include "media/present/picture.h"
#include "media/present/presenter_lease.h"

namespace halvorune::media {
namespace {

constexpr std::chrono::milliseconds tick_period{50};

// The presenters that show what is being sent. Shared with the subscriptions, which may outlive the engine.
class Previews : public std::enable_shared_from_this<Previews> {
public:
    Subscription add(Presenter& presenter) {
        const std::scoped_lock lock(mutex_);
        return Subscription([self = shared_from_this(), own = leases_.emplace(leases_.end(), presenter)] {
            const std::scoped_lock lock(self->mutex_);
            self->leases_.erase(own);
        });
    }

    void show(VideoFrame frame) {
        const std::scoped_lock lock(mutex_);
        if (leases_.empty()) return;
        const auto picture = picture_of(std::move(frame));
        for (PresenterLease& lease : leases_) lease.present(picture);
    }

    void for_each(void (PresenterLease::*operation)()) {
        const std::scoped_lock lock(mutex_);
        for (PresenterLease& lease : leases_) (lease.*operation)();
    }

private:
    std::mutex mutex_;
    std::list<PresenterLease> leases_;
};

SenderEngineOptions with_defaults(SenderEngineOptions options) {
    if (!options.make_source) options.make_source = make_source;
    if (!options.make_encoder) options.make_encoder = make_encoder;
    if (!options.make_transport) options.make_transport = make_sender_transport;
    options.log = or_standard_error(std::move(options.log), "sender");
    return options;
}

class SenderEngineImpl final : public SenderEngine {
public:
    SenderEngineImpl(TicketProvider& tickets, SenderEngineOptions options)
        : tickets_(tickets), options_(with_defaults(std::move(options))) {}

    ~SenderEngineImpl() override { stop(nullptr); }

    void start(const SenderConfig& config) override {
        worker_.post([this, config, request = next_request("")] {
            end_run();
            begin_run(config, request);
        });
    }

    void stop(std::function<void()> done) override {
        next_request("stopped");
        worker_.post([this, done = std::move(done)] {
            end_run();
            if (done) done();
        });
    }

    SenderStatus status() const override {
        const std::scoped_lock lock(mutex_);
        return snapshot_.status;
    }

    SenderStats stats() const override {
        const std::scoped_lock lock(mutex_);
        return snapshot_.stats;
    }

    Subscription subscribe_preview(Presenter& presenter) override { return previews_->add(presenter); }

private:
    // From here on, a run that is still winding down is not heard.
    std::uint64_t next_request(const char* detail) {
        const std::scoped_lock lock(mutex_);
        snapshot_ = {.status = {.detail = detail}};
        return ++newest_request_;
    }

    void begin_run(const SenderConfig& config, std::uint64_t request) {
        run_.emplace(config, options_, tickets_, worker_,
                     [this](VideoFrame frame) { previews_->show(std::move(frame)); });
        worker_.start_ticking(tick_period, [this, request] { publish(request, run_->tick()); });
    }

    void end_run() {
        worker_.stop_ticking();
        run_.reset();
        previews_->for_each(&PresenterLease::clear);
    }

    void publish(std::uint64_t request, SenderSnapshot snapshot) {
        const std::string& cause = snapshot.status.detail;
        if (cause == "no_video" || cause.starts_with("source: "))
            previews_->for_each(&PresenterLease::freeze);
        const std::scoped_lock lock(mutex_);
        if (request == newest_request_) snapshot_ = std::move(snapshot);
    }

    TicketProvider& tickets_;
    const SenderEngineOptions options_;
    const std::shared_ptr<Previews> previews_ = std::make_shared<Previews>();

    mutable std::mutex mutex_;
    std::uint64_t newest_request_ = 0;
    SenderSnapshot snapshot_;

    std::optional<SenderRun> run_;
    Worker worker_;
};

}  // namespace

std::unique_ptr<SenderEngine> make_sender_engine(TicketProvider& tickets, SenderEngineOptions options) {
    return std::make_unique<SenderEngineImpl>(tickets, std::move(options));
}

}  // namespace halvorune::media
