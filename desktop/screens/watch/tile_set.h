// The tiles of the Broadcasts in view: each a presenter, its frame, and its claim on a stream. UI thread
// only.
#pragma once

#include <QJsonArray>
#include <QObject>

#include <memory>

#include "desktop/screens/watch/selection.h"
#include "desktop/services/ui_dispatcher.h"
#include "desktop/shell/screen.h"
#include "media/engine/ticket_provider.h"

namespace halvorune::desktop::watch {

class TileFrame;

class TileSet : public QObject {
    Q_OBJECT

public:
    // What a tick has learnt from the engines. Acting on it can destroy tiles, so that is left to the caller.
    struct News {
        struct Ended {
            QString broadcast_id;
            std::string detail;
        };

        std::vector<Ended> ended;
        QSet<QString> waiting_channels;  // Those whose tile waits for the Broadcast's signal.
    };

    // The frames become children of `area`, which outlives the set.
    TileSet(AppContext& context, QWidget* area);
    ~TileSet() override;

    // Adds, ends and removes tiles until they match the entries.
    void sync(const ViewEntries& entries);
    // Shows these entries' frames and hides the others. Gives those shown, in the entries' order.
    std::vector<TileFrame*> show_only(const ViewEntries& visible);
    // Tiles play only while the screen is shown.
    void set_shown(bool shown);
    void clear();

    // Brings the engines' state to the frames.
    News tick(const Selection& selection, bool show_latency, std::int64_t now_ms);
    // Asks for a ticket, to learn whether another device has really taken over.
    void confirm_replaced();
    QJsonArray status() const;

signals:
    void focus_requested(const QString& broadcast_id);
    void remove_requested(const QString& broadcast_id);
    void ticket_failed(const QString& broadcast_id, halvorune::media::TicketError error);

private:
    struct TileSession;

    TileSession* find_tile(const QString& broadcast_id) const;
    void add_tile(const ViewEntry& entry);
    void join(TileSession& tile);

    AppContext& context_;
    QWidget* const area_;
    UiDispatcher dispatcher_;
    std::vector<std::unique_ptr<TileSession>> tiles_;
    bool shown_ = false;
    bool confirming_ = false;
};

}  // namespace halvorune::desktop::watch
