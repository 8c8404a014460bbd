// A reader of JSON (RFC 8259) without Qt, for the programs of the installation that can't have it: the setup,
// the launcher and the updater's copy read the install marker with it, and the library does too, so that
// they all read one file one way. It takes what the RFC's grammar takes, and no more: no comments, no
// trailing commas, no lone surrogates, no number that a double can't hold, nesting 64 deep at most. A
// leading byte order mark is ignored, as Qt's reader ignores it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace halvorune::platform::updater {

class JsonValue {
public:
    enum class Kind { null, boolean, number, string, array, object };

    Kind kind() const { return kind_; }
    bool is(Kind kind) const { return kind_ == kind; }
    bool boolean() const { return boolean_; }
    double number() const { return number_; }
    // A string's text in UTF-8, escapes undone; empty for anything else.
    const std::string& text() const { return text_; }
    const std::vector<JsonValue>& items() const { return items_; }
    // In the document's order; a name that comes twice keeps both.
    const std::vector<std::pair<std::string, JsonValue>>& members() const { return members_; }
    // An object's member of that name, the last where it comes twice, as Qt's reader keeps it; nothing
    // otherwise.
    const JsonValue* find(std::string_view name) const;
    // The member's text when it is a string, else empty.
    std::string text_of(std::string_view name) const;

private:
    friend class JsonParser;

    Kind kind_ = Kind::null;
    bool boolean_ = false;
    double number_ = 0;
    std::string text_;
    std::vector<JsonValue> items_;
    std::vector<std::pair<std::string, JsonValue>> members_;
};

// Nothing unless the whole text is one JSON value, white space around it aside.
std::optional<JsonValue> parse_json(std::string_view text);

}  // namespace halvorune::platform::updater
