/*
 * Stacks a label row, the editor and an error line, and gives a form one way to read, set and mark
 * editors of different kinds. Each accessor asks which kind it has: a TextField handles its own
 * text and error, a Dropdown uses the error line here, and other editors have no value.
 */
#include "desktop/kit/forms/form_field.h"

#include "desktop/kit/forms/pickers.h"
#include "desktop/kit/layout/building.h"
#include "desktop/kit/text/tool_tip.h"

namespace halvorune::desktop::kit {

FormField::FormField(const QString& label, QWidget* editor, const Options& options, QWidget* parent)
    : QWidget(parent),
      label_(new Label(label, {.type = {options.compact ? 12 : 13}, .colour = colour::secondary}, this)),
      editor_(editor),
      error_label_(
          named("field_error", new Label({}, {.type = {13}, .colour = colour::error, .wrap = true}, this))) {
    setObjectName("form_field");
    auto* column = vbox(options.compact ? 6 : 8, this);
    // A required field without a label still gets the row, for its marker.
    if (!label.isEmpty() || options.required) {
        label_row_ = make_label_row(options.required);
        column->addLayout(label_row_);
    } else {
        // The label is in no layout here and would otherwise show over the field's corner.
        label_->hide();
    }
    column->addWidget(editor);
    column->addWidget(error_label_);
    error_label_->hide();

    if (!options.tooltip.isEmpty()) {
        set_plain_tool_tip(label_, options.tooltip);
        set_plain_tool_tip(editor, options.tooltip);
    }
    // A TextField is a wrapper, so the buddy is the input inside it.
    label_->setBuddy(text_field() ? text_field()->editor() : editor);
}

FormField::FormField(const QString& label, QWidget* editor, QWidget* parent)
    : FormField(label, editor, Options(), parent) {}

void FormField::set_error(const QString& message) {
    // The error line below stays hidden for a TextField, and error() reads from the same place.
    if (TextField* field = text_field()) return field->set_error(message);
    if (auto* dropdown = qobject_cast<Dropdown*>(editor_)) dropdown->set_invalid(!message.isEmpty());
    error_label_->set_text_or_hide(message);
}

QString FormField::error() const {
    return text_field() ? text_field()->error() : error_label_->full_text();
}

QString FormField::value() const {
    if (const TextField* field = text_field()) return field->text();
    const auto* dropdown = qobject_cast<const Dropdown*>(editor_);
    if (!dropdown) return {};
    // An option's data wins over its text: one shown as "Admin" with the data "admin" gives
    // "admin".
    return dropdown->currentData().isValid() ? dropdown->currentData().toString() : dropdown->currentText();
}

void FormField::set_value(const QString& value) {
    if (TextField* field = text_field()) field->set_text(value);
    if (auto* dropdown = qobject_cast<Dropdown*>(editor_)) dropdown->set_current(value);
}

void FormField::add_trailing(QWidget* widget) {
    // Without a label row the widget is not added and its ownership does not change.
    if (label_row_) label_row_->addWidget(widget, 0, Qt::AlignVCenter);
}

QHBoxLayout* FormField::make_label_row(bool required) {
    auto* row = hbox(4);
    row->addWidget(label_);
    if (required) {
        auto* marker = named("required", new Label("*", {.type = {13, 600}, .colour = colour::cyan}, this));
        marker->setToolTip("Required");
        row->addWidget(marker);
    }
    // Holds the label and marker to the left and pushes what add_trailing appends to the right
    // end.
    row->addStretch(1);
    return row;
}

}  // namespace halvorune::desktop::kit
