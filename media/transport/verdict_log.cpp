/*
 * Cuts a run of equal verdicts down to its first line and a count. on_verdict opens an entry in
 * recent_ or adds to it, and tick closes those whose period is over; whichever runs first after
 * the period reports the repeats.
 */
#include "media/transport/verdict_log.h"

namespace halvorune::media {

std::optional<std::string> VerdictLog::on_verdict(std::uint32_t stream_id, VerdictCode code,
                                                  std::int64_t now_ns) {
    const Key key{stream_id, code};
    const auto [entry, is_new] = recent_.try_emplace(key, Repeats{.since_ns = now_ns});
    if (is_new) return line(key);
    // Measured from the first verdict, not the latest, so a steady flood cannot put off the count.
    // With 10 s, verdicts at 0, 4 and 9 s give one line and a count of 2.
    if (now_ns - entry->second.since_ns < period_ns()) {
        ++entry->second.count;
        return std::nullopt;
    }
    // Over, but not told yet: the count goes first.
    std::string text =
        entry->second.count > 0 ? summary(key, entry->second) + "; then " + line(key) : line(key);
    entry->second = {.since_ns = now_ns};
    return text;
}

std::vector<std::string> VerdictLog::tick(std::int64_t now_ns) {
    std::vector<std::string> lines;
    for (auto entry = recent_.begin(); entry != recent_.end();) {
        if (now_ns - entry->second.since_ns < period_ns()) {
            ++entry;
            continue;
        }
        if (entry->second.count > 0) lines.push_back(summary(entry->first, entry->second));
        // Dropped even without repeats, so the next such verdict counts as new.
        entry = recent_.erase(entry);
    }
    return lines;
}

std::string VerdictLog::line(const Key& key) {
    return "stream " + std::to_string(key.first) + ": " + std::string(verdict_name(key.second));
}

std::string VerdictLog::summary(const Key& key, const Repeats& repeats) const {
    return line(key) + ", " + std::to_string(repeats.count) + " more within " +
           std::to_string(std::chrono::duration_cast<std::chrono::seconds>(period_).count()) + " s";
}

}  // namespace halvorune::media
