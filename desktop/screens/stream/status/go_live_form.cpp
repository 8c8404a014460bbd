/*
 * Builds the title field with its buttons and sends the request to go live. There are two ways in:
 * the form's `saved` signal leads to `submit` once the title has passed its rules, while
 * `go_live_now` skips those rules. Both hand the current title to the uplink, whose signals in
 * turn drive the busy state and fill in the title. Both kinds of failure share one message, so
 * `failure_` remembers which text came from `go_live_now`.
 */
#include "desktop/screens/stream/status/go_live_form.h"

#include "desktop/kit/forms/error_text.h"
#include "desktop/kit/forms/form.h"
#include "desktop/kit/layout/building.h"
#include "desktop/kit/status/status_surface.h"
#include "desktop/kit/style/fluid_size.h"

namespace halvorune::desktop::stream {
namespace {

using kit::named;

constexpr int longest_title = 100;
constexpr kit::FluidSize gap{14, 1.4, 24};
constexpr char going_live_text[] = "Going live…";

}  // namespace

GoLiveForm::GoLiveForm(Uplink& uplink, kit::StatusSurface& surface, kit::InlineMessage* message)
    : uplink_(uplink), message_(message), form_(new kit::Form(this)) {
    setObjectName("go_live_block");
    add(make_title_field(surface));
    add(make_buttons(surface));
    // The guarded pointer turns the callback into a no-op once the form is gone.
    surface.track_width([block = QPointer(this)](int width) {
        if (block) block->set_gap(gap.at(width));
    });

    // The form only checks the title. The uplink sends it, so that a late answer can't reach another session.
    form_->bind_submit(go_live_, going_live_text);
    form_->bind_message(message);
    connect(form_, &kit::Form::saved, this, &GoLiveForm::submit);

    // The button is busy only for its own request, but validity is worked out anew on every change
    // of the uplink.
    connect(&uplink, &Uplink::changed, this, [this] {
        go_live_->set_busy(uplink_.request() == Request::go_live, going_live_text);
        form_->update_validity();
    });
    connect(&uplink, &Uplink::next_title_set, this, &GoLiveForm::set_title);
    // An offer fills an empty field only and never replaces what was typed, whereas
    // `next_title_set` above overwrites the field.
    connect(&uplink, &Uplink::next_title_offered, this, [this](const QString& offered) {
        if (title().isEmpty() && !offered.isEmpty()) set_title(offered);
    });
}

QString GoLiveForm::title() const {
    return title_->text();
}

void GoLiveForm::set_title(const QString& title) {
    form_->set_values({{"title", title}});
}

void GoLiveForm::go_live_now(Uplink::Done done) {
    // Refused here, the request never reaches the uplink, and `done` runs before this call
    // returns.
    if (!uplink_.session() || uplink_.busy()) {
        if (done) done(api::ApiError{.code = "busy"});
        return;
    }
    uplink_.go_live(title(), [this, done = std::move(done)](const api::ApiResult& result) {
        if (result.error) {
            // The text is kept as shown, so that the title field can later tell this message from
            // others.
            failure_ = QString("Couldn’t go live: %1").arg(kit::error_text(*result.error));
            message_->show_message(failure_, kit::MessageTone::danger);
        }
        // Called on success too, with an empty error, and after the message is up.
        if (done) done(result.error);
    });
}

void GoLiveForm::showEvent(QShowEvent* event) {
    kit::Stack::showEvent(event);
    // Each time the form appears, the member can type the title at once.
    title_->setFocus();
}

QWidget* GoLiveForm::make_title_field(kit::StatusSurface& surface) {
    title_ = named("next_title", new kit::TextField({.placeholder = "Title", .max_length = longest_title}));
    title_->setAccessibleName("Title of the next Broadcast");
    surface.fit_title_field(title_);
    // A failure to go live speaks of the title that was; a new one answers it.
    connect(title_, &kit::TextField::edited, this, [this] {
        // The message may by now hold something else, such as a failure shown by the form. It is
        // cleared only while it still has the remembered text.
        if (!failure_.isEmpty() && message_->text() == failure_) message_->clear();
        failure_.clear();
    });

    auto* field = new kit::FormField("Next Broadcast", title_);
    surface.fit_field_label(field->label());
    // The key "title" must match the one in `set_title`, which fills the field through the form.
    return form_->add("title", field,
                      {.rules = {kit::validate::required("Type the Broadcast’s title."),
                                 kit::validate::max_length(longest_title), kit::validate::printable()}});
}

QWidget* GoLiveForm::make_buttons(kit::StatusSurface& surface) {
    auto* row = new kit::Row(24);
    go_live_ = row->add(named("go_live", new kit::Button("Go live")), 0, Qt::AlignVCenter);
    end_session_ = row->add(named("end_session", new kit::Button("End session")), 0, Qt::AlignVCenter);
    row->add_stretch();
    surface.fit_go_live(go_live_);
    kit::fit_stop_button(end_session_);
    return row;
}

// The HTTP status decides here, whereas `go_live_now` goes by `result.error`.
void GoLiveForm::submit() {
    uplink_.go_live(title(), [this](const api::ApiResult& result) {
        // An unreadable success is no failure to show: the Channel list will bring the Broadcast.
        if (!api::http_status::is_success(result.status)) form_->show_failure(result);
    });
}

}  // namespace halvorune::desktop::stream
