#include "desktop/services/viewer_pool.h"

#include <algorithm>
#include <utility>

#include "media/present/presenter.h"

namespace halvorune::desktop {
namespace {

constexpr std::size_t max_spares = 4;

}  // namespace

ViewerPool::Handle& ViewerPool::Handle::operator=(Handle&& other) noexcept {
    if (this != &other) {
        reset();
        pool_ = std::exchange(other.pool_, nullptr);
        stream_ = std::move(other.stream_);
        id_ = other.id_;
    }
    return *this;
}

void ViewerPool::Handle::reset() {
    if (auto* pool = std::exchange(pool_, nullptr)) pool->release(stream_, id_);
}

// A handle's claim keeps its entry from being retired, so the entry is always found.
media::ViewerEngine* ViewerPool::Handle::engine() const {
    return pool_ ? pool_->find(stream_)->engine.get() : nullptr;
}

media::ViewerStatus ViewerPool::Handle::status() const {
    return pool_ ? engine()->status() : media::ViewerStatus{};
}

media::ViewerStats ViewerPool::Handle::stats() const {
    return pool_ ? engine()->stats() : media::ViewerStats{};
}

void ViewerPool::Handle::rejoin() {
    if (pool_) engine()->join(stream_);
}

void ViewerPool::Handle::reattach() {
    if (!pool_) return;
    Entry& entry = *pool_->find(stream_);
    const auto own = std::ranges::find(entry.claims, id_, &Claim::id);
    std::rotate(own, own + 1, entry.claims.end());
    entry.engine->attach(*entry.claims.back().presenter);
}

ViewerPool::ViewerPool(EngineMaker make_viewer) : make_viewer_(std::move(make_viewer)) {}

ViewerPool::~ViewerPool() {
    for (Entry& entry : entries_) entry.engine->leave();
}

ViewerPool::Handle ViewerPool::attach(const media::StreamRef& stream, media::Presenter& presenter) {
    const std::uint64_t id = next_id_++;
    auto entry = find(stream);
    if (entry != entries_.end()) {
        entry->engine->attach(presenter);
    } else {
        auto engine = take_engine();
        if (!engine) return {};
        engine->attach(presenter);
        engine->join(stream);
        entry = entries_.insert(entries_.end(), {.stream = stream, .engine = std::move(engine)});
    }
    entry->claims.push_back({id, &presenter});

    Handle handle;
    handle.pool_ = this;
    handle.stream_ = stream;
    handle.id_ = id;
    return handle;
}

ViewerPool::View ViewerPool::current_view() const {
    const auto shown = std::find_if(entries_.rbegin(), entries_.rend(),
                                    [](const Entry& entry) { return !entry.claims.empty(); });
    if (shown == entries_.rend()) return {};
    return {.adapter = shown->claims.back().presenter->adapter(), .decoder = shown->engine->stats().decoder};
}

ViewerPool::Entries::iterator ViewerPool::find(const media::StreamRef& stream) {
    return std::ranges::find(entries_, stream, &Entry::stream);
}

std::unique_ptr<media::ViewerEngine> ViewerPool::take_engine() {
    if (spares_.empty()) return make_viewer_ ? make_viewer_() : nullptr;
    auto engine = std::move(spares_.back());
    spares_.pop_back();
    return engine;
}

void ViewerPool::release(const media::StreamRef& stream, std::uint64_t id) {
    const auto entry = find(stream);
    const bool was_drawn_on = entry->claims.back().id == id;
    std::erase_if(entry->claims, [id](const Claim& claim) { return claim.id == id; });

    if (!entry->claims.empty()) {
        if (was_drawn_on) entry->engine->attach(*entry->claims.back().presenter);
    } else if (schedule) {
        retire_later(*entry);
    } else {
        retire(entry);
    }
}

void ViewerPool::retire_later(Entry& entry) {
    entry.engine->detach();
    schedule([this, alive = std::weak_ptr(alive_), stream = entry.stream, generation = ++entry.generation] {
        if (alive.expired()) return;
        const auto idle = find(stream);
        if (idle != entries_.end() && idle->claims.empty() && idle->generation == generation) retire(idle);
    });
}

void ViewerPool::retire(Entries::iterator entry) {
    auto engine = std::move(entry->engine);
    entries_.erase(entry);
    engine->leave();
    engine->detach();
    if (spares_.size() < max_spares) spares_.push_back(std::move(engine));
}

}  // namespace halvorune::desktop
