// The controller behind every editable form: when fields are checked, where messages show, whether the
// submit button is enabled, and what happens between the request and its answer. It owns no widget, and
// any of them may be destroyed before it. UI thread only.
#pragma once

#include <QJsonObject>
#include <QPointer>

#include <functional>
#include <vector>

#include "desktop/api/api_client.h"
#include "desktop/kit/controls/button.h"
#include "desktop/kit/forms/error_text.h"
#include "desktop/kit/forms/form_field.h"
#include "desktop/kit/forms/validate.h"
#include "desktop/kit/messages/inline_message.h"

namespace halvorune::desktop::kit {

class Form : public QObject {
    Q_OBJECT

public:
    struct Rules {
        std::vector<Rule> rules;  // The first that fails gives the field's error.
        bool on_leave = false;    // Says nothing until the user leaves the field; else checks every edit.
        QString server_field;     // The service's name for the field, when that is not its key.
    };

    struct Request {
        QString operation;
        QJsonObject params;
        QJsonObject body;
    };

    using RequestBuilder = std::function<Request(const QJsonObject& values)>;
    using SuccessHandler = std::function<void(const api::ApiResult& result)>;

    explicit Form(QObject* parent = nullptr) : QObject(parent) {}

    FormField* add(const QString& key, FormField* field, Rules rules);
    void bind_submit(Button* button, const QString& busy_text);
    void bind_message(InlineMessage* message) { message_widget_ = message; }
    // Without a client or a builder, a valid submit emits `saved` at once.
    void on_submit(api::ApiClient* client, RequestBuilder build_request, SuccessHandler on_success = {});
    // A check of the form as a whole; it gives the message, or nothing when it passes.
    void set_check(std::function<QString()> check);
    void set_require_change(bool require_change);

    // Fills the fields that it names, and counts those values as unchanged.
    void set_values(const QJsonObject& values);
    QJsonObject values() const;

    // False when the form is invalid, unchanged though it must change, or still busy.
    bool submit();
    void show_failure(const api::ApiResult& result);
    void update_validity();

    bool is_valid() const { return valid_; }
    bool is_dirty() const;
    bool is_saving() const { return saving_; }
    QString message() const { return message_; }
    QString field_error(const QString& key) const;

signals:
    void changed();
    void validity_changed(bool valid);
    void saved();
    void saving_changed(bool saving);
    void failed(const halvorune::desktop::api::ApiResult& result);

private:
    struct Entry {
        QString key;
        QPointer<FormField> field;
        Rules rules;
        QString initial;
        bool edited = false;

        QString value() const { return field ? field->value() : QString(); }
        QString server_name() const { return rules.server_field.isEmpty() ? key : rules.server_field; }
        QString first_failure() const;
        QString shown_error() const { return field ? field->error() : QString(); }
        void show_error(const QString& message) const;
        void check() const { show_error(first_failure()); }
    };

    void watch_editor(std::size_t index);
    void on_value_changed();
    void set_message(const QString& message);
    bool is_busy() const { return saving_ || (submit_button_ && submit_button_->is_busy()); }
    bool can_submit() const { return valid_ && (!require_change_ || is_dirty()); }
    void set_saving(bool saving);
    void send();
    void on_answer(const api::ApiResult& result);

    std::vector<Entry> entries_;
    std::function<QString()> check_;
    QPointer<Button> submit_button_;
    QString busy_text_;
    QPointer<InlineMessage> message_widget_;
    QString message_;
    api::ApiClient* client_ = nullptr;
    RequestBuilder build_request_;
    SuccessHandler on_success_;
    bool require_change_ = false;
    bool saving_ = false;
    bool valid_ = false;
};

}  // namespace halvorune::desktop::kit
