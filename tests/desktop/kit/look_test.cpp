#include <gmock/gmock.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPalette>
#include <QTemporaryDir>
#include <QTextDocument>

#include "desktop/kit/icons/icon_path.h"
#include "desktop/kit/icons/icons.h"
#include "desktop/kit/icons/logo.h"
#include "desktop/kit/style/fluid_size.h"
#include "desktop/kit/style/fonts.h"
#include "desktop/kit/style/theme.h"
#include "desktop/kit/style/tones.h"
#include "desktop/kit/text/format.h"
#include "desktop/kit/text/label.h"
#include "desktop/kit/text/markdown_text.h"
#include "desktop/kit/text/tool_tip.h"
#include "tests/support/widgets.h"

namespace halvorune::desktop::kit {
namespace {

using namespace test;

TEST(Fonts, TabularDigitsAreEquallyWideAtEveryWeight) {
    for (const int weight : {400, 500, 600, 700}) {
        const QFontMetricsF tabular(
            font({.px = 40, .weight = weight, .letter_spacing = -0.02, .tabular = true}));
        const QFontMetricsF plain(font({40, weight, -0.02}));
        EXPECT_EQ(tabular.horizontalAdvance("11:11"), tabular.horizontalAdvance("00:00")) << weight;
        EXPECT_LT(plain.horizontalAdvance("11:11"), plain.horizontalAdvance("00:00")) << weight;
        EXPECT_EQ(tabular.horizontalAdvance("Viewers"), plain.horizontalAdvance("Viewers")) << weight;
    }
    EXPECT_EQ(QFontInfo(font({})).family(), "Geist");
    EXPECT_EQ(QFontInfo(font({.mono = true})).family(), "Geist Mono");
}

TEST(Fonts, ClampTheSizeButSpaceLettersByTheAskedSize) {
    const QFont tiny = font({.px = 14}, 0);
    EXPECT_EQ(tiny.pixelSize(), 1);
    EXPECT_EQ(tiny.letterSpacing(), 0);
    const QFont heading = font({22, 600, -0.04});
    EXPECT_EQ(heading.letterSpacingType(), QFont::AbsoluteSpacing);
    EXPECT_NEAR(heading.letterSpacing(), -0.88, 1.0 / 64);  // Qt keeps 1/64 px.
    EXPECT_EQ(font({.mono = true}).families().front(), "Geist Mono");
    EXPECT_EQ(font({.mono = true}).styleHint(), QFont::Monospace);
    EXPECT_EQ(font({.uppercase = true}).capitalization(), QFont::AllUppercase);
}

// Remembered widths are told apart by every setting that changes them.
TEST(Fonts, MeasureEachTextInItsOwnStyle) {
    const TypeStyle styles[] = {{},
                                {.px = 20},
                                {.weight = 700},
                                {.letter_spacing = 0.1},
                                {.uppercase = true},
                                {.tabular = true},
                                {.mono = true}};
    for (int round = 0; round < 2; ++round) {
        for (const TypeStyle& style : styles) {
            for (const QString text : {"Deactivate", "48207193"}) {
                EXPECT_EQ(text_advance(style, text), QFontMetricsF(font(style)).horizontalAdvance(text))
                    << text.toStdString() << " " << style.px << " " << style.weight;
                EXPECT_EQ(text_width(style, text), QFontMetrics(font(style)).horizontalAdvance(text));
            }
        }
    }
}

TEST(Theme, PaintsWhatQtDrawsDarkAndGreysOutDisabledText) {
    const QPalette palette = theme_palette();
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        EXPECT_EQ(palette.color(group, QPalette::Window).rgba(), colour::window);
    EXPECT_EQ(palette.color(QPalette::Active, QPalette::Text).rgba(), colour::text);
    EXPECT_EQ(palette.color(QPalette::Disabled, QPalette::Text).rgba(), colour::muted);
    EXPECT_EQ(QApplication::font().pixelSize(), 14);
    EXPECT_EQ(QApplication::font().weight(), QFont::Normal);
}

TEST(Tokens, ConvertToAndFromText) {
    EXPECT_EQ(css_colour(colour::cyan), "#2BE3FF");
    EXPECT_EQ(css_colour(colour::overlay), "rgba(7,9,12,0.80)");
    EXPECT_EQ(tone_from_name(u"live"), Tone::live);
    EXPECT_EQ(tone_from_name(u"overlay"), Tone::overlay);
    EXPECT_EQ(tone_from_name(u"Live"), std::nullopt);
    EXPECT_TRUE(app_style_sheet().contains("QDialog { background: #141A22; }"));
    EXPECT_EQ((FluidSize{13, 0.95, 18}.at(1600)), 15);
    EXPECT_EQ((FluidSize{13, 0.95, 5}.at(4000)), 13);
}

TEST(IconPath, ShorthandsDrawWhatTheirLongFormsDraw) {
    const std::pair<const char*, const char*> same[] = {
        {"m1 1 2 0 0 2z l1-1", "M1 1 L3 1 L3 3 Z L2 0"},
        {"M.5.5h+1e1,v-2", "M0.5 0.5 L10.5 0.5 L10.5 -1.5"},
        {"M0 0 C1 2 3 4 5 5 s4 1 5 5", "M0 0 C1 2 3 4 5 5 C7 6 9 6 10 10"},
        {"M1 1 S3 4 5 5", "M1 1 C1 1 3 4 5 5"},
        {"M0 0 Q1 2 3 3 t3 0", "M0 0 Q1 2 3 3 Q5 4 6 3"},
        {"M0 0 a5 5 0 1110 0", "M0 0 A5 5 0 1 1 10 0"},
        {"M0 0 A1 1 0 0 1 10 0", "M0 0 A5 5 0 0 1 10 0"},
        {"M0 0 A0 5 0 0 1 4 4 A3 3 0 0 1 4 4", "M0 0 L4 4"},
    };
    for (const auto& [shorthand, long_form] : same)
        EXPECT_EQ(icon_path(shorthand).value(), icon_path(long_form).value()) << shorthand;
    for (const char* bad : {"1 2", "M1 2 X", "M1 2 Z 3", "M1", "M1 inf", "M1 +-2", "M0 0 A1 1 0 2 0 3 3"})
        EXPECT_FALSE(icon_path(bad)) << bad;
}

TEST(IconPath, ArcFlagsAndRotationPickTheRightArc) {
    const std::pair<const char*, QRect> arcs[] = {
        {"M10 0 A10 10 0 0 1 0 10", {0, 0, 10, 10}},
        {"M10 0 A10 10 0 1 0 0 10", {-10, -10, 20, 20}},
        {"M10 0 A10 10 0 1 1 0 10", {0, 0, 20, 20}},
        {"M0 0 A20 10 90 0 1 0 40", {0, 0, 10, 40}},
    };
    for (const auto& [text, bounds] : arcs)
        EXPECT_EQ(icon_path(text).value().boundingRect().toRect(), bounds) << text;
}

TEST(Icons, EachDrawsAPictureOfItsOwn) {
    const auto picture = [](int code) {
        QImage image(24, 24, QImage::Format_ARGB32);
        image.fill(0);
        QPainter painter(&image);
        paint_icon(&painter, static_cast<Icon>(code), image.rect(), Qt::white);
        painter.end();
        return image;
    };
    QList<QImage> seen{picture(0)};
    for (int code = 1; code <= static_cast<int>(Icon::google); ++code) {
        EXPECT_FALSE(seen.contains(picture(code))) << code;
        seen.append(picture(code));
    }
    EXPECT_EQ(picture(200), picture(0));
    EXPECT_EQ(app_icon().availableSizes().size(), 7);
}

TEST(Format, DurationsDatesAndInitials) {
    EXPECT_EQ(format_duration(65), "01:05");
    EXPECT_EQ(format_duration(3600), "1:00:00");
    EXPECT_EQ(format_duration(100000), "27:46:40");
    EXPECT_EQ(format_duration(-1), "");
    EXPECT_EQ(format_date("2025-03-03T14:05:00.250"), "3 Mar 2025");
    EXPECT_EQ(format_date_time("2025-03-03T14:05:00"), "3 Mar · 14:05");
    EXPECT_EQ(format_date("yesterday"), "");
    EXPECT_EQ(initials(" ada  byron king"), "AB");
    EXPECT_EQ(initial("  🎥 crew"), "🎥");
    EXPECT_TRUE(strong("<b>%1").contains(">&lt;b&gt;%1<"));
}

TEST(Label, ElidesAndShowsTheWholeTextLiterallyInItsToolTip) {
    const QString title = "<img src=\"/dev/zero\"> a long title";
    Label label(title, {.elide = true});
    show_window(&label, {60, 20});
    EXPECT_TRUE(label.text().endsWith("…"));
    QTextDocument tip;
    tip.setHtml(label.toolTip());
    EXPECT_EQ(tip.toPlainText(), title);

    label.resize(600, 20);
    EXPECT_EQ(label.text(), title);
    EXPECT_EQ(label.toolTip(), "");

    label.setToolTip("the owner's");
    for (const int width : {60, 600}) {
        label.resize(width, 20);
        EXPECT_EQ(label.toolTip(), "the owner's");
    }
}

// A label made before it has a place, as a table's cells are, cuts its text to the width that it is given,
// and measures the text again in a new font.
TEST(Label, CutsItsTextToTheWidthItIsGivenAndInItsFont) {
    const QString title = "a title of some length";
    auto* label = new Label(title, {.elide = true});
    QWidget window;
    (new QHBoxLayout(&window))->addWidget(label);
    show_window(&window, {60, 40});
    EXPECT_TRUE(label->text().endsWith("…"));
    window.resize(400, 40);
    settle();
    EXPECT_EQ(label->text(), title);
    label->set_type({.px = 40});
    EXPECT_TRUE(label->text().endsWith("…"));
}

// Laying out a name of a megabyte took minutes; no screen shows more than a few hundred characters of one.
TEST(Label, LaysOutNoMoreOfATextThanAScreenCanShow) {
    const QString endless(1'000'000, u'n');
    for (const TextStyle& style : {TextStyle{}, TextStyle{.elide = true}, TextStyle{.wrap = true}}) {
        Label label(endless, style);
        show_window(&label, {300, 40});
        EXPECT_LE(label.full_text().size(), most_shown_characters);
        EXPECT_TRUE(label.full_text().endsWith(u'…'));
        EXPECT_LE(label.text().size(), 2 * most_shown_characters);
        label.set_text("short");
        EXPECT_EQ(label.text(), "short");
    }
    Label wrapped(QString(200, u'w'), {.wrap = true});
    show_window(&wrapped, {300, 40});
    EXPECT_LE(wrapped.minimumSizeHint().width(), 300) << "a word too long for any language breaks anywhere";
    EXPECT_EQ(wrapped.text().remove(QChar(0x200B)), QString(200, u'w'));
    const QString camera = "a x🎥🎥🎥🎥🎥🎥🎥🎥🎥🎥🎥🎥🎥🎥🎥 word";
    const QString camera_broken = wrappable_text(camera);
    EXPECT_GT(camera_broken.size(), camera.size());
    EXPECT_TRUE(camera_broken.isValidUtf16()) << "no break between the halves of a character";
    EXPECT_EQ(QString(camera_broken).remove(QChar(0x200B)), camera);
    // Thai runs on without spaces, and its vowels and tone marks combine with the letter before them.
    const QString thai = QString::fromUtf8("การถ่ายทอดสดจากสนามกีฬาแห่งชาติวันนี้").repeated(2);
    const QString thai_broken = wrappable_text(thai);
    EXPECT_GT(thai_broken.size(), thai.size());
    for (qsizetype i = thai_broken.indexOf(QChar(0x200B)); i >= 0;
         i = thai_broken.indexOf(QChar(0x200B), i + 1))
        EXPECT_FALSE(thai_broken[i + 1].isMark()) << "a break at " << i << " parts a letter from its mark";
    const QString family_broken = wrappable_text(QString::fromUtf8("👨‍👩‍👧‍👦").repeated(6));
    for (const char16_t* parted : {u"\u200D\u200B", u"\u200B\u200D"})
        EXPECT_FALSE(family_broken.contains(parted)) << "an emoji sequence parted";
    EXPECT_LE(plain_tool_tip(endless).size(), 2 * most_shown_characters);
}

TEST(MarkdownText, GrowsWithItsTextUpToItsLimit) {
    MarkdownText notes(200);
    notes.set_markdown("one line");
    EXPECT_LT(notes.sizeHint().height(), 40);
    notes.set_markdown(QString("- item\n").repeated(50));
    EXPECT_EQ(notes.minimumHeight(), 200);
}

TEST(MarkdownText, LoadsNothingThatTheTextRefersTo) {
    const QTemporaryDir dir;
    const QString picture = dir.filePath("tall.png");
    QImage(40, 400, QImage::Format_RGB32).save(picture);
    MarkdownText notes(1000);
    notes.set_markdown(QString("**Fixed** ![a tall picture](%1) <img src=\"%1\"> ![ref][r]\n\n[r]: %1\n\n"
                               "<table background=\"%1\"><tr><td>cell</td></tr></table>")
                           .arg(picture));

    const auto* shown = notes.findChild<QLabel*>("markdown");
    for (const char* reference : {"<img", "src=\"", "background=\"", "url("}) {
        EXPECT_THAT(shown->text().toStdString(), testing::Not(testing::HasSubstr(reference)));
    }
    EXPECT_THAT(shown->text().toStdString(), testing::HasSubstr("a tall picture"));
    EXPECT_LT(notes.sizeHint().height(), 200);
    EXPECT_EQ(notes.markdown().left(9), "**Fixed**");
}

}  // namespace
}  // namespace halvorune::desktop::kit
