#include "desktop/services/viewer_pool.h"

#include <gtest/gtest.h>

#include "media/present/null_presenter.h"

namespace halvorune::desktop {
namespace {

struct FakeEngine final : media::ViewerEngine {
    explicit FakeEngine(int& count) : alive(++count) {}
    ~FakeEngine() override { --alive; }

    void join(const media::StreamRef& stream) override {
        joined = stream.id;
        ++joins;
    }
    void leave() override { joined.clear(); }
    void attach(media::Presenter& to) override { presenter = &to; }
    void detach() override { presenter = nullptr; }
    media::ViewerStatus status() const override { return {}; }
    media::ViewerStats stats() const override { return {.decoder = "for " + joined}; }

    int& alive;
    int joins = 0;
    std::string joined;
    media::Presenter* presenter = nullptr;
};

struct ViewerPoolTest : testing::Test {
    ViewerPoolTest() {
        pool->schedule = [this](auto task) { deferred.push_back(std::move(task)); };
    }
    ViewerPool::Handle attach(const std::string& id, media::Presenter& presenter) {
        return pool->attach({media::StreamRef::Kind::viewer, id}, presenter);
    }
    static FakeEngine& engine_of(const ViewerPool::Handle& handle) {
        return *static_cast<FakeEngine*>(handle.engine());
    }

    int engines = 0;
    media::NullPresenter a, b, c;
    std::vector<std::function<void()>> deferred;
    std::optional<ViewerPool> pool{[this] { return std::make_unique<FakeEngine>(engines); }};
};

TEST_F(ViewerPoolTest, TilesOfOneStreamShareAnEngineThatDrawsOnTheNewest) {
    auto first = attach("one", a), second = attach("one", b), third = attach("one", c);
    const FakeEngine& engine = engine_of(first);
    EXPECT_EQ(engines, 1);
    EXPECT_EQ(engine.joins, 1);
    EXPECT_EQ(engine.presenter, &c);

    first.reattach();
    EXPECT_EQ(engine.presenter, &a);
    second.reset();
    EXPECT_EQ(engine.presenter, &a);
    first.reset();
    EXPECT_EQ(engine.presenter, &c);
}

TEST_F(ViewerPoolTest, OnlyTheLatestGracePeriodRetiresAStream) {
    const auto older = attach("older", b);
    auto handle = attach("one", a);
    const FakeEngine& engine = engine_of(handle);
    handle.reset();
    EXPECT_EQ(engine.presenter, nullptr);
    EXPECT_EQ(pool->current_view().decoder, "for older");

    attach("one", a).reset();
    deferred.at(0)();
    EXPECT_EQ(engine.joined, "one");
    EXPECT_EQ(engine.joins, 1);
    deferred.at(1)();
    EXPECT_EQ(engine.joined, "");
    EXPECT_EQ(&engine_of(attach("two", a)), &engine);
}

TEST_F(ViewerPoolTest, KeepsFourSparesAndMayDieBeforeItsRetirements) {
    for (const char* id : {"1", "2", "3", "4", "5", "6"}) attach(id, a).reset();
    for (int i = 0; i < 5; ++i) deferred.at(i)();
    EXPECT_EQ(engines, 5);

    pool.reset();
    deferred.at(5)();
    EXPECT_EQ(engines, 0);
}

}  // namespace
}  // namespace halvorune::desktop
