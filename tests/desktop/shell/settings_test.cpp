#include "desktop/connection/http/http_diagnostics_transport.h"
#include "desktop/kit/messages/dialog.h"
#include "desktop/services/diagnostics/diagnostics.h"
#include "desktop/shell/settings/release_notes.h"
#include "tests/desktop/shell/shell_fixture.h"
#include "tests/support/update_bench.h"

namespace halvorune::desktop::shell {
namespace {

class SettingsTest : public ShellFixture {
protected:
    SettingsTest() {
        sign_in(seeded::member);
        window->set_version("1.2.0");
        window->set_diagnostics(&diagnostics);
        window->set_updater(updates.service.get());
    }

    void click_in(const QString& parent, const QString& name) {
        test::click(find(window.get(), parent), name);
    }
    kit::Button* forced_restart() {
        return find<kit::Dialog>(window.get(), "forced_update")->submit_button();
    }

    LogStore log;
    api::HttpDiagnosticsTransport transport{bench.services.client()};
    services::Diagnostics diagnostics{transport,
                                      log,
                                      {},
                                      api::client_context("1.2.0"),
                                      bench.services.session().install_id(),
                                      {.anonymous_interval = 1ms}};
    UpdateBench updates;
    const UpdateInstallError refusal{UpdateInstallError::Kind::apply_failed, "no"};
};

TEST_F(SettingsTest, SendsTheLogAndSaysHowItWent) {
    log.append({QDateTime::currentMSecsSinceEpoch(), LogLevel::info, "app", "a line"});
    choose_from_account_menu("settings");
    stage.fail_next("/diagnostics/anonymous", {.status = 400});
    click("send_logs");
    EXPECT_TRUE(comes_to_show("Couldn’t send. Try again."));
    click("send_logs");
    EXPECT_TRUE(comes_to_show("Sent"));

    stage.hold_next("/diagnostics/anonymous");
    click("send_logs");
    EXPECT_EQ(text_of("send_logs"), "Sending…");
    click("send_diagnostics");
    EXPECT_FALSE(diagnostics.enabled());
    EXPECT_EQ(text_of("send_logs") + text_of("logs_note"), "Send logs");
    EXPECT_FALSE(find(window.get(), "send_logs")->isEnabled());
}

TEST_F(SettingsTest, ChecksForUpdatesAndRestartsIntoOne) {
    choose_from_account_menu("settings");
    EXPECT_EQ(text_of("app_version"), "Halvorune 1.2.0 · beta");
    updates.server.answer(500, "");
    click("check_for_updates");
    EXPECT_TRUE(comes_to_show("Couldn’t check for updates. Try again."));
    updates.offer("1.2.0");
    EXPECT_EQ(text_of("update_note"), "Up to date");
    updates.offer("1.3.0");
    EXPECT_EQ(text_of("update_note"), "Downloading 1.3.0…");
    updates.finish_download();
    EXPECT_EQ(text_of("check_for_updates"), "Restart to update");
    click("check_for_updates");
    EXPECT_EQ(updates.quits, 1);

    window->set_updater(nullptr);
    choose_from_account_menu("settings");
    EXPECT_EQ(text_of("update_note"), "Updates are off in this build");
    EXPECT_FALSE(is_shown("check_for_updates") || is_shown("update_banner"));
}

TEST_F(SettingsTest, TheBannerOffersAnOptionalUpdateAndAsksBeforeEndingLiveWork) {
    updates.offer("1.3.0");
    EXPECT_FALSE(is_shown("update_banner"));
    updates.finish_download();
    click_in("update_banner", "message_dismiss");
    EXPECT_FALSE(is_shown("update_banner"));

    updates.offer("1.3.0");
    updates.apply_outcome = refusal;
    click_in("update_banner", "message_action");
    EXPECT_EQ(text_of("update_banner"), "Halvorune couldn't restart to update. Try again.");

    updates.apply_outcome.reset();
    screen(window->current_screen())->setProperty(screen_property::leave_warning, "You are live.");
    click_in("update_banner", "message_action");
    EXPECT_EQ(updates.quits, 0);
    test::click(find<kit::ConfirmDialog>(window.get())->submit_button());
    EXPECT_EQ(updates.quits, 1);
}

TEST_F(SettingsTest, AForcedUpdateInsistsUntilTheFeedRelents) {
    updates.offer("1.3.0", "1.3.0");
    EXPECT_EQ(forced_restart()->text(), "Downloading…");
    updates.finish_download();
    press(find(window.get(), "forced_update"), Qt::Key_Escape);
    EXPECT_EQ(text_of("forced_update_line"), "Restart Halvorune to update to 1.3.0.");
    EXPECT_FALSE(is_shown("update_banner"));

    updates.apply_outcome = refusal;
    test::click(forced_restart());
    EXPECT_TRUE(comes_to_show("Halvorune couldn't restart to update. Try again."));

    updates.offer("1.3.0");
    EXPECT_FALSE(is_shown("forced_update"));
    EXPECT_EQ(text_of("update_banner"), "Update ready");
}

TEST_F(SettingsTest, AForcedUpdateThatNeverVerifiesOffersToTryAgainOrQuit) {
    updates.retry = std::chrono::hours(1);
    updates.restart();
    window->set_updater(updates.service.get());
    const UpdateInstallError unverified{UpdateInstallError::Kind::download_failed,
                                        "doesn't match its SHA-256"};
    updates.offer("1.3.0", "1.3.0");
    updates.finish_download(unverified);
    const auto* dialog = find<kit::Dialog>(window.get(), "forced_update");
    EXPECT_EQ(forced_restart()->text(), "Try again");
    EXPECT_TRUE(comes_to_show("Halvorune couldn't download the update."));
    ASSERT_TRUE(dialog->cancel_button()->isVisible());
    EXPECT_EQ(dialog->cancel_button()->text(), "Quit");

    // A download that never ends can be left too.
    test::click(forced_restart());
    EXPECT_EQ(updates.downloads.size(), 2);
    EXPECT_EQ(forced_restart()->text(), "Downloading…");
    EXPECT_TRUE(dialog->cancel_button()->isVisible() && dialog->cancel_button()->isEnabled());

    screen(window->current_screen())->setProperty(screen_property::leave_warning, "You are live.");
    test::click(dialog->cancel_button());
    EXPECT_EQ(updates.quits, 0);
    const auto* confirm = find<kit::ConfirmDialog>(window.get());
    EXPECT_EQ(confirm->submit_button()->text(), "Quit");
    test::click(confirm->submit_button());
    EXPECT_EQ(updates.quits, 1);
}

TEST(ReleaseNotes, KeepOnlyWhatConcernsTheApplication) {
    EXPECT_EQ(app_release_notes("## 1.3\n\n### App\n\nours\n \n### Service\ntheirs"), "## 1.3\n\nours");
    EXPECT_EQ(app_release_notes("### Apps\nours"), "ours");
    EXPECT_EQ(app_release_notes("## 1.3\n### Service\ntheirs\n"), "## 1.3\n### Service\ntheirs\n");
}

}  // namespace
}  // namespace halvorune::desktop::shell
