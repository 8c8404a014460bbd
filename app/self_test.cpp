#include "app/self_test.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <optional>
#include <ostream>
#include <thread>

#include "desktop/kit/video/video_tile.h"
#include "desktop/services/status_file.h"
#include "desktop/shell/shell.h"
#include "media/present/null_presenter.h"

namespace halvorune::desktop {

namespace {

using media::NullPresenter;

class Checklist {
public:
    explicit Checklist(std::ostream& out) : out_(out) {}

    void check(bool ok, const QString& text) {
        out_ << "self-test: " << (ok ? "ok     " : "FAILED ") << text.toStdString() << '\n';
        passed_ = passed_ && ok;
    }

    int finish() {
        out_ << "self-test: " << (passed_ ? "passed" : "FAILED") << std::endl;
        return passed_ ? 0 : 1;
    }

private:
    std::ostream& out_;
    bool passed_ = true;
};

class TileWindow : public QMainWindow {
public:
    explicit TileWindow(media::Presenter& presenter) : tile_(new VideoTile(presenter, this)) {
        setWindowTitle("Halvorune self-test");
        setCentralWidget(tile_);
        resize(640, 360);
    }

    const VideoTile& tile() const { return *tile_; }

private:
    VideoTile* tile_;
};

// Runs the event loop meanwhile. Gives the milliseconds that it took, or nothing at the deadline.
std::optional<qint64> wait_for_frames(const NullPresenter& presenter, const SelfTestOptions& options) {
    QElapsedTimer elapsed;
    elapsed.start();
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (presenter.presented() >= options.frames) loop.exit(0);
    });
    QTimer::singleShot(options.deadline, &loop, [&loop] { loop.exit(1); });
    poll.start(std::chrono::milliseconds(5));
    return loop.exec() == 0 ? std::optional(elapsed.elapsed()) : std::nullopt;
}

std::uint64_t frames_while_blocked(const NullPresenter& presenter, std::chrono::milliseconds block) {
    const std::uint64_t before = presenter.presented();
    std::this_thread::sleep_for(block);
    return presenter.presented() - before;
}

void check_shell_opens(Checklist& list, Shell& shell) {
    shell.show();
    shell.show_default_screen();
    const QString screen = shell.current_screen();
    list.check(shell.isVisible(), "the shell opens, on " + (screen.isEmpty() ? "sign-in" : screen));
}

void check_presenting(Checklist& list, const SelfTestOptions& options) {
    NullPresenter presenter;
    TileWindow window(presenter);
    window.show();
    const std::optional<qint64> took_ms = wait_for_frames(presenter, options);
    const std::uint64_t unaided = took_ms ? frames_while_blocked(presenter, options.block) : 0;

    const VideoTile& tile = window.tile();
    list.check(tile.testAttribute(Qt::WA_NativeWindow) && tile.internalWinId() != 0 && !tile.isWindow(),
               "the video tile is a native child window");
    if (took_ms) {
        list.check(true, QString("%1 frames presented in %2 ms").arg(options.frames).arg(*took_ms));
    } else {
        list.check(false, QString("only %1 of %2 frames presented within %3 ms")
                              .arg(presenter.presented())
                              .arg(options.frames)
                              .arg(options.deadline.count()));
    }
    const media::PixelSize size = presenter.last_size();
    list.check(presenter.last_window() == tile.native_window() && !size.empty(),
               QString("frames went to the tile's window, %1x%2 px").arg(size.width).arg(size.height));
    list.check(presenter.thread_id() != std::this_thread::get_id(), "the presenter runs on its own thread");
    list.check(unaided > 0, QString("%1 frames presented while the UI thread was blocked for %2 ms")
                                .arg(unaided)
                                .arg(options.block.count()));

    window.close();
    presenter.stop();
    list.check(!presenter.has_thread(), "the presenter thread stopped");
}

void check_status_file(Checklist& list, const StatusFile& status) {
    if (!status.path().isEmpty()) list.check(status.write(), "wrote the status file " + status.path());
}

}  // namespace

int run_self_test(std::ostream& out, const SelfTestOptions& options, Shell* shell) {
    Checklist list(out);
    if (shell) check_shell_opens(list, *shell);
    check_presenting(list, options);
    if (shell) check_status_file(list, shell->context().status);
    return list.finish();
}

}  // namespace halvorune::desktop
