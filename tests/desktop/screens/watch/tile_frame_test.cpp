#include "desktop/screens/watch/tile_frame.h"

#include <gmock/gmock.h>

#include <QAbstractButton>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalSpy>

#include <array>
#include <optional>
#include <ranges>

#include "desktop/kit/layout/building.h"
#include "desktop/kit/messages/empty_state.h"
#include "desktop/kit/messages/note.h"
#include "desktop/kit/status/badge.h"
#include "desktop/kit/video/video_tile.h"
#include "desktop/screens/watch/main_area.h"
#include "tests/support/widgets.h"

namespace halvorune::desktop::watch {
namespace {

using media::ViewerSide;
using media::ViewerState;
using Anchor = media::OverlayBitmap::Anchor;

struct OverlayRecorder final : media::Presenter {
    void attach(const media::NativeWindow&, media::PixelSize) override {}
    void resize(media::PixelSize) override {}
    void detach() override {}
    void stop() override {}
    void present(std::shared_ptr<const media::Picture>) override {}
    void set_state(media::PresenterState) override {}
    void set_dimmed(bool) override {}
    void set_overlays(std::vector<media::OverlayBitmap> list) override { overlays = std::move(list); }
    void set_watermark(media::Watermark) override {}
    void set_callbacks(media::PresenterCallbacks) override {}
    media::PresenterStats stats() const override { return {}; }

