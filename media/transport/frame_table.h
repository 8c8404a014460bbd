// What is remembered about each of the last 4096 frames, by frame count. Not thread-safe.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace halvorune::media {

template <typename Record>
class FrameTable {
public:
    void put(std::uint64_t frame_count, Record record) {
        entries_[frame_count % size] = {frame_count, record};
    }

    // Null for a frame that was never put, or whose place a later one has taken.
    const Record* find(std::uint64_t frame_count) const {
        const Entry& entry = entries_[frame_count % size];
        return entry.frame_count == frame_count ? &entry.record : nullptr;
    }

private:
    static constexpr std::size_t size = 4096;

    struct Entry {
        std::optional<std::uint64_t> frame_count;
        Record record{};
    };

    std::vector<Entry> entries_ = std::vector<Entry>(size);
};

}  // namespace halvorune::media
