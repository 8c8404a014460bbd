#include "tests/support/studio.h"

#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <stdexcept>

#include "tests/support/qt.h"

namespace halvorune::test {

Program& Studio::go_live(const QString& channel, const QString& source) {
    QJsonObject config = stage.launch_config(stage::seeded::admin);
    const QJsonObject stream{
        {"channel", channel}, {"source", source}, {"go_live_title", channel}, {"go_live_after_ready_s", 0}};
    config["autopilot"] = QJsonObject{{"stream", stream}};

    Program& program = programs_.emplace_back(QString::fromStdString(senders_screen_.display()));
    program.set_config(config);
    program.start();
    if (!run_until([&] { return sender_of(program)["state"] == "live"; })) {
        throw std::runtime_error("the sender did not go live:\n" + program.log().toStdString());
    }
    return program;
}

Program& Studio::sign_in(const QString& email, int tiles) {
    QJsonObject config = stage.launch_config(email);
    config["window"] = QJsonObject{{"x", 0}, {"y", 0}, {"width", 1920}, {"height", 1080}};

    Program& program = programs_.emplace_back(QString::fromStdString(watchers_display()));
    program.set_config(config);
    program.start();
    if (!run_until(
            [&] { return program.status()["push_connected"].toBool() && playing_tiles(program) >= tiles; })) {
        throw std::runtime_error("the watcher did not get its picture:\n" + program.log().toStdString());
    }
    return program;
}

void Studio::drop(const Program& program) {
    programs_.remove_if([&](const Program& candidate) { return &candidate == &program; });
}

void Studio::click(int x, int y) const {
    QProcess::execute("env", {"DISPLAY=" + QString::fromStdString(watchers_display()), "xdotool", "mousemove",
                              QString::number(x), QString::number(y), "mousedown", "1", "mouseup", "1"});
}

QJsonObject sender_of(const Program& program) {
    return program.status()["sender"].toObject();
}

QJsonArray tiles_of(const Program& program) {
    return program.status()["tiles"].toArray();
}

int playing_tiles(const Program& program) {
    const QJsonArray tiles = tiles_of(program);
    return static_cast<int>(std::count_if(tiles.begin(), tiles.end(), [](const QJsonValue& tile) {
        return tile["state"] == "live" && tile["frames_presented"].toInteger() > 0;
    }));
}

void serve_for(std::chrono::milliseconds time) {
    QEventLoop loop;
    QTimer::singleShot(time, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

}  // namespace halvorune::test
