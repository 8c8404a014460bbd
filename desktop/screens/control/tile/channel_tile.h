// One Channel in the control room: its Note, its real stream, and its footer. The tile never calls the
// service: what the user asks for leaves it as a signal, and the outcome comes back through its setters.
// UI thread only.
#pragma once

#include <QJsonObject>
#include <QWidget>

#include "desktop/screens/control/room.h"
#include "desktop/screens/control/tile/tile_view.h"
#include "desktop/screens/control/viewers/presence.h"

class QStackedLayout;

namespace halvorune::desktop::kit {
class EmptyState;
class Form;
class NoteEditor;
class VideoTileFrame;
}  // namespace halvorune::desktop::kit

namespace halvorune::desktop::control {

class TileFooter;
class TileVideo;

// What the status file says of a tile, from what it knows.
struct TileStatus {
    ChannelInfo info;
    qsizetype run_sheet_next = 0;
    std::optional<ChannelPresence> presence;
    // None: as a tile that follows no stream yet, such as one that is still to be made.
    std::optional<View> view;
    std::optional<StreamReading> reading;
    std::optional<media::StreamRef> stream;
};

QJsonObject tile_status_json(const TileStatus& status);

class ChannelTile : public QWidget {
    Q_OBJECT

public:
    using View = control::View;
    using ViewState = control::ViewState;

    ChannelTile(const ChannelInfo& info, ViewerPool& pool, PresenterFactory make_presenter,
                bool preview_allowed, QWidget* parent);

    void set_info(const ChannelInfo& info);
    // Nothing while the figures are not known.
    void set_presence(const std::optional<ChannelPresence>& presence);
    void set_run_sheet(const QStringList& titles);
    // Whether this member may see a Channel that is only ready.
    void set_preview_allowed(bool allowed);
    // The tile follows its stream only while the screen is shown.
    void set_showing(bool showing);
    void set_selected(bool selected);
    void set_busy(bool busy);
    // An empty text clears the error line.
    void show_error(const QString& text);

    void open_title_edit(bool go_live);
    void close_title_edit();
    bool title_edit_open() const;

    void open_note_editor();
    void hide_note_form();
    bool note_form_open() const;

    // Reads the stream's state and brings the overlays up to date.
    void tick();

    const ChannelInfo& info() const { return info_; }
    const View& view() const { return view_; }
    bool is_busy() const { return busy_; }
    QJsonObject status_json() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

signals:
    void go_live_requested();
    void stop_requested();
    void end_session_requested();
    void title_submitted(const QString& title, bool go_live);
    void note_remove_requested();
    void run_sheet_requested();
    void select_requested();
    // The Note's editor is made when first opened. Its form checks the Note; the tile's owner tells it where
    // to send it.
    void note_form_made(halvorune::desktop::kit::Form* form);

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    void build_note();
    void make_note_editor();
    void build_video_area();
    void build_footer();
    void on_go_live();
    void render();
    void follow_stream();
    void update_overlays();

    ChannelInfo info_;
    std::optional<ChannelPresence> presence_;
    qsizetype run_sheet_next_ = 0;
    bool preview_allowed_;
    bool showing_ = false;
    bool busy_ = false;

    LiveClock live_clock_;
    std::optional<StreamReading> reading_;
    View view_;

    kit::VideoTileFrame* frame_;
    kit::NoteEditor* note_editor_ = nullptr;
    kit::Form* note_form_ = nullptr;
    QWidget* video_area_;
    QStackedLayout* pages_;
    TileVideo* video_page_;
    kit::EmptyState* offline_state_ = nullptr;
    TileFooter* footer_;
};

}  // namespace halvorune::desktop::control
