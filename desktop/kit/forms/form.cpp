/*
 * Keeps a list of entries, one per field, and reruns their rules whenever a value changes. Every
 * change ends in update_validity, which stores the verdict and sets the submit button. submit
 * shows all errors, then either emits saved or sends the request; on_answer ends the saving state
 * and leads to show_failure or to saved and the success handler. Fields, button and message widget
 * are held by QPointer, so each use tests for null first.
 */
#include "desktop/kit/forms/form.h"

#include <algorithm>
#include <utility>

#include "desktop/kit/forms/pickers.h"

namespace halvorune::desktop::kit {

QString Form::Entry::first_failure() const {
    const QString text = value();
    for (const Rule& rule : rules.rules) {
        // A rule passes by returning an empty text; the rules after the first failure are not run.
        if (QString message = rule(text); !message.isEmpty()) return message;
    }
    return {};
}

void Form::Entry::show_error(const QString& message) const {
    if (field) field->set_error(message);
}

FormField* Form::add(const QString& key, FormField* field, Rules rules) {
    // The value the field holds on being added is the baseline for is_dirty.
    entries_.push_back({.key = key, .field = field, .rules = std::move(rules), .initial = field->value()});
    watch_editor(entries_.size() - 1);
    update_validity();
    return field;
}

void Form::bind_submit(Button* button, const QString& busy_text) {
    submit_button_ = button;
    busy_text_ = busy_text;
    // Binding the same button twice must not submit twice per click.
    connect(button, &Button::clicked, this, &Form::submit, Qt::UniqueConnection);
    update_validity();
}

// The client stays owned by the caller and is held as a bare pointer, so it must outlive its use
// here.
void Form::on_submit(api::ApiClient* client, RequestBuilder build_request, SuccessHandler on_success) {
    client_ = client;
    build_request_ = std::move(build_request);
    on_success_ = std::move(on_success);
}

void Form::set_check(std::function<QString()> check) {
    check_ = std::move(check);
    update_validity();
}

void Form::set_require_change(bool require_change) {
    require_change_ = require_change;
    update_validity();
}

void Form::set_values(const QJsonObject& values) {
    for (Entry& entry : entries_) {
        if (!entry.field || !values.contains(entry.key)) continue;
        entry.field->set_value(values[entry.key].toString());
        // Read back from the field, which may hold something else: a Dropdown without a matching
        // option keeps its current one.
        entry.initial = entry.value();
        // Setting a Dropdown can run its check through currentIndexChanged, so the error is
        // cleared afterwards.
        entry.show_error({});
    }
    update_validity();
}

QJsonObject Form::values() const {
    QJsonObject values;
    for (const Entry& entry : entries_) values.insert(entry.key, entry.value());
    return values;
}

bool Form::submit() {
    if (is_busy()) return false;
    // Also brings up the errors of on_leave fields that the user has not visited.
    for (const Entry& entry : entries_) entry.check();
    set_message(check_ ? check_() : QString());
    update_validity();
    if (!can_submit()) return false;
    if (client_ && build_request_) {
        send();
    } else {
        emit saved();
    }
    return true;
}

void Form::show_failure(const api::ApiResult& result) {
    QStringList names;
    // Problems come back under the service's names, so both the lookup and the match use
    // server_name, not the key.
    for (const Entry& entry : entries_) names.append(entry.server_name());
    const FormFailure failure = read_failure(result, names);
    for (const Entry& entry : entries_) {
        if (failure.fields.contains(entry.server_name()))
            entry.show_error(failure.fields[entry.server_name()]);
    }
    set_message(failure.message);
}

void Form::update_validity() {
    const bool fields_pass =
        std::ranges::all_of(entries_, [](const Entry& entry) { return entry.first_failure().isEmpty(); });
    // valid_ must be stored before can_submit reads it below. The whole-form check runs only once
    // every field passes, and its message is not shown from here.
    const bool was_valid = std::exchange(valid_, fields_pass && (!check_ || check_().isEmpty()));
    if (submit_button_ && !is_busy()) submit_button_->setEnabled(can_submit());
    if (valid_ != was_valid) emit validity_changed(valid_);
}

bool Form::is_dirty() const {
    return std::ranges::any_of(entries_, [](const Entry& entry) { return entry.value() != entry.initial; });
}

QString Form::field_error(const QString& key) const {
    const auto entry = std::ranges::find(entries_, key, &Entry::key);
    return entry == entries_.end() ? QString() : entry->shown_error();
}

// The handlers capture the index, not a pointer to the entry, because a later add may move the
// vector's contents. Entries must therefore keep their positions.
void Form::watch_editor(std::size_t index) {
    QWidget* editor = entries_[index].field->editor();
    if (auto* text = qobject_cast<TextField*>(editor)) {
        connect(text, &TextField::edited, this, [this, index] {
            Entry& entry = entries_[index];
            entry.edited = true;
            // An on_leave field stays quiet while it is first typed in, but once an error shows,
            // each edit rechecks it so that it goes as soon as the text is right.
            if (!entry.rules.on_leave || !entry.shown_error().isEmpty()) entry.check();
            on_value_changed();
        });
        connect(text, &TextField::left, this, [this, index] {
            const Entry& entry = entries_[index];
            // Tabbing through an untouched field raises no error.
            if (entry.rules.on_leave && entry.edited) entry.check();
        });
        connect(text, &TextField::submitted, this, &Form::submit);
    } else if (auto* dropdown = qobject_cast<Dropdown*>(editor)) {
        connect(dropdown, &Dropdown::currentIndexChanged, this, [this, index] {
            entries_[index].check();
            on_value_changed();
        });
    }
}

void Form::on_value_changed() {
    if (!message_.isEmpty()) set_message({});
    update_validity();
    emit changed();
}

void Form::set_message(const QString& message) {
    message_ = message;
    if (message_widget_) message_widget_->show_message(message, MessageTone::danger);
}

void Form::set_saving(bool saving) {
    saving_ = saving;
    if (submit_button_) submit_button_->set_busy(saving, busy_text_);
    emit saving_changed(saving);
}

void Form::send() {
    set_saving(true);
    const Request request = build_request_(values());
    api::call_api(*client_, this, request.operation, request.params, request.body,
                  [this](const api::ApiResult& result) { on_answer(result); });
}

void Form::on_answer(const api::ApiResult& result) {
    // Has to come before update_validity, which leaves the button alone while the form is busy.
    set_saving(false);
    if (result.error) {
        show_failure(result);
        update_validity();
        emit failed(result);
        return;
    }
    // The current values become the new baseline, so a form that requires a change cannot be
    // submitted again until one is made.
    for (Entry& entry : entries_) entry.initial = entry.value();
    update_validity();
    // Either of these may destroy the form.
    const QPointer<Form> alive(this);
    // A copy, because the member would be destroyed in mid-call if the handler deleted the form.
    const SuccessHandler on_success = on_success_;
    emit saved();
    if (alive && on_success) on_success(result);
}

}  // namespace halvorune::desktop::kit
