/*
 * Builds the labelled text fields for passwords and words the rules about them. The minimum length
 * enters each text from the one constant, so the words and the check in with_password_rule()
 * cannot drift apart.
 */
#include "desktop/shell/account/password_fields.h"

#include <QLineEdit>

#include "desktop/kit/layout/boxes.h"
#include "desktop/kit/layout/building.h"

namespace halvorune::desktop::shell {

using namespace kit;

QString short_password_text() {
    return QString("At least %1 characters.").arg(min_password_length);
}

QString weak_password_text(const api::ApiError& error) {
    if (error.message.isEmpty()) return short_password_text();
    // The service's reason is made to end like the shell's own sentences: "Too common" becomes
    // "Too common.", and "Too common." stays as it is.
    return error.message.endsWith('.') ? error.message : error.message + '.';
}

FormField* make_field(const QString& label, const QString& name, const TextField::Options& options) {
    auto* input = new TextField(options);
    auto* field = named(name, new FormField(label, input));
    // The label names the editor too, so that assistive technology announces the input itself by
    // what it is for.
    input->editor()->setObjectName(name + "_editor");
    input->editor()->setAccessibleName(label);
    return field;
}

FormField* password_field(const QString& label, const QString& name) {
    return make_field(label, name, {.password = true});
}

QWidget* with_password_rule(FormField* password, FormField* confirmation) {
    const QString rule = QString("Passwords match · at least %1 characters").arg(min_password_length);
    auto* stack = new Stack(8);
    stack->add(confirmation);
    auto* line =
        stack->add(named("password_rule", new Label(rule, {.type = {13}, .colour = colour::caption})));
    // The line says that the two agree, so it shows only while they do; its room stays, so nothing jumps.
    QSizePolicy keeps_room = line->sizePolicy();
    keeps_room.setRetainSizeWhenHidden(true);
    line->setSizePolicy(keeps_room);
    // Both fields must have a QLineEdit as their editor, because the texts are read from it
    // directly.
    const auto editor = [](FormField* field) {
        return qobject_cast<QLineEdit*>(field->text_field()->editor());
    };
    QLineEdit* first = editor(password);
    QLineEdit* second = editor(confirmation);
    const auto follow = [line, first, second] {
        // The length is tested as well, since two empty fields agree too. Nine equal characters
        // keep the line hidden; ten show it.
        line->setVisible(first->text().size() >= min_password_length && first->text() == second->text());
    };
    // The label is the context object, so the connections end with it and `follow` never touches a
    // deleted label.
    for (QLineEdit* each : {first, second}) QObject::connect(each, &QLineEdit::textChanged, line, follow);
    // No text has changed yet, so the first state has to be set by hand.
    follow();
    return stack;
}

}  // namespace halvorune::desktop::shell
