// Lets several tiles show one stream without joining it several times: one engine for each stream, drawing
// on the presenter that was attached last. A stream that nobody shows stays joined for a moment, so that a
// tile that is rebuilt picks it up again. For the UI thread.
#pragma once

#include <functional>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "media/engine/viewer_engine.h"

namespace halvorune::desktop {

class ViewerPool {
public:
    // One presenter's claim on a stream. It is released before the presenter and the pool are destroyed.
    class Handle {
    public:
        Handle() = default;
        Handle(Handle&& other) noexcept { *this = std::move(other); }
        Handle& operator=(Handle&& other) noexcept;
        ~Handle() { reset(); }

        explicit operator bool() const { return pool_ != nullptr; }
        void reset();

        media::ViewerEngine* engine() const;
        media::ViewerStatus status() const;
        media::ViewerStats stats() const;
        void rejoin();
        // Makes this handle's presenter the one that the engine draws on.
        void reattach();

    private:
        friend class ViewerPool;

        ViewerPool* pool_ = nullptr;
        media::StreamRef stream_;
        std::uint64_t id_ = 0;
    };

    struct View {
        std::string adapter;
        std::string decoder;
    };

    using EngineMaker = std::function<std::unique_ptr<media::ViewerEngine>()>;

    explicit ViewerPool(EngineMaker make_viewer);
    ~ViewerPool();

    // An empty handle when no engine can be had.
    Handle attach(const media::StreamRef& stream, media::Presenter& presenter);
    // Of the newest stream that is shown; empty when none is.
    View current_view() const;

    // Runs a task on the UI thread once the grace period is over. Without it, idle streams are left at once.
    std::function<void(std::function<void()>)> schedule;

private:
    struct Claim {
        std::uint64_t id;
        media::Presenter* presenter;
    };
    struct Entry {
        media::StreamRef stream;
        std::unique_ptr<media::ViewerEngine> engine;
        std::vector<Claim> claims;     // The engine draws on the last.
        std::uint64_t generation = 0;  // Tells a deferred retirement whether the entry was used again.
    };
    using Entries = std::list<Entry>;

    Entries::iterator find(const media::StreamRef& stream);
    std::unique_ptr<media::ViewerEngine> take_engine();
    void release(const media::StreamRef& stream, std::uint64_t id);
    void retire_later(Entry& entry);
    void retire(Entries::iterator entry);

    EngineMaker make_viewer_;
    Entries entries_;
    std::vector<std::unique_ptr<media::ViewerEngine>> spares_;
    std::uint64_t next_id_ = 1;
    std::shared_ptr<void> alive_ = std::make_shared<bool>();
};

}  // namespace halvorune::desktop
