#include "media/transport/sample_window.h"

#include <algorithm>
#include <cmath>
#include <span>

namespace halvorune::media {

SampleWindow::SampleWindow(std::int64_t window_ns, std::size_t capacity)
    : window_ns_(window_ns), ring_(std::max<std::size_t>(capacity, 1)) {
    sorted_.reserve(ring_.size());
}

void SampleWindow::add(std::int64_t at, double value) {
    ring_[added_++ % ring_.size()] = {at, value};
}

void SampleWindow::clear() {
    added_ = 0;
}

std::optional<SampleSummary> SampleWindow::summary(std::int64_t now) const {
    sorted_.clear();
    for (const Sample& sample : std::span(ring_).first(std::min(added_, ring_.size()))) {
        if (sample.at >= now - window_ns_) sorted_.push_back(sample.value);
    }
    if (sorted_.empty()) return std::nullopt;

    std::ranges::sort(sorted_);
    const auto percentile = [&](double share) {
        return sorted_[static_cast<std::size_t>(std::ceil(share * static_cast<double>(sorted_.size()))) - 1];
    };
    return SampleSummary{sorted_.size(), percentile(0.5), percentile(0.95), sorted_.back()};
}

}  // namespace halvorune::media
