// The main window over a real connection to a stage. Its screens are bare widgets, whose properties a test
// sets as a real screen would.
#pragma once

#include <gmock/gmock.h>

#include <QApplication>

#include "desktop/kit/forms/form_field.h"
#include "desktop/shell/account/session_account.h"
#include "desktop/shell/shell_window.h"
#include "tests/support/screen_bench.h"
#include "tests/support/widgets.h"

namespace halvorune::desktop::shell {

using namespace std::chrono_literals;
using namespace test;
namespace seeded = stage::seeded;

class ShellFixture : public testing::Test {
protected:
    ShellFixture() { open_window(); }

    // Anew, with the configuration as it stands.
    void open_window() {
        window.reset();
        window = std::make_unique<ShellWindow>(bench.context, account, table);
        show_window(window.get());
    }

    // Past the sign-in page.
    void sign_in(const QString& email) {
        bench.client.sign_in(email);
        if (!run_until([&] { return !account.is_loading(); })) throw std::runtime_error("still loading");
        settle();
    }

    // The member comes back to the window, which then reads the account again.
    void activate() {
        QEvent event(QEvent::WindowActivate);
        QApplication::sendEvent(window.get(), &event);
        finish_requests();
    }

    void finish_requests() {
        if (!run_until([&] { return bench.context.api.is_idle(); })) throw std::runtime_error("no answer");
        settle();
    }

    void click(const QString& name) { test::click(window.get(), name); }
    void choose_from_account_menu(const QString& item) {
        click("person");
        click(item);
    }
    // Into whatever has the keyboard, in place of its text.
    void enter(const QString& text) {
        QWidget* editor = window->focusWidget();
        fill(editor, text);
        press(editor, Qt::Key_Return);
    }

    bool is_shown(const QString& name) const { return test::is_shown(window.get(), name); }
    QString text_of(const QString& name) const { return test::text_of(window.get(), name); }
    QString error_of(const QString& field) const {
        return find<kit::FormField>(window.get(), field)->error();
    }
    testing::AssertionResult comes_to_show(const QString& text) const {
        if (run_until([&] { return visible_texts(window.get()).contains(text); }))
            return testing::AssertionSuccess();
        return testing::AssertionFailure()
               << "it shows: " << visible_texts(window.get()).join(" | ").toStdString();
    }
    // Null while it isn't built.
    QWidget* screen(const QString& key) const {
        return find(window.get(), "screens")->findChild<QWidget*>(key, Qt::FindDirectChildrenOnly);
    }
    QString status(const char* key) const { return bench.status.document()[key].toString(); }
    bool reaches_screen(const QString& key) const {
        return run_until([&] { return status("screen") == key; });
    }

    static QWidget* make_screen(AppContext& context, QWidget* parent) {
        auto* screen = new QWidget(parent);
        if (on_build) on_build(context, *screen);
        return screen;
    }
    static inline std::function<void(AppContext&, QWidget& screen)> on_build;
    static constexpr ScreenEntry table[] = {{"channels", make_screen}, {"control", make_screen},
                                            {"history", make_screen},  {"stream", make_screen},
                                            {"team", make_screen},     {"viewers", make_screen},
                                            {"watch", make_screen}};
    void TearDown() override { on_build = {}; }

    stage::Stage stage;
    ScreenBench bench{stage, {}};
    LaunchConfig& config = bench.client.config;
    SessionAccount account{bench.services.session(), bench.services.client(), bench.services.sign_in(),
                           config};
    std::unique_ptr<ShellWindow> window;
};

}  // namespace halvorune::desktop::shell