    std::vector<media::OverlayBitmap> overlays;
};

struct Shown {
    QStringList texts;  // Badges, Note and the notice over the picture, sorted.
    QString suffix;
    bool warns = false;
};

Shown shown(const TileFrame& frame) {
    Shown result;
    for (const QString& text : test::visible_texts(&frame)) {
        if (text != "Title" && text != "Main") result.texts.append(text);
    }
    result.texts.sort();
    for (const auto* badge : frame.findChildren<kit::Badge*>()) {
        if (badge->text() != "LIVE" || !badge->isVisible()) continue;
        result.suffix = badge->suffix();
        result.warns = badge->suffix_warns();
    }
    return result;
}

TEST(TileFrame, ShowsTheStateAsBadgesAndTheLatencyRoundedWithAWarningAbove150Ms) {
    struct Case {
        TileView view;
        bool entry_ended;
        QStringList texts;
        QString suffix;
        bool warns;
    };
    const Case cases[] = {
        {{}, false, {"LIVE"}, "", false},
        {{.state = ViewerState::live, .show_latency = true}, false, {"LIVE"}, "— ms", false},
        {{.state = ViewerState::live, .show_latency = true, .latency_ms = 150},
         false,
         {"LIVE"},
         "150 ms",
         false},
        {{.state = ViewerState::live, .show_latency = true, .latency_ms = 150.4},
         false,
         {"LIVE"},
         "150 ms",
         true},
        {{.state = ViewerState::live, .show_latency = true, .latency_ms = 149.5},
         false,
         {"LIVE"},
         "150 ms",
         false},
        {{.state = ViewerState::reconnecting, .side = ViewerSide::viewer},
         false,
         {"RECONNECTING"},
         "",
         false},
        {{.state = ViewerState::connecting, .side = ViewerSide::broadcast, .show_latency = true},
         false,
         {"CONNECTING"},
         "",
         false},
        {{.state = ViewerState::elsewhere}, false, {"LIVE", "Watching elsewhere"}, "", false},
        {{.state = ViewerState::reconnecting, .side = ViewerSide::broadcast},
         true,
         {"ENDED", "This broadcast has ended.", "Remove from view"},
         "",
         false},
        {{.state = ViewerState::ended},
         false,
         {"ENDED", "This broadcast has ended.", "Remove from view"},
         "",
         false},
    };
    for (const Case& c : cases) {
        OverlayRecorder presenter;
        QWidget area;
        auto* frame = new TileFrame(presenter, &area);
        frame->set_info({.broadcast_id = "b",
                         .channel_id = "c",
                         .channel_name = "Main",
                         .title = "Title",
                         .note = "Hello",
                         .ended = c.entry_ended});
        frame->set_view(c.view);
        test::show_window(&area, {640, 480});
        frame->resize(640, 480);
        test::settle();
        const Shown result = shown(*frame);
        SCOPED_TRACE(c.texts.join(", ").toStdString());
        const bool ended = c.texts.contains("ENDED");
        QStringList expected = ended ? c.texts : QStringList{"Hello"} + c.texts;
        expected.sort();
        EXPECT_EQ(result.texts, expected);
        EXPECT_EQ(result.suffix, c.suffix);
        EXPECT_EQ(result.warns, c.warns);
        EXPECT_EQ(frame->state(), ended ? ViewerState::ended : c.view.state);
        const bool card = c.view.side != ViewerSide::none && !ended;
        EXPECT_EQ(std::ranges::count(presenter.overlays, Anchor::centre, &media::OverlayBitmap::anchor),
                  card);
    }
}

TEST(TileFrame, OffersTheFocusOnlyWithAnotherTileInView) {
    OverlayRecorder presenter;
    QWidget area;
    auto* frame = new TileFrame(presenter, &area);
    frame->set_info({.broadcast_id = "b", .channel_name = "Main", .title = "Title"});
    test::show_window(&area, {640, 480});
    frame->resize(640, 480);
    test::settle();
    QSignalSpy asked(frame, &TileFrame::focus_requested);
    auto* title = frame->findChild<kit::VideoTileFrame*>()->title_label();
    QWidget* const video = frame->findChild<VideoTile*>();
    const QPoint hotspot = focus_hotspot(video->size()).center();

    test::click(title);
    test::click(video, hotspot);
    EXPECT_EQ(asked.count(), 0);
    EXPECT_EQ(title->toolTip(), "Title");
    const auto focus_buttons = [&] {
        // The corner masks lie in the corners themselves; the button stands 14 px in from both edges.
        return std::ranges::count_if(presenter.overlays, [](const media::OverlayBitmap& image) {
            return image.anchor == Anchor::bottom_right && image.x == 14 && image.y == 14;
        });
    };
    EXPECT_EQ(focus_buttons(), 0);

    frame->set_view({.can_focus = true});
    test::click(title);
    test::click(video, hotspot);
    test::click(video, video->rect().center());
    EXPECT_EQ(asked.count(), 2);
    EXPECT_EQ(title->toolTip(), "Expand");
    EXPECT_EQ(focus_buttons(), 1);
}

// Four tiles with notes in a main area of the least window's height, beside a stand-in for the Channel list
// of that width.
struct FourTiles {
    explicit FourTiles(int width, int list_width = 0, const QString& note = "A note") {
        auto* row = new QHBoxLayout(&page);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        list.setFixedWidth(list_width);
        row->addWidget(&list);
        row->addWidget(&area, 1);
        area.set_notice_neighbour(&list);
        test::show_window(&page, {list_width + width, 392});
        for (OverlayRecorder& presenter : presenters) {
            auto* frame = frames.emplace_back(new TileFrame(presenter, &area));
            frame->set_info({.broadcast_id = "b", .channel_name = "Drone 1", .title = "Title", .note = note});
            frame->set_view({.compact = true, .tiles_shown = 4});
            frame->show();
        }
        area.set_tiles(frames);
    }

