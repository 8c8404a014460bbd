// Which Broadcasts are in view, which has the focus, and which is on offer. Only rules: no widget, no
// clock. An operation that gives a bool tells whether anything changed.
#pragma once

#include <QHash>
#include <QSet>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <map>
#include <vector>

#include "desktop/screens/watch/channel.h"

namespace halvorune::desktop::watch {

struct ViewEntry {
    QString broadcast_id;
    QString channel_id;
    QString channel_name;
    QString title;
    QString note;
    bool ended = false;
    std::int64_t ended_at_ms = 0;

    bool operator==(const ViewEntry&) const = default;
};

using ViewEntries = std::vector<ViewEntry>;

// The `most` identifiers heard latest: the one heard longest ago goes as a new one comes.
class RecentIds {
public:
    explicit RecentIds(qsizetype most) : most_(most) {}

    bool contains(const QString& id) const { return heard_.contains(id); }
    // Makes it the latest; true when it was not held.
    bool insert(const QString& id);
    qsizetype size() const { return heard_.size(); }

private:
    qsizetype most_;
    std::uint64_t count_ = 0;
    QHash<QString, std::uint64_t> heard_;    // When each was heard last, by the count of hearings.
    std::map<std::uint64_t, QString> ages_;  // The one heard longest ago first.
};

// The Broadcasts heard to have ended. A list read before an end may still name that Broadcast live, so an
// end is kept for as long as it can matter. The end of a Broadcast that a Channel of the list held is kept
// under that Channel (the latest few), while the list names the Channel. Every other end, which anyone may
// send by the thousand, is kept among the `most_unknown` heard latest, and only those are ever dropped: no
// flood of them can take the end of a Broadcast that a Channel held.
class EndedIds {
public:
    static constexpr qsizetype most_a_channel = 8;

    explicit EndedIds(qsizetype most_unknown) : unknown_(most_unknown) {}

    bool contains(const QString& broadcast_id) const {
        return channel_of_.contains(broadcast_id) || unknown_.contains(broadcast_id);
    }
    // Under the Channel when the list names it, else among the unknown ones as the latest. True when the end
    // was not held.
    bool insert(const QString& broadcast_id, const QString& channel_id);
    // The list now names these Channels alone: the ends kept under any other join the unknown ones.
    void keep_channels(const std::vector<QString>& channel_ids);
    qsizetype unknown_size() const { return unknown_.size(); }

private:
    QSet<QString> listed_;
    QHash<QString, QStringList> by_channel_;  // Each Channel's, the oldest first.
    QHash<QString, QString> channel_of_;      // The Channel that each of those is kept under.
    RecentIds unknown_;
};

class Selection {
public:
    static constexpr int most_in_view = 4;
    static constexpr std::int64_t ended_stays_ms = 5000;
    // Every end heard is kept, since a list that was read before it may still name that Broadcast live. Of
    // the ends of Broadcasts that no Channel of the list held, the latest so many.
    static constexpr qsizetype most_ends_kept = 10'000;
    // So is every start, or a Broadcast taken out of view would come back; those that the list names live
    // are heard again with each list, and so are never the ones that go.
    static constexpr qsizetype most_starts_kept = 10'000;

    bool auto_add = true;
    bool auto_remove = true;

    // What the service says.
    bool set_channels(Channels channels, std::int64_t now_ms);
    bool broadcast_started(const QString& channel_id, const QString& broadcast_id, const QString& title,
                           std::int64_t now_ms);
    bool broadcast_ended(const QString& broadcast_id, std::int64_t now_ms);
    bool set_note(const QString& channel_id, const QString& text);

    // What the member does.
    bool toggle(const QString& channel_id);
    bool remove(const QString& broadcast_id);
    void toggle_focus(const QString& broadcast_id);
    bool accept_offer();
    void drop_offer() { offer_.reset(); }

    bool purge_ended(std::int64_t now_ms);
    // Puts these Broadcasts back in view, now or with the first list, as far as they are still live.
    bool apply_resume(const QStringList& broadcast_ids);
    QStringList resume_list() const;

    bool loaded() const { return loaded_; }
    bool is_full() const { return std::ssize(entries_) >= most_in_view; }
    const ViewEntries& entries() const { return entries_; }
    // The focused entry alone, or all.
    ViewEntries visible_entries() const;
    const std::optional<QString>& focus() const { return focus_; }
    const ViewEntry* find(const QString& broadcast_id) const;
    const Channel* find_channel(const QString& channel_id) const;
    const Channel* offer_channel() const;
    Channels channels_in_state(Channel::State state) const;
    bool is_live_in_view(const QString& channel_id) const;
    // Of the ends that no Channel of the list held.
    qsizetype ends_kept() const { return ended_ids_.unknown_size(); }
    qsizetype starts_kept() const { return seen_.size(); }

private:
    void add(const Channel& channel);
    void refresh_entries(std::int64_t now_ms);
    void admit_resumed();
    void admit_new();

    Channels channels_;
    ViewEntries entries_;
    RecentIds seen_{most_starts_kept};  // Each live Broadcast is added or offered only once.
    EndedIds ended_ids_{most_ends_kept};
    QStringList pending_resume_;
    std::optional<QString> offer_;
    std::optional<QString> focus_;
    bool loaded_ = false;
};

}  // namespace halvorune::desktop::watch
