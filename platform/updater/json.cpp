#include "platform/updater/json.h"

#include <charconv>
#include <cmath>
#include <cstdint>

namespace halvorune::platform::updater {

class JsonParser {
public:
    explicit JsonParser(std::string_view text) : text_(text) {}

    std::optional<JsonValue> document() {
        if (text_.starts_with("\xEF\xBB\xBF")) at_ = 3;
        JsonValue value;
        if (!parse_value(value, 0)) return std::nullopt;
        skip_space();
        return at_ == text_.size() ? std::optional(std::move(value)) : std::nullopt;
    }

private:
    static constexpr int most_depth = 64;

    void skip_space() {
        while (at_ < text_.size() &&
               (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r'))
            ++at_;
    }
    bool take(char c) {
        if (at_ < text_.size() && text_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }
    bool take_word(std::string_view word) {
        if (text_.substr(at_, word.size()) != word) return false;
        at_ += word.size();
        return true;
    }

    bool parse_value(JsonValue& value, int depth) {
        skip_space();
        if (at_ >= text_.size()) return false;
        switch (text_[at_]) {
            case '{': return depth < most_depth && parse_object(value, depth + 1);
            case '[': return depth < most_depth && parse_array(value, depth + 1);
            case '"': value.kind_ = JsonValue::Kind::string; return parse_string(value.text_);
            case 't':
                value.kind_ = JsonValue::Kind::boolean;
                value.boolean_ = true;
                return take_word("true");
            case 'f': value.kind_ = JsonValue::Kind::boolean; return take_word("false");
            case 'n': value.kind_ = JsonValue::Kind::null; return take_word("null");
            default: value.kind_ = JsonValue::Kind::number; return parse_number(value.number_);
        }
    }

    bool parse_object(JsonValue& value, int depth) {
        value.kind_ = JsonValue::Kind::object;
        ++at_;
        skip_space();
        if (take('}')) return true;
        do {
            skip_space();
            std::pair<std::string, JsonValue> member;
            if (!parse_string(member.first)) return false;
            skip_space();
            if (!take(':') || !parse_value(member.second, depth)) return false;
            value.members_.push_back(std::move(member));
            skip_space();
        } while (take(','));
        return take('}');
    }

    bool parse_array(JsonValue& value, int depth) {
        value.kind_ = JsonValue::Kind::array;
        ++at_;
        skip_space();
        if (take(']')) return true;
        do {
            JsonValue item;
            if (!parse_value(item, depth)) return false;
            value.items_.push_back(std::move(item));
            skip_space();
        } while (take(','));
        return take(']');
    }

    static bool is_digit(char c) { return c >= '0' && c <= '9'; }
    void skip_digits() {
        while (at_ < text_.size() && is_digit(text_[at_])) ++at_;
    }

    // -? (0 | [1-9][0-9]*) (. [0-9]+)? ([eE] [+-]? [0-9]+)?
    bool parse_number(double& number) {
        const std::size_t start = at_;
        take('-');
        if (take('0')) {
        } else if (at_ < text_.size() && is_digit(text_[at_])) {
            skip_digits();
        } else {
            return false;
        }
        if (take('.')) {
            if (at_ >= text_.size() || !is_digit(text_[at_])) return false;
            skip_digits();
        }
        if (take('e') || take('E')) {
            if (!take('+')) take('-');
            if (at_ >= text_.size() || !is_digit(text_[at_])) return false;
            skip_digits();
        }
        const char* const first = text_.data() + start;
        const auto [end, error] = std::from_chars(first, text_.data() + at_, number);
        return error == std::errc() && end == text_.data() + at_ && std::isfinite(number);
    }

    bool hex4(std::uint32_t& unit) {
        if (text_.size() - at_ < 4) return false;
        unit = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = text_[at_++];
            const int digit = is_digit(c)            ? c - '0'
                              : c >= 'a' && c <= 'f' ? c - 'a' + 10
                              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                     : -1;
            if (digit < 0) return false;
            unit = unit * 16 + static_cast<std::uint32_t>(digit);
        }
        return true;
    }

    static void append_utf8(std::string& out, std::uint32_t code) {
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (code >> 18));
            out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }

    // One UTF-8 sequence as RFC 3629 allows it: shortest form, no surrogates, nothing past U+10FFFF.
    bool copy_utf8(std::string& out) {
        const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text_[i]); };
        const unsigned char lead = byte(at_);
        std::size_t length = 0;
        std::uint32_t code = 0;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            code = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            code = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            code = lead & 0x07;
        } else {
            return false;
        }
        if (text_.size() - at_ < length) return false;
        for (std::size_t i = 1; i < length; ++i) {
            if ((byte(at_ + i) & 0xC0) != 0x80) return false;
            code = code << 6 | (byte(at_ + i) & 0x3F);
        }
        constexpr std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < least[length] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return false;
        out.append(text_.substr(at_, length));
        at_ += length;
        return true;
    }

    bool parse_string(std::string& out) {
        if (!take('"')) return false;
        for (;;) {
            if (at_ >= text_.size()) return false;
            const auto c = static_cast<unsigned char>(text_[at_]);
            if (c == '"') {
                ++at_;
                return true;
            }
            if (c < 0x20) return false;
            if (c >= 0x80) {
                if (!copy_utf8(out)) return false;
                continue;
            }
            ++at_;
            if (c != '\\') {
                out += static_cast<char>(c);
                continue;
            }
            if (at_ >= text_.size()) return false;
            switch (text_[at_++]) {
                case '"': out += '"'; break;
                case '\\': out += '\\'; break;
                case '/': out += '/'; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                case 'u': {
                    std::uint32_t unit = 0;
                    if (!hex4(unit) || (unit >= 0xDC00 && unit <= 0xDFFF)) return false;
                    if (unit >= 0xD800 && unit <= 0xDBFF) {
                        std::uint32_t low = 0;
                        if (!take('\\') || !take('u') || !hex4(low) || low < 0xDC00 || low > 0xDFFF)
                            return false;
                        unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                    }
                    append_utf8(out, unit);
                    break;
                }
                default: return false;
            }
        }
    }

    std::string_view text_;
    std::size_t at_ = 0;
};

const JsonValue* JsonValue::find(std::string_view name) const {
    for (auto member = members_.rbegin(); member != members_.rend(); ++member) {
        if (member->first == name) return &member->second;
    }
    return nullptr;
}

std::string JsonValue::text_of(std::string_view name) const {
    const JsonValue* const member = find(name);
    return member ? member->text_ : std::string();
}

std::optional<JsonValue> parse_json(std::string_view text) {
    return JsonParser(text).document();
}

}  // namespace halvorune::platform::updater
