#include "desktop/services/background_release.h"

namespace halvorune::desktop {

class BackgroundRelease::Handle final : public media::SenderEngine {
public:
    Handle(BackgroundRelease& owner, std::unique_ptr<media::SenderEngine> engine)
        : owner_(owner), engine_(std::move(engine)) {}
    ~Handle() override { owner_.release(std::move(engine_)); }

    void start(const media::SenderConfig& config) override { engine_->start(config); }
    void stop(std::function<void()> done) override { engine_->stop(std::move(done)); }
    media::SenderStatus status() const override { return engine_->status(); }
    media::SenderStats stats() const override { return engine_->stats(); }
    Subscription subscribe_preview(media::Presenter& presenter) override {
        return engine_->subscribe_preview(presenter);
    }

private:
    BackgroundRelease& owner_;
    std::unique_ptr<media::SenderEngine> engine_;
};

std::unique_ptr<media::SenderEngine> BackgroundRelease::wrap(std::unique_ptr<media::SenderEngine> engine) {
    return std::make_unique<Handle>(*this, std::move(engine));
}

void BackgroundRelease::release(std::unique_ptr<media::SenderEngine> engine) {
    std::erase_if(pending_, [](const std::future<void>& release) {
        return release.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    });
    pending_.push_back(
        std::async(std::launch::async, [engine = std::move(engine)]() mutable { engine.reset(); }));
}

}  // namespace halvorune::desktop
