/*
 * Tries the capture preview on a source that hangs in open() or breaks on request. The test flips
 * flags in a shared Device, and MoodySource obeys them while a real pattern source delivers the
 * frames. The preview works in the background, so the helpers poll it until it shows the expected
 * state or time runs out.
 */
#include "media/engine/capture_preview.h"

#include <gtest/gtest.h>

#include <atomic>

#include "media/present/null_presenter.h"
#include "tests/support/wait.h"

namespace halvorune::media {
namespace {

using namespace std::chrono_literals;
using test::wait_until;

// Shared by the test, the factory and the sources, so it outlives a preview that goes away during
// an open().
struct Device {
    test::Watched<bool> hangs{false};
    std::atomic<bool> broken = false;
    std::atomic<int> users = 0;
};

// The real pattern, behind a driver that misbehaves on request.
class MoodySource final : public CaptureSource {
public:
    MoodySource(std::shared_ptr<Device> device, std::unique_ptr<CaptureSource> pattern)
        : device_(std::move(device)), pattern_(std::move(pattern)) {
        ++device_->users;
    }
    ~MoodySource() override {
        // Members would be destroyed after this body, so the pattern is released by hand: users
        // must not reach 0 while the real source still exists.
        pattern_.reset();
        --device_->users;
    }

    bool open(const SourceSpec& spec) override {
        // Blocks like a hung driver. broken is read after the wait, so a change made during the
        // hang counts.
        const bool let_go = device_->hangs.wait_for(false);
        return let_go && !device_->broken && pattern_->open(spec);
    }
    void start(FrameCallback on_frame) override { pattern_->start(std::move(on_frame)); }
    void stop() override { pattern_->stop(); }
    Mode mode() const override { return pattern_->mode(); }
    std::optional<Trouble> trouble() const override {
        return device_->broken ? std::optional(Trouble::failing) : std::nullopt;
    }
    std::string error() const override { return "broken"; }

private:
    std::shared_ptr<Device> device_;
    std::unique_ptr<CaptureSource> pattern_;
};

struct CapturePreviewTest : testing::Test {
    void make_preview(std::chrono::milliseconds timeout) {
        const auto factory = [device = device](const SourceSpec& spec) -> std::unique_ptr<CaptureSource> {
            auto pattern = make_source(spec);
            return pattern ? std::make_unique<MoodySource>(device, std::move(pattern)) : nullptr;
        };
        preview = make_capture_preview(
            presenter, factory, [](const std::string&) {}, timeout);
    }
    bool frames_flow() {
        // before is read once, when the helper is called, so three new frames are needed to pass.
        return wait_until(
            [&, before = preview->frames_received()] { return preview->frames_received() > before + 2; });
    }
    bool reports(const std::string& error) {
        return wait_until([&] { return preview->last_error() == error; });
    }
    void let_go() { device->hangs.set(false); }

    std::shared_ptr<Device> device = std::make_shared<Device>();
    NullPresenter presenter;  // Without a window, as behind a hidden tile.
    // Declared last and so destroyed first, while the presenter still exists.
    std::unique_ptr<CapturePreview> preview;
};

TEST_F(CapturePreviewTest, TheNewestRequestWinsAndEveryCloseCompletesWithTheSourceFree) {
    make_preview(test::patience);
    // Shared with the callbacks, which a test that fails early leaves to the preview's end.
    const auto completed_free = std::make_shared<std::atomic<int>>(0);
    for (const char* uri : {"pattern:320x180", "nonsense:", "pattern:320x200"}) {
        preview->open(uri);
        // Adds 1 only if no source is alive when the close completes. The total of 3 includes the
        // URI that has no source.
        preview->close([completed_free, device = device] { *completed_free += device->users == 0; });
    }
    preview->open("pattern:320x240");
    ASSERT_TRUE(wait_until([&] { return preview->height() == 240; }));
    EXPECT_TRUE(frames_flow());
    EXPECT_EQ(*completed_free, 3);

    preview->open("nonsense:");
    // Checked without a wait: a new open() has to drop the old height at once.
    EXPECT_EQ(preview->height(), 0);
    EXPECT_TRUE(reports("no source for nonsense:"));
}

TEST_F(CapturePreviewTest, ABrokenSourceIsTriedAgainAndItsErrorCleared) {
    make_preview(test::patience);
    preview->open("pattern:320x180");
    ASSERT_TRUE(frames_flow());
    device->broken = true;
    EXPECT_TRUE(reports("broken"));
    ASSERT_TRUE(wait_until([&] { return preview->height() == 0; }));

    device->broken = false;
    // open() isn't called again, so the preview has to retry by itself.
    EXPECT_TRUE(reports(""));
    EXPECT_TRUE(frames_flow());
}

TEST_F(CapturePreviewTest, SurvivesAnOpenThatReturnsAfterItsTimeOut) {
    make_preview(20ms);
    device->hangs.set(true);
    preview->open("pattern:320x180");
    EXPECT_TRUE(reports("the source didn't open within 20 ms"));
    let_go();
    EXPECT_TRUE(frames_flow());
    EXPECT_TRUE(reports(""));

    device->hangs.set(true);
    preview->open("pattern:320x200");
    EXPECT_TRUE(reports("the source didn't open within 20 ms"));
    // open() still hangs here and is let go only afterwards, so the preview's end can't rely on
    // its return. The source must then free itself.
    preview.reset();
    let_go();
    EXPECT_TRUE(wait_until([&] { return device->users == 0; }));
}

}  // namespace
}  // namespace halvorune::media
