// What creating and renaming a Channel share: the name's editor, its rules and its warning.
#pragma once

#include "desktop/kit/forms/form.h"
#include "desktop/kit/forms/text_field.h"
#include "desktop/kit/messages/inline_message.h"

namespace halvorune::desktop::channels {

inline constexpr char name_hint[] = "Viewers will see this name";
inline constexpr int longest_name = 100;

inline kit::Form::Rules channel_name_rules() {
    return {.rules = {kit::validate::required("Give the Channel a name."),
                      kit::validate::max_length(longest_name), kit::validate::printable()},
            .on_leave = true};
}

inline kit::TextField* make_name_field(kit::TextField::Size size) {
    return new kit::TextField({.size = size, .max_length = longest_name});
}

inline kit::Hint* make_name_hint() {
    return new kit::Hint(name_hint, kit::Icon::eye, kit::MessageTone::warning);
}

}  // namespace halvorune::desktop::channels
