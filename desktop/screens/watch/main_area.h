// The part beside the Channel panel: the grid of tiles, the two empty states, and the notice that offers a
// new Broadcast. It places its children by hand and keeps no model. UI thread only.
#pragma once

#include <QPointer>
#include <QRect>

#include <vector>

#include "desktop/kit/layout/panel.h"
#include "desktop/screens/watch/channel.h"

class QSpacerItem;

namespace halvorune::desktop::kit {
class Button;
class EmptyState;
class Label;
class Row;
class Stack;
}  // namespace halvorune::desktop::kit

namespace halvorune::desktop::watch {

class TileFrame;

class MainArea : public kit::Panel {
    Q_OBJECT

public:
    explicit MainArea(QWidget* parent = nullptr);

    // In the order shown. A frame that is destroyed drops out.
    void set_tiles(const std::vector<TileFrame*>& frames);
    void set_empty_state(bool any_tile, bool any_live, bool panel_open, const Channels& ready);
    // Hides the notice when there is no Channel.
    void show_notice(const Channel* channel, bool view_is_full);
    // A widget beside this one, under the same parent, over which the notice may lie when the tiles leave it
    // no room here.
    void set_notice_neighbour(QWidget* neighbour);
    void relayout();

    // Tall enough for the tiles at their narrowest, with their notes on one line.
    QSize minimumSizeHint() const override;

signals:
    void show_channels_clicked();
    void offer_accepted();
    void offer_declined();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void make_pick_state();
    void make_nothing_live_state();
    void make_notice();
    // Gives the height that is left for the grid.
    int place_notice();
    // Over the neighbour, with its question and actions below the heading; false when there is no room.
    bool place_notice_beside();
    void set_notice_stacked(bool stacked);
    // Moves the notice to the place that was chosen for it.
    void put_notice();
    std::vector<QRect> grid_places(int height) const;
    int least_tiles_height() const;
    void set_notes_one_line(bool one_line);
    // Shows the first `count` up-next cards, and counts the rest.
    void show_up_next_cards(std::size_t count);
    // In a narrow area the Channel's name and then the Broadcast's title give way, so that the question at
    // the end stays whole; where even that is too long, the sentence is cut short at its end.
    void fit_notice_texts(int notice_width);
    void show_notice_texts(const QString& heading, const QString& detail);

    std::vector<QPointer<TileFrame>> frames_;
    int least_height_ = 0;  // Of the grid, as the layouts above last read it.
    kit::EmptyState* pick_ = nullptr;
    kit::Button* show_channels_ = nullptr;
    kit::EmptyState* nothing_live_ = nullptr;
    kit::Stack* up_next_ = nullptr;
    std::vector<QWidget*> up_next_cards_;  // Children of `up_next_`.
    kit::Label* up_next_more_ = nullptr;
    kit::Panel* notice_ = nullptr;
    kit::Row* notice_sentence_ = nullptr;  // Runs across in one line, or down when stacked.
    kit::Row* notice_lead_ = nullptr;      // The badge and the heading.
    QSpacerItem* notice_gap_ = nullptr;    // Before the actions.
    QPointer<QWidget> notice_neighbour_;
    bool notice_stacked_ = false;
    QRect notice_place_;               // In the coordinates of `notice_owner_`.
    QWidget* notice_owner_ = nullptr;  // This area, or the parent that it shares with the neighbour.
    kit::Label* notice_title_ = nullptr;
    kit::Label* notice_detail_ = nullptr;
    QString offered_name_;   // The Channel's, before "is live".
    QString offered_title_;  // Its first two parts; empty for a Broadcast without a title.
    kit::Button* add_to_view_ = nullptr;
};

}  // namespace halvorune::desktop::watch
