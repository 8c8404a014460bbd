#include "desktop/kit/text/headings.h"

#include "desktop/kit/layout/building.h"

namespace halvorune::desktop::kit {

namespace {

QFrame* make_rule() {
    auto* rule = new QFrame;
    rule->setFixedHeight(1);
    rule->setAutoFillBackground(true);
    QPalette palette = rule->palette();
    palette.setColor(QPalette::Window, to_qcolor(colour::line));
    rule->setPalette(palette);
    return rule;
}

}  // namespace

PageHeader::PageHeader(const QString& title, const QString& subtitle, QWidget* parent)
    : QWidget(parent),
      heading_(named("heading", new Label(title, {.type = {22, 600, -0.01}}, this))),
      subtitle_(named("subtitle", new Label({}, {.colour = colour::secondary, .wrap = true}, this))),
      actions_(hbox(12)) {
    setObjectName("page_header");
    auto* texts = vbox(4);
    texts->addWidget(heading_);
    texts->addWidget(subtitle_);
    auto* row = hbox(16, this);
    row->addLayout(texts, 1);
    row->addLayout(actions_);
    row->setAlignment(actions_, Qt::AlignBottom);
    set_subtitle(subtitle);
}

void PageHeader::add_action(QWidget* widget) {
    actions_->addWidget(widget);
}

StepHeader::StepHeader(int step, const QString& title, QWidget* parent)
    : QWidget(parent), title_(new Label(title, {.type = {20, 600}}, this)) {
    setObjectName("step_header");
    auto* caption = new Label(QString("STEP %1").arg(step), {.type = {13, 600}, .colour = colour::caption});
    caption->share_baseline_with(*title_);
    auto* row = hbox(12, this);
    row->addWidget(caption, 0, Qt::AlignBottom);
    row->addWidget(title_, 1, Qt::AlignBottom);
}

LabelledRule::LabelledRule(const QString& text, QWidget* parent)
    : QWidget(parent), caption_(new Label(text, {.type = {13}, .colour = colour::caption}, this)) {
    auto* row = hbox(12, this);
    row->addWidget(make_rule(), 1, Qt::AlignVCenter);
    row->addWidget(caption_);
    row->addWidget(make_rule(), 1, Qt::AlignVCenter);
}

}  // namespace halvorune::desktop::kit
