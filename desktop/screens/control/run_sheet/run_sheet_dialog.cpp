#include "desktop/screens/control/run_sheet/run_sheet_dialog.h"

#include "desktop/kit/layout/building.h"

namespace halvorune::desktop::control {

using namespace kit;

namespace {

QWidget* make_now_section(const ChannelInfo& channel) {
    auto* section = new Stack(4);
    auto* caption = section->add(new SectionLabel(channel.is_live() ? "Live now" : "Up next"));
    caption->set_colour(channel.is_live() ? colour::red_text : colour::cyan_text);
    section->add(named("run_sheet_now", new Label(title_of(channel), {.type = {15, 600}})));
    return section;
}

}  // namespace

QStringList split_titles(const QString& text) {
    QStringList titles;
    for (const QString& line : text.split('\n')) {
        if (const QString title = line.trimmed(); !title.isEmpty()) titles.append(title);
    }
    return titles;
}

RunSheetDialog::RunSheetDialog(const ChannelInfo& channel, QWidget* parent)
    : Dialog("Run sheet", "Save", parent),
      channel_id_(channel.id),
      done_(named("run_sheet_done", new Stack(4))),
      editor_(named(
          "run_sheet_titles",
          new TextField(
              {.placeholder = "One title per line", .single_line = false, .multi_line = true, .lines = 7}))) {
    setObjectName("run_sheet");
    set_subtitle(channel.name);

    done_->add(new SectionLabel("Done"));
    done_->hide();
    body()->addWidget(done_);
    if (!title_of(channel).isEmpty()) body()->addWidget(make_now_section(channel));
    auto* next = new Section("Next, in order", 8);
    next->add(editor_);
    body()->addWidget(next);

    editor_->setToolTip("After each Stop, the next title loads by itself");
    editor_->set_read_only(true);
    editor_->setFocus();
    submit_button()->setEnabled(false);
}

void RunSheetDialog::set_titles(const QStringList& titles) {
    editor_->set_text(titles.join('\n'));
    editor_->set_read_only(false);
    submit_button()->setEnabled(true);
}

void RunSheetDialog::set_done(const QStringList& titles) {
    qDeleteAll(std::exchange(done_titles_, {}));
    for (const QString& title : titles)
        done_titles_.append(done_->add(new Label(title, {.colour = colour::caption})));
    done_->setVisible(!titles.isEmpty());
}

void RunSheetDialog::reject() {
    if (!submit_button()->is_busy()) Dialog::reject();
}

}  // namespace halvorune::desktop::control
