#include "desktop/screens/control/tile/tile_footer.h"

#include "desktop/kit/layout/building.h"

namespace halvorune::desktop::control {

using namespace kit;

namespace {

constexpr ButtonStyle go_live_style{
    .variant = ButtonVariant::danger, .size = ButtonSize::medium, .icon = Icon::dot};
constexpr ButtonStyle go_live_off_style{.variant = ButtonVariant::danger, .size = ButtonSize::medium};
constexpr ButtonStyle stop_style{.size = ButtonSize::medium, .icon = Icon::stop, .heavy = true};

constexpr ButtonStyle link_style(LinkTone tone) {
    return {.variant = ButtonVariant::link, .size = ButtonSize::small, .link_tone = tone};
}

Button* action_button(const QString& name, const QString& text, const ButtonStyle& style,
                      const QString& tool_tip, QWidget* parent) {
    auto* button = named(name, new Button(text, style, parent));
    button->setToolTip(tool_tip);
    return button;
}

}  // namespace

TileFooter::TileFooter(QWidget* parent)
    : Stack(12, parent),
      main_row_(new Row(12, this)),
      words_(new Stack(2, main_row_)),
      // In a narrow column the links go on to a second line, so that a ready Channel's third link never
      // makes the column, and with it the window, wider.
      links_(new Flow(4, 0, words_)),
      title(new TitleLine(words_)),
      run_sheet(action_button("run_sheet", "Run sheet", link_style(LinkTone::cyan),
                              "The titles of this Channel's next Broadcasts, in order", links_)),
      add_note(action_button("add_note", "Add note", link_style(LinkTone::amber),
                             "A line every Viewer of this Channel sees above the video", links_)),
      end_session(action_button("end_session", "End session", link_style(LinkTone::muted),
                                "Disconnect the streaming laptop", links_)),
      go_live(action_button("go_live", "Go live", go_live_style, "Viewers see this Channel live", main_row_)),
      stop(action_button("stop", "Stop", stop_style, "End the Broadcast. The laptop stays connected",
                         main_row_)),
      metrics(new TileMetrics(this)),
      error(named("tile_error", new InlineMessage(this))),
      // A Channel's name may be long; the card keeps its column's width.
      name_(named("channel_name", new SectionLabel({}, words_, true, true))),
      go_live_off_(action_button("go_live_off", "Go live", go_live_off_style,
                                 "No laptop is streaming to this Channel", main_row_)) {
    setObjectName("tile_footer");
    set_padding(16, 12);
    fill_main_row();
    add(main_row_);
    add(metrics);
    add(error);
    go_live_off_->setEnabled(false);
}

void TileFooter::show_channel(const ChannelInfo& channel, bool busy) {
    name_->set_text(channel.name);
    title->show_channel(channel, busy);
    end_session->setVisible(channel.is_ready());
    go_live->setVisible(channel.is_ready());
    stop->setVisible(channel.is_live());
    go_live_off_->setVisible(channel.is_offline());
    for (Button* button : {end_session, go_live, stop}) button->setEnabled(!busy);
}

void TileFooter::show_run_sheet(qsizetype titles) {
    run_sheet->setText(titles == 0 ? "Run sheet" : QString("Run sheet · %1 next").arg(titles));
}

void TileFooter::fill_main_row() {
    main_row_->add(words_, 1, Qt::AlignTop);
    words_->add(name_);
    words_->add(title);
    fill_links();
    words_->add(links_);
    for (Button* button : {go_live, stop, go_live_off_}) main_row_->add(button, 0, Qt::AlignTop);
}

void TileFooter::fill_links() {
    // The first link lines up with the title above it.
    ButtonMetrics flush = run_sheet->metrics();
    flush.padding = 2;
    run_sheet->set_metrics(flush);
    for (Button* button : {run_sheet, add_note, end_session}) links_->add(button);
}

}  // namespace halvorune::desktop::control
