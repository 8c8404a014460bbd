// The required "Email" field of a dialog that adds a person. UI thread only.
#pragma once

#include "desktop/kit/forms/form_field.h"
#include "desktop/kit/layout/building.h"

namespace halvorune::desktop::kit {

inline constexpr int longest_email = 254;

// Its TextField is named "email".
inline FormField* make_email_field() {
    auto* text =
        named("email", new TextField({.placeholder = "name@example.com", .max_length = longest_email}));
    text->editor()->setAccessibleName("Email");
    text->editor()->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
    return new FormField("Email", text, {.required = true});
}

}  // namespace halvorune::desktop::kit
