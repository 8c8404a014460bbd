// The labelled frame around one input of a form. UI thread only.
#pragma once

#include <QWidget>

#include "desktop/kit/forms/text_field.h"
#include "desktop/kit/text/label.h"

class QHBoxLayout;

namespace halvorune::desktop::kit {

class FormField : public QWidget {
    Q_OBJECT

public:
    struct Options {
        bool required = false;  // Shows the marker; the rule is the form's business.
        QString tooltip;
        bool compact = false;
    };

    FormField(const QString& label, QWidget* editor, const Options& options, QWidget* parent = nullptr);
    FormField(const QString& label, QWidget* editor, QWidget* parent = nullptr);

    // An empty message clears it.
    void set_error(const QString& message);
    QString error() const;

    // The text of a TextField, or a Dropdown's current value. Other editors have none.
    QString value() const;
    void set_value(const QString& value);

    // At the right end of the label row, when there is one.
    void add_trailing(QWidget* widget);

    Label* label() const { return label_; }
    QWidget* editor() const { return editor_; }
    // Null when the editor is of another kind.
    TextField* text_field() const { return qobject_cast<TextField*>(editor_); }

private:
    QHBoxLayout* make_label_row(bool required);

    Label* label_;
    QWidget* editor_;
    Label* error_label_;
    QHBoxLayout* label_row_ = nullptr;
};

}  // namespace halvorune::desktop::kit
