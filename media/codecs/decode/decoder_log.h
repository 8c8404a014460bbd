// A decoder's messages. One thread at a time.
#pragma once

#include <bitset>
#include <cstdint>
#include <string>

#include "base/log_function.h"

namespace halvorune::media {

// What would otherwise be said for every picture.
enum class Note : std::uint8_t {
    no_hardware,
    hardware_copies,
    unsupported_stream,
    software_fallback,
    copies_fallback,
    copies_asked,
    converting,
    full_range,
    cannot_convert,
    count,
};

class DecoderLog {
public:
    explicit DecoderLog(LogFunction output) : output_(std::move(output)) {}

    void write(const std::string& text) const { output_(text); }

    // Writes the first text of each kind only.
    void note(Note kind, const std::string& text) {
        const auto bit = static_cast<std::size_t>(kind);
        if (!noted_[bit]) write(text);
        noted_.set(bit);
    }

private:
    LogFunction output_;
    std::bitset<static_cast<std::size_t>(Note::count)> noted_;
};

}  // namespace halvorune::media
