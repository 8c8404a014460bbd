// The titles of each Channel's next Broadcasts, as last read from the service or saved to it, and the one
// dialog in which they are edited. Only a Channel that has a tile has its run sheet read, so that the reads
// of tiles still to come hold up no other request. UI thread only.
#pragma once

#include <QFuture>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QStringList>

#include "desktop/screens/control/channels/channel_info.h"
#include "desktop/screens/control/room.h"

namespace halvorune::desktop::control {

class RunSheetDialog;
class TileBoard;

// Nothing unless "titles" is an array of texts.
std::optional<QStringList> read_run_sheet(const QJsonValue& json);

class RunSheets : public QObject {
    Q_OBJECT

public:
    // The dialog opens over `screen`.
    RunSheets(const Room& room, const TileBoard& tiles, QWidget* screen)
        : room_(room), tiles_(tiles), screen_(screen) {}
    ~RunSheets() override;

    // Reads the run sheets of the tiles' Channels that have moved on or that are queued, and forgets those of
    // the Channels that are gone. Called before the tiles take the same list, as a tile made from it reads
    // its own.
    void set_channels(const Channels& channels);
    // For the next `set_channels`.
    void queue_reload(const QString& channel_id) { reloads_.insert(channel_id); }
    // Reads the run sheet of the Channel whose tile has just been made.
    void tile_made(const QString& channel_id);

    // Empty while it has not been read.
    QStringList run_sheet_of(const QString& channel_id) const { return sheets_.value(channel_id); }

    // Raises the dialog that is open, whichever Channel's it is.
    void open_run_sheet(const ChannelInfo& channel);

signals:
    void changed(const QString& channel_id, const QStringList& titles);
    void saved();

private:
    QFuture<api::Result<QStringList>> fetch(const QString& channel_id) const;
    void load_run_sheet(const QString& channel_id);
    void store(const QString& channel_id, const QStringList& titles);
    void fill_titles(RunSheetDialog* dialog);
    void fill_done(RunSheetDialog* dialog) const;
    void set_run_sheet(RunSheetDialog* dialog);

    const Room& room_;
    const TileBoard& tiles_;
    QWidget* screen_;
    Channels channels_;
    QHash<QString, QStringList> sheets_;
    QHash<QString, int> versions_;  // Tell a load that a later load, or a save, has overtaken it.
    QSet<QString> reloads_;
    QPointer<RunSheetDialog> dialog_;
};

}  // namespace halvorune::desktop::control
