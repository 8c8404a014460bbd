// What the log says of a relay's verdicts. Anybody can send a datagram from the relay's address, so the
// verdicts may come in a flood: the first of each kind on each stream is logged at once, the repeats that
// follow within a period are counted, and the count is logged as one line when the period is over. Told the
// time; one thread at a time.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "media/transport/admission_event.h"

namespace halvorune::media {

class VerdictLog {
public:
    static constexpr std::chrono::nanoseconds default_period = std::chrono::seconds(10);

    explicit VerdictLog(std::chrono::nanoseconds period = default_period) : period_(period) {}

    // The line to log now, if any.
    std::optional<std::string> on_verdict(std::uint32_t stream_id, VerdictCode code, std::int64_t now_ns);
    // The counts whose period is over.
    std::vector<std::string> tick(std::int64_t now_ns);

private:
    struct Repeats {
        std::int64_t since_ns = 0;
        std::uint64_t count = 0;
    };
    using Key = std::pair<std::uint32_t, VerdictCode>;

    static std::string line(const Key& key);
    std::string summary(const Key& key, const Repeats& repeats) const;

    std::int64_t period_ns() const { return period_.count(); }

    std::chrono::nanoseconds period_;
    std::map<Key, Repeats> recent_;
};

}  // namespace halvorune::media
