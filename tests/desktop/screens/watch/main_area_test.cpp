/*
 * Checks how the main area lays out its empty state, its up-next cards and the notice that offers
 * a Broadcast as the area changes size. Each test sizes and shows an area, gives it a state, and
 * then reads child widgets found by type or object name. Most limits come from size hints and font
 * metrics rather than fixed pixel heights, so they follow the font in use. Where a layout settles
 * through posted events, the test runs those events before it measures.
 */
#include "desktop/screens/watch/main_area.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QTextLayout>

#include <utility>

#include "desktop/kit/icons/icons.h"
#include "desktop/kit/messages/empty_state.h"
#include "desktop/kit/text/label.h"
#include "tests/support/widgets.h"

namespace halvorune::desktop::watch {
namespace {

// Shows the area with a notice that offers a Broadcast; gives its heading and detail.
std::pair<const QLabel*, const QLabel*> offer(MainArea& area, const QString& name, const QString& title) {
    area.show();
    const Channel channel{
        .id = "CHN1", .name = name, .state = Channel::State::live, .broadcast_id = "BRD1", .title = title};
    // The Channel is a local that dies when this function returns, while the callers resize the
    // area afterwards and expect its name and title in the new text. The area therefore must not
    // need this pointer after the call.
    area.show_notice(&channel, false);
    // Both labels are children of the area, so the pointers hold only as long as the caller's area
    // does.
    return {area.findChild<QLabel*>("notice_title"), area.findChild<QLabel*>("notice_detail")};
}

// In a narrow area the title wraps onto two lines; each text must get the height of its lines.
TEST(MainAreaTest, ANarrowAreaGivesTheWrappedTextsOfTheEmptyStateTheirLines) {
    MainArea area;
    area.resize(324, 414);
    area.show();
    area.set_empty_state(false, false, false, {});

    QList<const kit::EmptyState*> shown;
    // Only direct children count, and hidden ones are passed over, because the area may hold more
    // than one empty state at once.
    for (const auto* candidate : area.findChildren<kit::EmptyState*>(Qt::FindDirectChildrenOnly))
        if (candidate->isVisible()) shown.append(candidate);
    // Exactly one may show; the check also keeps front() from being called on an empty list.
    ASSERT_EQ(shown.size(), 1);
    const kit::EmptyState* state = shown.front();
    // A state wider than the area would give its labels more width than can be seen, and the
    // height check below would then pass for text that is cut off.
    ASSERT_LE(state->width(), area.width());

    for (const QLabel* label : state->findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
        if (!label->isVisible() || !label->wordWrap()) continue;
        EXPECT_GE(label->height(), label->heightForWidth(label->width())) << label->text().toStdString();
    }
}

// Beside an open Channel panel in the least window the area is 628 x 291 px: the picture gives way, so that
// the texts and an up-next card keep their height.
TEST(MainAreaTest, InTheLeastWindowTheNothingLiveStateKeepsItsUpNextCardWhole) {
    MainArea area;
    area.resize(628, 291);
    area.show();
    const Channels ready{{.id = "CHN1", .name = "Main", .state = Channel::State::ready}};
    area.set_empty_state(false, false, true, ready);
    // Layout requests are posted events, so without this the sizes below could be those from
    // before the state was set.
    QCoreApplication::processEvents();

    const kit::EmptyState* state = nullptr;
    for (const auto* candidate : area.findChildren<kit::EmptyState*>(Qt::FindDirectChildrenOnly))
        if (candidate->isVisible()) state = candidate;
    ASSERT_TRUE(state);
    ASSERT_EQ(state->title(), "Nothing is live right now");
    const QRect inside = area.rect();
    for (const QWidget* widget : state->findChildren<QWidget*>()) {
        // Visibility is asked relative to the area, so a widget that was hidden, or sits inside a
        // hidden one, is left out. The picture is expected to be among those here and is checked
        // separately below.
        if (!widget->isVisibleTo(&area)) continue;
        EXPECT_GE(widget->height(), widget->minimumSizeHint().height()) << widget->metaObject()->className();
        // A widget's position is relative to its own parent, so it is mapped to the area before
        // the comparison. A card deep in the layout could otherwise seem to be inside while it
        // hangs over the edge.
        EXPECT_TRUE(inside.contains({widget->mapTo(&area, QPoint()), widget->size()}))
            << widget->metaObject()->className();
    }

    const auto* picture = state->findChild<kit::IconView*>();
    ASSERT_TRUE(picture);
    EXPECT_FALSE(picture->isVisibleTo(&area));
    // Growing the same area shows that hiding the picture is not final: it must follow each new
    // size.
    area.resize(1200, 700);
    QCoreApplication::processEvents();
    EXPECT_TRUE(picture->isVisibleTo(&area)) << "a roomier area shows it again";
}

// "view." once stood alone on the last line of the nothing-live text at some widths.
TEST(MainAreaTest, TheNothingLiveTextLeavesNoWordAloneOnItsLastLine) {
    MainArea area;
    area.show();
    area.set_empty_state(false, false, true, {});
    const QString detail = "When a Broadcast starts you'll get a notice and can add it to your view.";
    const QLabel* label = nullptr;
    for (const auto* candidate : area.findChildren<kit::Label*>())
        if (candidate->full_text() == detail) label = candidate;
    ASSERT_TRUE(label);
    // Where the lines break depends on the width, so one size proves little. Steps of 4 px from
    // 300 to 1400 try 276 widths.
    for (int width = 300; width <= 1400; width += 4) {
        area.resize(width, 600);
        QCoreApplication::processEvents();
        // QLabel does not tell where its lines break, so the shown text is broken again here with
        // the label's own font and inner width.
        QTextLayout layout(label->text(), label->font());
        layout.beginLayout();
        QString last;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // The width must be set before the line is read, because it decides how many
            // characters the line takes. Each pass overwrites the last line, so the final one
            // remains after the loop.
            line.setLineWidth(label->contentsRect().width());
            last = label->text().mid(line.textStart(), line.textLength()).trimmed();
        }
        layout.endLayout();
        // A space inside the trimmed line means at least two words. A no-break space counts as
        // well, as it also stands between two words, and a text that fits on one line has nothing
        // to leave over.
        EXPECT_TRUE(last.contains(u' ') || last.contains(QChar(0x00A0)) || layout.lineCount() == 1)
            << width << ": " << last.toStdString();
    }
}

// Six cards once became empty slivers in a low area, and long names were cut at the card's edge.
TEST(MainAreaTest, UpNextCardsThatDoNotFitAreCountedAndLongNamesElide) {
    Channels ready;
    for (int i = 0; i < 6; ++i)
        ready.push_back(
            {.id = QString("CHN%1").arg(i),
             .name =
                 QString("Northern grandstand camera %1 above the finish line, lane three, second tier west")
                     .arg(i),
             .state = Channel::State::ready});
    // The sizes cover an area with room for several cards, a low one, and one that is both low and
    // narrow. Each gets a fresh area, so no layout carries over from the size before.
    for (const QSize size : {QSize(1066, 544), QSize(628, 291), QSize(420, 291)}) {
        SCOPED_TRACE(size.width());
        MainArea area;
        area.resize(size);
        area.show();
        area.set_empty_state(false, false, true, ready);
        QCoreApplication::processEvents();
        int cards = 0;
        for (const QWidget* widget : area.findChildren<QWidget*>()) {
            if (!widget->isVisibleTo(&area)) continue;
            EXPECT_GE(widget->height(), widget->minimumSizeHint().height())
                << widget->metaObject()->className();
            EXPECT_TRUE(area.rect().contains({widget->mapTo(&area, QPoint()), widget->size()}))
                << widget->metaObject()->className() << " " << test::text_of(widget).toStdString();
            const auto* label = qobject_cast<const kit::Label*>(widget);
            // The full text keeps the whole name after eliding, so each visible name label counts
            // as one card, and its shown text must end in the ellipsis.
            if (label && label->full_text().startsWith("Northern")) {
                ++cards;
                EXPECT_TRUE(label->text().endsWith(u'…')) << label->text().toStdString();
            }
        }
        // At 544 px high at least three cards must show; at 291 px even none is accepted, as long
        // as the line below them gives the right count.
        EXPECT_GE(cards, size.height() > 300 ? 3 : 0);
        const QString more = test::text_of(&area, "up_next_more");
        // The line must account for each card left out: four visible cards give "2 more in the
        // Channel list.", none gives "6 in the Channel list.", and all six leave it empty.
        EXPECT_EQ(more, cards == 6   ? QString()
                        : cards == 0 ? QString("6 in the Channel list.")
                                     : QString("%1 more in the Channel list.").arg(6 - cards));
    }
}

// Beside an open Channel panel in the least window the area is 739 px wide; the whole sentence does not fit.
TEST(MainAreaTest, ANarrowNoticeCutsTheTitleAndKeepsTheQuestion) {
    MainArea area;
    area.resize(739, 600);
    area.show();
    const Channel channel{.id = "CHN1",
                          .name = "Main",
                          .state = Channel::State::live,
                          .broadcast_id = "BRD1",
                          .title = "Championship final of the season · heat 3 of 4 · lane reshuffle"};
    area.show_notice(&channel, false);
    const auto* detail = area.findChild<QLabel*>("notice_detail");
    ASSERT_TRUE(detail);
    EXPECT_TRUE(detail->text().startsWith(" — Championship")) << detail->text().toStdString();
    EXPECT_TRUE(detail->text().endsWith("…. Add to view?")) << detail->text().toStdString();
    // The label must be as wide as its text, so the ellipsis has to be part of the text and not
    // hide a cut made by the label's edge.
    EXPECT_GE(detail->width(), detail->fontMetrics().horizontalAdvance(detail->text()));
    const QWidget* notice = area.findChild<QWidget*>("notice");
    EXPECT_LE(notice->width(), area.width() - 24);

    area.resize(1600, 600);
    EXPECT_EQ(detail->text(), " — Championship final of the season · heat 3 of 4. Add to view?");
}

// A long name once took the whole notice, and "is live" and the question never showed.
TEST(MainAreaTest, ALongNameGivesWayBeforeTheQuestion) {
    MainArea area;
    // The name is 144 characters long, so the heading has to shorten even at 1500 px.
    const auto [heading, detail] = offer(area, QString("Drone ").repeated(24), "Championship final");
    for (const int width : {900, 1200, 1500}) {
        SCOPED_TRACE(width);
        area.resize(width, 600);
        QCoreApplication::processEvents();
        // The ellipsis stands before "is live", so the cut falls inside the name and the end of
        // the heading survives.
        EXPECT_TRUE(heading->text().endsWith("… is live")) << heading->text().toStdString();
        EXPECT_EQ(detail->text(), " — Championship final. Add to view?");
        EXPECT_LE(area.findChild<QWidget*>("notice")->width(), area.width() - 24);
    }
}

// Narrower still, the sentence is cut at its end, and the notice's tool tip has all of it.
TEST(MainAreaTest, AVeryNarrowNoticeCutsItsSentenceWithAnEllipsis) {
    MainArea area;
    const auto [heading, detail] = offer(area, "Drone 4", "Championship final of the season");
    const QWidget* notice = area.findChild<QWidget*>("notice");
    for (const int width : {640, 560, 470}) {
        SCOPED_TRACE(width);
        area.resize(width, 600);
        QCoreApplication::processEvents();
        // The heading and detail together form one sentence, and the detail may be hidden when
        // there is no room for it. Only what can be seen is joined, so the ellipsis may be in
        // either label.
        const QString shown = heading->text() + (detail->isVisible() ? detail->text() : QString());
        EXPECT_TRUE(shown.startsWith("Drone 4")) << shown.toStdString();
        EXPECT_TRUE(shown.contains(u'…')) << shown.toStdString();
        for (const QLabel* label : {heading, detail}) {
            if (label->isVisible()) {
                EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(label->text()));
            }
        }
        EXPECT_LE(notice->width(), area.width() - 24);
        // The tool tip is built from the uncut name and title, so it stays the same at all three
        // widths.
        EXPECT_EQ(notice->toolTip(), "Drone 4 is live — Championship final of the season. Add to view?");
    }
    // Once the sentence fits, both labels must have their whole text back and the tool tip must be
    // empty, so nothing may be left from the narrow sizes.
    area.resize(1600, 600);
    EXPECT_EQ(heading->text() + detail->text(),
              "Drone 4 is live — Championship final of the season. Add to view?");
    EXPECT_EQ(notice->toolTip(), "");
}

}  // namespace
}  // namespace halvorune::desktop::watch