    std::array<OverlayRecorder, 4> presenters;
    QWidget page;
    QWidget list;
    MainArea area;
    std::vector<TileFrame*> frames;
};

// Whether each tile shows its note whole in the room it has, and the lines that the note takes.
std::vector<int> note_lines(const FourTiles& four, const QString& note) {
    std::vector<int> lines;
    for (const TileFrame* frame : four.frames) {
        EXPECT_TRUE(four.area.rect().contains(frame->geometry())) << frame->geometry().bottom();
        EXPECT_GE(frame->width(), 160);
        const auto* banner = frame->findChild<kit::NoteBanner*>();
        const auto* text = banner->findChild<QLabel*>("note_text");
        EXPECT_TRUE(frame->rect().contains({banner->mapTo(frame, QPoint()), banner->size()}));
        EXPECT_GE(banner->height(), kit::preferred_height(banner, banner->width()));
        const int needed = text->wordWrap() ? text->heightForWidth(text->width()) : text->sizeHint().height();
        EXPECT_GE(text->height(), needed);
        if (!text->wordWrap()) {
            EXPECT_LE(text->fontMetrics().horizontalAdvance(text->text()), text->width());
        }
        // Cut short, the note shows whole in the banner's tool tip; shown whole, the tip says who sees it.
        if (text->text() == note) {
            EXPECT_EQ(banner->toolTip(), "Every Viewer of this Channel sees this");
        }
        if (text->text() != note) {
            EXPECT_TRUE(text->text().endsWith(u'…')) << text->text().toStdString();
            EXPECT_EQ(banner->toolTip(), note);
        }
        lines.push_back(text->text() == note ? text->height() / text->fontMetrics().lineSpacing() : 0);
    }
    return lines;
}

// The main area of the least window, beside the open Channel list or with it closed, holds four tiles with
// notes whole, down to a note of the longest length; where there is room, a long note wraps as before.
TEST(TileFrame, FourTilesWithNotesFitTheLeastWindow) {
    // As long as a note may be, in capitals, which take the most room.
    const QString longest =
        "MEDICAL CREW ON THE COURSE AT GATE 4: THE HEAT IS HELD. PILOTS, LAND NOW AND WAIT "
        "FOR THE GREEN FLAG BEFORE YOU TAKE OFF AGAIN. BACK IN TEN!";
    ASSERT_EQ(longest.size(), 140);
    for (const QString& note : {QString("A note"), QString("Note for Drone 2"), longest}) {
        for (const int width : {556, 804}) {
            SCOPED_TRACE(QString("%1 wide, %2").arg(QString::number(width), note).toStdString());
            FourTiles four(width, 0, note);
            test::settle();
            ASSERT_EQ(four.area.size(), QSize(width, 392));
            note_lines(four, note);

            // Grown, the area has room for the note's lines again.
            four.page.resize(1500, 900);
            test::settle();
            for (const int lines : note_lines(four, note)) {
                EXPECT_GE(lines, note == longest ? 2 : 1) << "the note is not cut";
            }
        }
    }

    // One long note puts the four on one line; a short one there still shows whole, and its banner's tip
    // says who sees it.
    FourTiles mixed(556, 0, longest);
    mixed.frames[0]->set_info(
        {.broadcast_id = "b", .channel_name = "Drone 1", .title = "Title", .note = "A note"});
    mixed.area.set_tiles(mixed.frames);
    test::settle();
    const auto* banner = mixed.frames[0]->findChild<kit::NoteBanner*>();
    EXPECT_FALSE(banner->findChild<QLabel*>("note_text")->wordWrap());
    EXPECT_EQ(banner->findChild<QLabel*>("note_text")->text(), "A note");
    EXPECT_EQ(banner->toolTip(), "Every Viewer of this Channel sees this");
    EXPECT_EQ(mixed.frames[1]->findChild<kit::NoteBanner*>()->toolTip(), longest);
}

// A Member's least window once left four tiles 293 px, where two rows of the narrowest ran past the bottom.
// The area asks for the height of its tiles at their narrowest with one-line notes, in one row where they fit
// side by side: however long the notes, and whether they keep to one line now or not.
TEST(TileFrame, TheLeastHeightHoldsTheNarrowestTilesWithTheirNotesOnOneLine) {
    const QString longest(140, u'M');
    for (const int width : {473, 556, 721}) {
        for (const std::size_t count : {1, 2, 3, 4}) {
            std::optional<int> first_least;
            for (const QString& note : {QString("A note"), longest}) {
                SCOPED_TRACE(testing::Message()
                             << width << " wide, " << count << " tiles, note " << note.size());
                FourTiles four(width, 0, note);
                for (std::size_t i = count; i < four.frames.size(); ++i) four.frames[i]->hide();
                four.frames.resize(count);
                for (TileFrame* frame : four.frames)
                    frame->set_view({.compact = count > 2, .tiles_shown = static_cast<int>(count)});
                four.area.set_tiles(four.frames);
                four.page.resize(width, 1200);
                test::settle();
                const int least = four.area.minimumSizeHint().height();
                EXPECT_EQ(least, first_least.value_or(least)) << "the note's length counts";
                first_least = least;

                four.page.resize(width, least);
                test::settle();
                ASSERT_EQ(four.area.height(), least);
                note_lines(four, note);
                EXPECT_EQ(four.area.minimumSizeHint().height(), least) << "the notes now on one line count";
            }
        }
    }
}

// The window learns the new least height as soon as the tiles or their notes change.
TEST(TileFrame, TheLeastHeightFollowsTheTilesAndTheirNotes) {
    FourTiles four(473);
    test::settle();
    const auto least = [&] { return four.page.minimumSizeHint().height(); };
    const int with_notes = least();
    EXPECT_EQ(with_notes, four.area.minimumSizeHint().height());
    for (TileFrame* frame : four.frames) frame->set_info({.broadcast_id = "b", .title = "Title"});
    four.area.relayout();
    const int without_notes = least();
    EXPECT_LT(without_notes, with_notes);
    four.frames.resize(2);
    four.area.set_tiles(four.frames);
    EXPECT_LT(least(), without_notes);
    four.area.set_tiles({});
    EXPECT_EQ(least(), 0);
}

// The notice that offers a new Broadcast once covered the lower row of four tiles in the least window, and
// beside one tile there it once lost its question. Where the tiles or the width leave it no room, it lies
// over the Channel list, with its question and actions whole.
TEST(TileFrame, TheLiveNoticeCoversNoTilesPicture) {
    struct Case {
        QSize area;
        int list_width;
        std::size_t tiles;
        bool over_the_list;
    };
    for (const Case& c :
         {Case{{556, 392}, 300, 4, true}, Case{{804, 392}, 52, 4, false}, Case{{1066, 600}, 300, 4, false},
          Case{{1500, 900}, 300, 4, false}, Case{{556, 392}, 300, 1, true}, Case{{804, 392}, 52, 1, false}}) {
        SCOPED_TRACE(testing::Message() << c.area.width() << " with " << c.tiles);
        FourTiles four(c.area.width(), c.list_width);
        MainArea& area = four.area;
        // As in the focus mode: the other frames are hidden.
        for (std::size_t i = c.tiles; i < four.frames.size(); ++i) four.frames[i]->hide();
        four.frames.resize(c.tiles);
        area.set_tiles(four.frames);
        const Channel offered{.id = "CHN5",
                              .name = "Drone 5",
                              .state = Channel::State::live,
                              .broadcast_id = "BRD5",
                              .title = "Championship final · heat 3"};
        area.show_notice(&offered, true);
        four.page.resize(c.list_width + c.area.width(), c.area.height());
        test::settle();
        ASSERT_EQ(area.size(), c.area);
        const QWidget* notice = four.page.findChild<QWidget*>("notice");
        ASSERT_TRUE(notice->isVisible());
        const QRect placed{notice->mapTo(&four.page, QPoint()), notice->size()};
        const QRect room = c.over_the_list ? four.list.geometry() : area.geometry();
        EXPECT_TRUE(room.contains(placed)) << placed.x() << "," << placed.y();
        if (!c.over_the_list) {
            EXPECT_EQ(placed.bottom() + 1, area.height() - 32)
                << "where it fits it stands where it always did";
        }

        const auto* heading = notice->findChild<QLabel*>("notice_title");
        const auto* detail = notice->findChild<QLabel*>("notice_detail");
        EXPECT_TRUE(heading->text().endsWith(" is live")) << heading->text().toStdString();
        EXPECT_TRUE(detail->text().startsWith(" — Champ")) << detail->text().toStdString();
        EXPECT_TRUE(detail->text().endsWith(". Add to view?")) << detail->text().toStdString();
        for (const QWidget* shown : notice->findChildren<QWidget*>()) {
            if (!shown->isVisibleTo(notice)) continue;
            EXPECT_TRUE(notice->rect().contains({shown->mapTo(notice, QPoint()), shown->size()}))
                << test::text_of(shown).toStdString();
            EXPECT_GE(shown->width(), shown->minimumSizeHint().width()) << test::text_of(shown).toStdString();
            if (const auto* label = qobject_cast<const QLabel*>(shown)) {
                EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(label->text()));
            }
        }

        for (const TileFrame* frame : four.frames) {
            const QWidget* picture = frame->findChild<VideoTile*>();
            const QRect shown{picture->mapTo(&four.page, QPoint()), picture->size()};
            EXPECT_FALSE(shown.intersects(placed)) << frame->geometry().y();
            EXPECT_TRUE(area.rect().contains(frame->geometry())) << frame->geometry().bottom();
            EXPECT_GE(frame->width(), 160);
        }
    }
}

// The notice once lost the keyboard focus at every layout while it lay over the Channel list, as when the
// list reloads, so that a member could not reach "Add to view" from the keyboard.
TEST(TileFrame, TheLiveNoticeKeepsTheFocusWhereverItLies) {
    FourTiles four(556, 300);
    const Channel offered{.id = "CHN5",
                          .name = "Drone 5",
                          .state = Channel::State::live,
                          .broadcast_id = "BRD5",
                          .title = "Final"};
    four.area.show_notice(&offered, false);
    test::settle();
    QWidget* not_now = nullptr;
    for (QWidget* button : four.page.findChildren<QAbstractButton*>())
        if (test::text_of(button) == "Not now") not_now = button;
    ASSERT_TRUE(not_now);
    not_now->setFocus();
    ASSERT_TRUE(not_now->hasFocus());
    struct Step {
        const char* what;
        int list_width;
        bool over_the_list;
    };
    for (const Step& step : {Step{"the list reloads", 300, true}, Step{"the list collapses", 52, false},
                             Step{"the list opens", 300, true}}) {
        SCOPED_TRACE(step.what);
        four.list.setFixedWidth(step.list_width);
        four.area.show_notice(&offered, false);
        test::settle();
        const QWidget* notice = four.page.findChild<QWidget*>("notice");
        EXPECT_EQ(notice->parentWidget() == &four.page, step.over_the_list);
        EXPECT_TRUE(notice->isVisible());
        EXPECT_TRUE(not_now->hasFocus());
    }
}

// In a tile of the narrowest width the card of an ended broadcast once showed only "This".
TEST(TileFrame, TheEndedCardShowsItsTitleWholeInASmallTile) {
    for (const int width : {160, 260, 640}) {
        SCOPED_TRACE(width);
        OverlayRecorder presenter;
        QWidget area;
        auto* frame = new TileFrame(presenter, &area);
        frame->set_info({.broadcast_id = "b", .channel_name = "Main", .title = "Title", .ended = true});
        frame->set_view({.state = ViewerState::ended, .compact = width < 640, .tiles_shown = 4});
        test::show_window(&area, {width + 40, 800});
        frame->setGeometry(0, 0, width, frame->height_for(width));
        test::settle();
        const kit::EmptyState* card = nullptr;
        for (const auto* page : frame->findChildren<kit::EmptyState*>())
            if (page->isVisible()) card = page;
        ASSERT_TRUE(card);
        EXPECT_EQ(card->title(), "This broadcast has ended.");
        const QRect room{card->mapTo(frame, QPoint()), card->size()};
        for (const QWidget* shown : card->findChildren<QWidget*>()) {
            if (!shown->isVisibleTo(frame)) continue;
            EXPECT_TRUE(room.contains({shown->mapTo(frame, QPoint()), shown->size()}))
                << test::text_of(shown).toStdString();
            EXPECT_GE(shown->height(), shown->minimumSizeHint().height())
                << test::text_of(shown).toStdString();
            if (const auto* label = qobject_cast<const QLabel*>(shown)) {
                EXPECT_GE(label->height(), label->heightForWidth(label->width()))
                    << label->text().toStdString();
            }
        }
    }
}

// Four tiles in the least window are 160 to 186 px wide. There the wide CONNECTING badge once left the title
// and the Channel's name only "…"; the badge now gives up its word, then its latency, and says them in its
// tool tip, while a wide tile keeps it whole.
TEST(TileFrame, ANarrowTileKeepsTheStartOfItsTitleAndChannelName) {
    struct State {
        TileView view;
        QString badge;
    };
    const State states[] = {
        {{.side = ViewerSide::broadcast}, "CONNECTING"},
        {{.state = ViewerState::reconnecting, .side = ViewerSide::viewer}, "RECONNECTING"},
        {{.state = ViewerState::live}, "LIVE"},
        {{.state = ViewerState::live, .show_latency = true, .latency_ms = 42}, "LIVE 42 ms"},
        {{.state = ViewerState::ended}, "ENDED"},
    };
    const QString title = "Heat 1 · Qualifier of the morning", channel = "Drone 1 North";
    for (const int width : {160, 186, 400}) {
        for (const State& state : states) {
            SCOPED_TRACE(QString("%1 px, %2").arg(QString::number(width), state.badge).toStdString());
            OverlayRecorder presenter;
            QWidget area;
            auto* frame = new TileFrame(presenter, &area);
            frame->set_info({.broadcast_id = "b", .channel_name = channel, .title = title});
            TileView view = state.view;
            view.compact = true;
            view.tiles_shown = 4;
            frame->set_view(view);
            test::show_window(&area, {width + 40, 600});
            frame->setGeometry(0, 0, width, frame->height_for(width));
            test::settle();

            const auto* tile = frame->findChild<kit::VideoTileFrame*>();
            EXPECT_TRUE(tile->title_label()->text().startsWith(title.left(6)))
                << tile->title_label()->text().toStdString();
            EXPECT_TRUE(tile->subtitle_label()->text().startsWith(channel.left(6)))
                << tile->subtitle_label()->text().toStdString();
            const QWidget* header = tile->findChild<QWidget*>("tile_header");
            EXPECT_EQ(header->height(), 52);

            const kit::Badge* badge = nullptr;
            for (const auto* shown : frame->findChildren<kit::Badge*>())
                if (shown->isVisible()) badge = shown;
            ASSERT_TRUE(badge);
            EXPECT_EQ(badge->whole_text(), state.badge);
            EXPECT_TRUE(header->rect().contains({badge->mapTo(header, QPoint()), badge->size()}));
            EXPECT_EQ(badge->accessibleName(), badge->text());
            if (width >= 400) {
                EXPECT_EQ(badge->fit(), kit::BadgeFit::whole);
                EXPECT_EQ(badge->toolTip(), "");
            } else if (badge->fit() != kit::BadgeFit::whole) {
                EXPECT_EQ(badge->toolTip(), state.badge);
            }
            EXPECT_EQ(frame->latency_shown(), state.view.show_latency && badge->shows_suffix());
        }
    }
}

TEST(TileOverlays, DrawTheAmberBorderOnlyWhileTheBroadcastsSignalIsMissing) {
    const auto anchors = [](ViewerSide side, QSize size) {
        std::vector<Anchor> found;
        for (const auto& image : tile_overlays({.side = side, .video_size = size}, 2)) {
            found.push_back(image.anchor);
            if (image.anchor == Anchor::centre) {
                EXPECT_LE(image.width, size.width() * 2);
            }
        }
        return found;
    };
    using testing::ElementsAre;
    EXPECT_THAT(anchors(ViewerSide::broadcast, {640, 360}),
                ElementsAre(Anchor::top, Anchor::bottom, Anchor::left, Anchor::right, Anchor::centre));
    EXPECT_THAT(anchors(ViewerSide::viewer, {100, 360}), ElementsAre(Anchor::centre));
    EXPECT_THAT(anchors(ViewerSide::none, {640, 360}), ElementsAre());
    EXPECT_THAT(anchors(ViewerSide::broadcast, {}), ElementsAre());
}

// The card of a waiting tile once stood taller than a 90 px picture, cut at both ends, its reason under the
// focus button. In a low picture it gives up its ring, its age line and its headline, in that order, and
// keeps the reason whole; where the card fits it stays whole. A card that fitted once ran its last line under
// the button in the four tiles of a 1280×800 window: it stands beside the button where it would.
TEST(TileOverlays, AWaitingCardKeepsItsReasonWholeInASmallPicture) {
    struct Case {
        ViewerSide side;
        bool first_picture;
        QString reason;
    };
    const Case cases[] = {
        {ViewerSide::broadcast, true, "Waiting for the broadcast’s first picture."},
        {ViewerSide::viewer, true, "Can’t reach the relay."},
        {ViewerSide::broadcast, false, "Waiting for the broadcast’s signal."},
        {ViewerSide::viewer, false, "Your internet connection dropped."},
    };
    for (const Case& c : cases) {
        for (const QSize video : {QSize(160, 90), QSize(186, 104), QSize(352, 198), QSize(640, 360)}) {
            SCOPED_TRACE(QString("%1 × %2, %3")
                             .arg(QString::number(video.width()), QString::number(video.height()), c.reason)
                             .toStdString());
            const OverlayKey key{.side = c.side,
                                 .first_picture = c.first_picture,
                                 .tiles_shown = 4,
                                 .show_focus_button = true,
                                 .video_size = video};
            const CardLayout card = waiting_card(key);
            EXPECT_TRUE(QRect({}, video).contains(card.card));
            const auto reason = std::ranges::find(card.texts, c.reason, &CardText::text);
            ASSERT_NE(reason, card.texts.end());
            const QRect inked =
                QFontMetrics(reason->font).boundingRect(reason->band, card_text_flags, reason->text);
            EXPECT_TRUE(reason->band.contains(inked)) << "the reason is whole";
            EXPECT_TRUE(card.card.contains(reason->band));
            for (const CardText& text : card.texts) {
                const QRect ink = QFontMetrics(text.font).boundingRect(text.band, card_text_flags, text.text);
                EXPECT_FALSE(ink.intersects(focus_hotspot(video)))
                    << text.text.toStdString() << " under the button";
            }
            if (video.width() >= 640) {
                EXPECT_TRUE(card.ring);
                EXPECT_EQ(card.texts.size(), 3) << "a card that fits stays whole";
                EXPECT_EQ(card.anchor, Anchor::centre);
            }

            // The image that the presenter lays over the picture is the card's.
            const auto images = tile_overlays(key, 2);
            // Last, since the amber border's images come first and the focus button's has its own anchor.
            const auto image =
                std::ranges::find(images | std::views::reverse, card.anchor, &media::OverlayBitmap::anchor);
            ASSERT_NE(image, std::ranges::rend(images));
            EXPECT_EQ(QSize(image->width, image->height), card.card.size() * 2);
        }
    }
}

}  // namespace
}  // namespace halvorune::desktop::watch
