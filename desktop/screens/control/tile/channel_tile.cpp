#include "desktop/screens/control/tile/channel_tile.h"

#include <QMouseEvent>
#include <QStackedLayout>

#include "desktop/core/json_values.h"
#include "desktop/kit/forms/form.h"
#include "desktop/kit/layout/building.h"
#include "desktop/kit/layout/focus_chain.h"
#include "desktop/kit/messages/empty_state.h"
#include "desktop/screens/control/tile/tile_footer.h"
#include "desktop/screens/control/tile/tile_video.h"

namespace halvorune::desktop::control {

using namespace kit;

namespace {

constexpr int longest_note = 140;

// Its empty state says why there is no picture.
EmptyState* make_offline_page(QWidget* parent) {
    auto* page = named("offline_page", new Stack(0, parent));
    page->set_padding(12, 12);
    page->add(new Badge("OFFLINE", Tone::offline, BadgeSize::large, page), 0, Qt::AlignLeft);
    return page->add(named("offline_state", new EmptyState({}, {}, Icon::camera_off, page)), 1);
}

TileState frame_state(ViewState state) {
    if (state == ViewState::reconnecting) return TileState::attention;
    if (state == ViewState::ready) return TileState::live;
    return state == ViewState::offline ? TileState::idle : TileState::normal;
}

QJsonValue watching_json(const std::optional<media::StreamRef>& stream) {
    if (!stream) return {};
    return stream->kind == media::StreamRef::Kind::preview ? "preview" : "broadcast";
}

std::optional<bool> is_uplink_weak(const std::optional<ChannelPresence>& presence) {
    if (!presence || !presence->uplink) return std::nullopt;
    return presence->uplink->weak;
}

}  // namespace

QJsonObject tile_status_json(const TileStatus& status) {
    const ChannelInfo& info = status.info;
    const View view = status.view.value_or(
        make_view(info, std::nullopt, {}, is_uplink_weak(status.presence).value_or(false)));
    const std::optional<StreamReading>& reading = status.reading;
    const media::ViewerStats stats = reading ? reading->stats : media::ViewerStats();
    return {{"channel_id", info.id},
            {"channel_name", info.name},
            {"state", state_name(view.state)},
            {"channel_state", info.state},
            {"broadcast_id", or_null(info.broadcast_id)},
            {"uplink_session_id", or_null(info.uplink_session_id)},
            {"title", or_null(title_of(info))},
            {"streamer", or_null(info.streamer)},
            {"note", or_null(info.note)},
            {"run_sheet_next", status.run_sheet_next},
            {"watermark_code", QJsonValue()},
            {"latency_shown", view.latency_ms.has_value()},
            {"viewers", status.presence ? QJsonValue(status.presence->viewers) : QJsonValue()},
            {"uplink_weak", or_null(is_uplink_weak(status.presence))},
            {"latency_ms", or_null(view.latency_ms)},
            {"watching", watching_json(status.stream)},
            {"engine", reading ? QJsonValue(media::viewer_state_name(reading->status.state)) : QJsonValue()},
            {"frames_presented", static_cast<qint64>(stats.frames_presented)},
            {"decoder", or_null(QString::fromStdString(stats.decoder))}};
}

ChannelTile::ChannelTile(const ChannelInfo& info, ViewerPool& pool, PresenterFactory make_presenter,
                         bool preview_allowed, QWidget* parent)
    : QWidget(parent),
      preview_allowed_(preview_allowed),
      frame_(new VideoTileFrame({.show_header = false, .own_height_for_width = true}, this)),
      video_area_(named("video_area", new QWidget(frame_->video()))),
      pages_(new QStackedLayout(video_area_)),
      video_page_(new TileVideo(pool, std::move(make_presenter), *frame_, video_area_)),
      footer_(new TileFooter(frame_)) {
    setObjectName("tile_" + info.id);
    vbox(0, this)->addWidget(frame_);
    build_note();
    build_video_area();
    build_footer();
    set_info(info);
}

void ChannelTile::set_info(const ChannelInfo& info) {
    info_ = info;
    render();
    follow_stream();
}

void ChannelTile::set_presence(const std::optional<ChannelPresence>& presence) {
    if (std::exchange(presence_, presence) == presence) return;
    footer_->metrics->update_metrics(info_, presence_);
    tick();
}

void ChannelTile::set_run_sheet(const QStringList& titles) {
    run_sheet_next_ = titles.size();
    footer_->show_run_sheet(run_sheet_next_);
}

void ChannelTile::set_preview_allowed(bool allowed) {
    if (std::exchange(preview_allowed_, allowed) == allowed) return;
    render();
    follow_stream();
}

void ChannelTile::set_showing(bool showing) {
    if (std::exchange(showing_, showing) != showing) follow_stream();
}

void ChannelTile::set_selected(bool selected) {
    frame_->set_selected(selected);
    update_overlays();
}

void ChannelTile::set_busy(bool busy) {
    busy_ = busy;
    render();
}

void ChannelTile::show_error(const QString& text) {
    footer_->error->show_error(text);
}

void ChannelTile::open_title_edit(bool go_live) {
    footer_->title->open_editor(go_live);
}

void ChannelTile::close_title_edit() {
    footer_->title->close_editor();
}

bool ChannelTile::title_edit_open() const {
    return footer_->title->is_editing();
}

void ChannelTile::open_note_editor() {
    make_note_editor();
    note_editor_->start(info_.note);
    note_form_->set_values({{"text", info_.note}});
    note_editor_->show();
    note_editor_->input()->setFocus();
    render();
}

void ChannelTile::hide_note_form() {
    if (note_editor_) note_editor_->hide();
    render();
}

bool ChannelTile::note_form_open() const {
    return note_editor_ && !note_editor_->isHidden();
}

void ChannelTile::tick() {
    const SteadyTime now = std::chrono::steady_clock::now();
    reading_ = video_page_->poll(now);
    view_ = make_view(info_, reading_, live_clock_.on_air(info_, QDateTime::currentDateTimeUtc(), now),
                      is_uplink_weak(presence_).value_or(false));
    frame_->set_state(frame_state(view_.state));
    update_overlays();
}

QJsonObject ChannelTile::status_json() const {
    return tile_status_json({.info = info_,
                             .run_sheet_next = run_sheet_next_,
                             .presence = presence_,
                             .view = view_,
                             .reading = reading_,
                             .stream = video_page_->stream()});
}

int ChannelTile::heightForWidth(int width) const {
    return frame_->height_for(width);
}

void ChannelTile::mousePressEvent(QMouseEvent* event) {
    QWidget::mousePressEvent(event);
    if (event->button() == Qt::LeftButton) emit select_requested();
}

// The banner is made for the Channel's first Note.
void ChannelTile::build_note() {
    connect(frame_, &VideoTileFrame::banner_made, this, [this](NoteBanner* banner) {
        banner->set_editable(true);
        chain_before(note_editor_ ? static_cast<QWidget*>(note_editor_) : footer_, {banner});
        banner->setEnabled(!busy_);
        connect(banner, &NoteBanner::edit_clicked, this, &ChannelTile::open_note_editor);
        connect(banner, &NoteBanner::remove_clicked, this, [this] {
            if (!busy_) emit note_remove_requested();
        });
    });
}

void ChannelTile::make_note_editor() {
    if (note_editor_) return;
    note_editor_ = new NoteEditor(longest_note, frame_);
    note_editor_->hide();
    frame_->set_above(note_editor_);
    chain_before(footer_, {note_editor_});
    connect(note_editor_, &NoteEditor::cancelled, this, &ChannelTile::hide_note_form);

    note_form_ = new Form(note_editor_);
    note_form_->add("text", note_editor_->field(),
                    {.rules = {validate::required("Type the Note first."), validate::note(longest_note)}});
    note_form_->bind_submit(note_editor_->post_button(), "Showing…");
    note_form_->bind_message(note_editor_->message());
    emit note_form_made(note_form_);
}

void ChannelTile::build_video_area() {
    pages_->addWidget(video_page_);
    offline_state_ = make_offline_page(video_area_);
    pages_->addWidget(offline_state_->parentWidget());
    frame_->video()->set_overlay(video_area_);
}

void ChannelTile::build_footer() {
    frame_->set_footer(footer_);
    connect(footer_->go_live, &Button::clicked, this, &ChannelTile::on_go_live);
    connect(footer_->stop, &Button::clicked, this, [this] {
        if (!busy_) emit stop_requested();
    });
    connect(footer_->end_session, &Button::clicked, this, [this] {
        if (!busy_) emit end_session_requested();
    });
    connect(footer_->run_sheet, &Button::clicked, this, &ChannelTile::run_sheet_requested);
    connect(footer_->add_note, &Button::clicked, this, &ChannelTile::open_note_editor);
    connect(footer_->title, &TitleLine::submitted, this, &ChannelTile::title_submitted);
}

void ChannelTile::on_go_live() {
    if (busy_) return;
    if (info_.up_next_title.isEmpty()) return open_title_edit(true);
    emit go_live_requested();
}

void ChannelTile::render() {
    setAccessibleName(info_.name);
    frame_->set_note(note_form_open() ? QString() : info_.note);
    if (NoteBanner* banner = frame_->made_banner()) banner->setEnabled(!busy_);

    offline_state_->set_text(info_.is_offline() ? "No laptop connected" : "Ready", {});
    pages_->setCurrentWidget(stream_for(info_, preview_allowed_) ? video_page_
                                                                 : offline_state_->parentWidget());

    footer_->show_channel(info_, busy_);
    footer_->add_note->setVisible(info_.note.isEmpty() && !note_form_open());
    footer_->metrics->update_metrics(info_, presence_);
}

void ChannelTile::follow_stream() {
    video_page_->follow(showing_ ? stream_for(info_, preview_allowed_) : std::nullopt);
    tick();
}

void ChannelTile::update_overlays() {
    video_page_->update_overlays(view_);
}

}  // namespace halvorune::desktop::control
