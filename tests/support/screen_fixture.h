// A test fixture of one screen, in a window of its own, against a stage.
#pragma once

#include <gtest/gtest.h>

#include <QDialog>

#include <memory>
#include <optional>

#include "desktop/kit/layout/building.h"
#include "tests/support/screen_bench.h"
#include "tests/support/widgets.h"

namespace halvorune::test {

// Each of these is mangled by one careless way of showing a text.
inline const QStringList awkward_texts{"Save 5%2 off", "R&D", "<img src=\"/dev/zero\">"};

class ScreenFixture : public testing::Test {
protected:
    // `make` takes the AppContext and a parent, as the shell's factories do.
    template <typename Make>
    void open(Make make, const QString& email = stage::seeded::admin) {
        bench.emplace(stage, email);
        screen.reset(make(bench->context, &window));
        desktop::kit::vbox(0, &window)->addWidget(screen.get());
        show_window(&window, {1240, 800});
    }

    void leave_and_return() {
        screen->hide();
        screen->show();
        settle();
    }

    // Each of these three waits.
    [[nodiscard]] bool shows(const QString& text) {
        return run_until([&] { return visible_texts(screen.get()).contains(text); });
    }
    [[nodiscard]] bool holds(const QString& operation) {
        return run_until([&] { return stage.held(operation) > 0; });
    }
    [[nodiscard]] bool all_answered() {
        return run_until([&] { return bench->context.api.is_idle(); });
    }

    QWidget* widget(const QString& name) const { return find(screen.get(), name); }
    QString text(const QString& name) const { return text_of(screen.get(), name); }
    // Null when none is open.
    QDialog* dialog() const {
        auto* found = try_find<QDialog>(screen.get());
        return found && found->isVisible() ? found : nullptr;
    }

    stage::Stage stage;
    std::optional<ScreenBench> bench;
    QWidget window;
    std::unique_ptr<QWidget> screen;
};

}  // namespace halvorune::test
