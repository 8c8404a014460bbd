// A whole video tile: header, note, video and footer inside a border that shows its state. UI thread only.
#pragma once

#include <QFrame>
#include <QPointer>

#include "desktop/kit/messages/note.h"
#include "desktop/kit/text/label.h"
#include "desktop/kit/video/video_frame.h"

class QSpacerItem;

namespace halvorune::desktop::kit {

enum class TileState : std::uint8_t { normal = 0, live = 1, attention = 2, idle = 3 };

// All that the corner images of a tile depend on: while it stays equal, they stay good.
struct TilePlacement {
    QRect rect;  // The child's, in the tile's coordinates.
    QSize tile_size;
    TileState state = TileState::normal;
    bool selected = false;

    bool operator==(const TilePlacement&) const = default;
};

class VideoTileFrame : public QFrame {
    Q_OBJECT

public:
    static constexpr int corner_radius = 12;

    struct Spec {
        bool show_header = true;
        TypeStyle title_type = {.px = 17, .weight = 600};
        int header_height = 64;
        bool compact_note = false;
        int note_margin = 0;
        bool fixed_video_height = false;    // The video is exactly 16:9, and spare height goes above it.
        bool own_height_for_width = false;  // The tile answers with `height_for`, instead of its video.
        ARGB backdrop = colour::window;     // What lies behind the tile's rounded corners.

        bool operator==(const Spec&) const = default;
    };

    explicit VideoTileFrame(const Spec& spec, QWidget* parent = nullptr);
    explicit VideoTileFrame(QWidget* parent = nullptr);

    void set_spec(const Spec& spec);
    void set_title(const QString& title, const QString& subtitle);
    // The banner is made for the first note, since most tiles never have one.
    void set_note(const QString& note);
    void add_to_header(QWidget* widget);
    // Just above the video, and at the bottom. Each deletes the one before at once.
    void set_above(QWidget* widget);
    void set_footer(QWidget* widget);
    void set_state(TileState state);
    void set_selected(bool selected);

    const Spec& spec() const { return spec_; }
    TileState state() const { return state_; }
    bool is_selected() const { return selected_; }
    int border_width() const { return selected_ ? 2 : 1; }
    // Null while the tile has never had a header: one that shows none makes it only when asked.
    Label* title_label() const { return title_; }
    Label* subtitle_label() const { return subtitle_; }
    // Made when asked for, and then `banner_made`.
    NoteBanner* banner();
    // Null until then.
    NoteBanner* made_banner() const { return banner_; }
    VideoFrame* video() const { return video_; }

    TilePlacement placement(const QWidget* child) const;
    int height_for(int width) const;
    // The same with the note on one line: the least that the tile takes at that width.
    int one_line_height_for(int width) const;
    // The width that the title and subtitle keep in a tile of that width, beside header widgets of that
    // width.
    int title_room(int width, int actions_width) const;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

signals:
    void banner_made(halvorune::desktop::kit::NoteBanner* banner);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void make_header();
    void apply_spec();
    void apply_note_spec();
    int height_with_note(int width, int note_height) const;

    Spec spec_;
    QVBoxLayout* column_;
    QWidget* header_ = nullptr;
    Label* title_ = nullptr;
    Label* subtitle_ = nullptr;
    QHBoxLayout* header_actions_ = nullptr;
    QWidget* note_area_ = nullptr;
    NoteBanner* banner_ = nullptr;
    VideoFrame* video_;
    QSpacerItem* spacer_ = nullptr;
    QPointer<QWidget> above_;
    QPointer<QWidget> footer_;
    TileState state_ = TileState::normal;
    bool selected_ = false;
};

// The tile's face and border, in its own coordinates.
void paint_tile_frame(const VideoTileFrame* tile, QPainter* painter);

}  // namespace halvorune::desktop::kit
