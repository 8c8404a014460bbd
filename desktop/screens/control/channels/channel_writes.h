// Turns what the user asks of a tile into operations at the service. A tile is busy while its write is under
// way, and shows what went wrong. Nothing is sent for a Channel that is gone, busy or in the wrong state by
// then. UI thread only.
#pragma once

#include <QObject>

#include "desktop/screens/control/channels/channel_info.h"
#include "desktop/screens/control/room.h"

namespace halvorune::desktop::kit {
class Form;
}

namespace halvorune::desktop::control {

class ChannelTile;
class RunSheets;
class TileBoard;

class ChannelWrites : public QObject {
    Q_OBJECT

public:
    // Confirmations open over `screen`.
    ChannelWrites(const Room& room, const TileBoard& tiles, const RunSheets& run_sheets, QWidget* screen);

    // Serves the tile's requests and its Note form from now on.
    void serve(ChannelTile* tile);

    // Without a title, the service takes the one that is up next.
    void go_live(const QString& channel_id, const QString& title);
    void stop(const QString& channel_id);
    void end_session(const QString& channel_id);
    void save_title(const QString& channel_id, const QString& title, bool and_go_live);
    void remove_note(const QString& channel_id);

signals:
    // Whatever came of it, the Channels may have changed.
    void finished();

private:
    struct PendingWrite {
        QString channel_id;
        QString operation;
        QJsonObject params;
        QJsonObject body;
        QString verb;  // Completes "Couldn't …".
        std::function<void(ChannelTile&, const api::ApiResult&)> on_ok;
        std::function<bool(ChannelTile&, const api::ApiError&)> on_error;  // True: dealt with.
        int attempts = 2;  // A conflict is often only a race with somebody else's write.
    };

    // Null when the Channel has no tile, or a busy one.
    const ChannelInfo* idle_channel(const QString& channel_id) const;
    void bind_note_form(ChannelTile* tile, kit::Form* form);
    void write(const PendingWrite& pending);
    void on_write_done(PendingWrite pending, const api::ApiResult& result);
    void show_outcome(ChannelTile& tile, const PendingWrite& pending, const api::ApiResult& result);

    const Room& room_;
    const TileBoard& tiles_;
    const RunSheets& run_sheets_;
    QWidget* screen_;
};

}  // namespace halvorune::desktop::control
