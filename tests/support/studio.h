// Real programs around one stage: senders on one screen, and whoever watches on another.
#pragma once

#include <QJsonArray>

#include <list>

#include "stage/stage.h"
#include "tests/support/program.h"
#include "tests/support/x_server.h"

namespace halvorune::test {

class Studio {
public:
    static inline const QStringList channels{"Main", "Drone 1", "Drone 2", "Drone 3"};

    explicit Studio(const stage::Options& options = {}) : stage(options) {}

    // Each throws when the program does not get that far.
    Program& go_live(const QString& channel, const QString& source);
    // In a window that fills the watchers' screen, with that many tiles presenting.
    Program& sign_in(const QString& email, int tiles = 0);
    // Ends the program without ceremony.
    void drop(const Program& program);

    const std::string& watchers_display() const { return watchers_screen_.display(); }
    void click(int x, int y) const;

    stage::Stage stage;

private:
    XServer senders_screen_{1280, 800};
    XServer watchers_screen_{1920, 1080};
    std::list<Program> programs_;
};

QJsonObject sender_of(const Program& program);
QJsonArray tiles_of(const Program& program);
// The tiles that are live and have presented a picture.
int playing_tiles(const Program& program);

// Serves the stage for that long.
void serve_for(std::chrono::milliseconds time);

}  // namespace halvorune::test
