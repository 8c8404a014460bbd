// What the sign-in page and the change-password dialog share: the fields, the rule and its words.
#pragma once

#include "desktop/api/api_error.h"
#include "desktop/kit/forms/form_field.h"

namespace halvorune::desktop::shell {

inline constexpr int min_password_length = 10;

inline constexpr char passwords_differ_text[] = "The passwords don't match.";
inline constexpr char wrong_password_text[] = "Wrong password.";
inline constexpr char too_many_tries_text[] = "Too many tries. Wait a minute and try again.";

QString short_password_text();
// The service's own reason, when it gave one.
QString weak_password_text(const api::ApiError& error);

// A field called `name`, whose editor is `name` and "_editor".
kit::FormField* make_field(const QString& label, const QString& name, const kit::TextField::Options& options);
kit::FormField* password_field(const QString& label, const QString& name);

// The field in which a new password is repeated, with the rule below it while the two agree.
QWidget* with_password_rule(kit::FormField* password, kit::FormField* confirmation);

}  // namespace halvorune::desktop::shell
