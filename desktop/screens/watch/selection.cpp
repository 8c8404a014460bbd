/*
 * Turns what the service and the member say into a view of at most four Broadcasts, one focus and
 * one offer. News of a start or an end goes through `set_channels`, where entries are refreshed
 * first, then resumed Broadcasts admitted, then new ones. Two memories steer this: the starts
 * seen, so that a Broadcast taken out of view does not come back with the next list, and the ends,
 * so that a late list does not revive what is over. Pointers from the lookups point into the lists
 * held here and last only until those change.
 */
#include "desktop/screens/watch/selection.h"

#include <algorithm>
#include <iterator>
#include <tuple>

#include "base/find.h"

namespace halvorune::desktop::watch {

// The order matters. The ends are regrouped under the new Channels before late news is struck out,
// entries are marked as ended before anything is admitted, and resumed Broadcasts take their
// places before new ones. `loaded_` is part of the comparison, so the first list counts as a
// change even when it is empty.
bool Selection::set_channels(Channels channels, std::int64_t now_ms) {
    const auto before = std::tuple(loaded_, channels_, entries_, offer_);
    channels_ = std::move(channels);
    loaded_ = true;
    std::vector<QString> channel_ids;
    std::ranges::transform(channels_, std::back_inserter(channel_ids), &Channel::id);
    ended_ids_.keep_channels(channel_ids);
    // A list can be older than the news that a Broadcast has ended.
    for (Channel& channel : channels_) {
        if (!channel.is_live() || !ended_ids_.contains(channel.broadcast_id)) continue;
        ended_ids_.insert(channel.broadcast_id, channel.id);  // Lists that are late still name it.
        // From here on the Channel counts as not live, so the steps below neither admit its
        // Broadcast nor keep an entry for it running.
        channel.state = Channel::State::ready;
        channel.broadcast_id.clear();
        channel.title.clear();
    }
    refresh_entries(now_ms);
    admit_resumed();
    admit_new();
    return before != std::tie(loaded_, channels_, entries_, offer_);
}

bool Selection::broadcast_started(const QString& channel_id, const QString& broadcast_id,
                                  const QString& title, std::int64_t now_ms) {
    // Works on a copy, since `set_channels` compares with `channels_`: an edit made in place would
    // stand on both sides of that comparison and go unreported. A Channel that is live with
    // another Broadcast is switched over, and `refresh_entries` then ends the old entry.
    Channels channels = channels_;
    Channel* const channel = find_by(channels, &Channel::id, channel_id);
    if (!channel || broadcast_id.isEmpty() || ended_ids_.contains(broadcast_id)) return false;
    if (channel->is_live() && channel->broadcast_id == broadcast_id) return false;
    channel->state = Channel::State::live;
    channel->broadcast_id = broadcast_id;
    channel->title = title;
    channel->up_next_title.clear();
    return set_channels(std::move(channels), now_ms);
}

bool Selection::broadcast_ended(const QString& broadcast_id, std::int64_t now_ms) {
    if (broadcast_id.isEmpty()) return false;
    const auto holds = [&](const Channel& channel) {
        return channel.is_live() && channel.broadcast_id == broadcast_id;
    };
    const auto held = std::ranges::find_if(channels_, holds);
    const Channel* const channel = held == channels_.end() ? nullptr : &*held;
    const ViewEntry* const entry = find(broadcast_id);
    const bool in_view = entry && !entry->ended;
    // Kept also when nothing here holds the Broadcast yet, as after a start that was not heard: the next list
    // may have been read before the end. An end heard again is kept as the latest.
    const QString holder = channel ? channel->id : in_view ? entry->channel_id : QString();
    if (!ended_ids_.insert(broadcast_id, holder)) return false;
    // Else nothing changes, and a flood of such news redraws nothing. An empty list must not pass for the
    // first one either, which resumes the view.
    if (!channel && !in_view) return false;
    // Runs the same list again. The end was kept just above, so the Channel that still names the
    // Broadcast live is now turned to ready, and its entry is marked as ended.
    set_channels(channels_, now_ms);
    return true;
}

bool Selection::set_note(const QString& channel_id, const QString& text) {
    Channel* const channel = find_by(channels_, &Channel::id, channel_id);
    if (!channel || channel->note == text) return false;
    channel->note = text;
    // Entries carry their own copy of the note, so both are written. An ended entry keeps the
    // empty note that `refresh_entries` gave it.
    for (ViewEntry& entry : entries_) {
        if (entry.channel_id == channel_id && !entry.ended) entry.note = text;
    }
    return true;
}

bool Selection::toggle(const QString& channel_id) {
    const Channel* const channel = find_channel(channel_id);
    if (!channel || !channel->is_live()) return false;
    // Removal comes before the test for room, so that a Broadcast can be taken out of a full view.
    if (remove(channel->broadcast_id)) return true;
    if (is_full()) return false;
    add(*channel);
    return true;
}

bool Selection::remove(const QString& broadcast_id) {
    const auto entry = std::ranges::find(entries_, broadcast_id, &ViewEntry::broadcast_id);
    if (entry == entries_.end()) return false;
    entries_.erase(entry);
    focus_.reset();
    return true;
}

void Selection::toggle_focus(const QString& broadcast_id) {
    const ViewEntry* const entry = find(broadcast_id);
    // While a focus is set, a call clears it whichever Broadcast it names. A lone entry gets no
    // focus, as there would be nothing to hide.
    if (focus_) {
        focus_.reset();
    } else if (entry && !entry->ended && entries_.size() > 1) {
        focus_ = broadcast_id;
    }
}

bool Selection::accept_offer() {
    const Channel* const channel = offer_channel();
    if (!channel || is_full()) return false;
    add(*channel);
    return true;
}

// An entry that ended at 10000 is still there at 14999 and goes at 15000. With `auto_remove` off
// the erasing is not reached, and ended entries stay until they are removed by hand.
bool Selection::purge_ended(std::int64_t now_ms) {
    const auto is_due = [&](const ViewEntry& entry) {
        return entry.ended && now_ms - entry.ended_at_ms >= ended_stays_ms;
    };
    if (!auto_remove || std::erase_if(entries_, is_due) == 0) return false;
    if (focus_ && !find(*focus_)) focus_.reset();
    return true;
}

// Before the first list there is nothing to match, so the identifiers wait in `pending_resume_`; a
// later call replaces those still waiting. `admit_resumed` adds entries and takes none away, so
// comparing sizes is enough to tell a change.
bool Selection::apply_resume(const QStringList& broadcast_ids) {
    pending_resume_ = broadcast_ids;
    const std::size_t before = entries_.size();
    if (loaded_) admit_resumed();
    return entries_.size() != before;
}

QStringList Selection::resume_list() const {
    QStringList ids;
    for (const ViewEntry& entry : entries_) {
        if (!entry.ended) ids.append(entry.broadcast_id);
    }
    return ids;
}

ViewEntries Selection::visible_entries() const {
    const ViewEntry* const focused = focus_ ? find(*focus_) : nullptr;
    return focused ? ViewEntries{*focused} : entries_;
}

const ViewEntry* Selection::find(const QString& broadcast_id) const {
    return find_by(entries_, &ViewEntry::broadcast_id, broadcast_id);
}

const Channel* Selection::find_channel(const QString& channel_id) const {
    return find_by(channels_, &Channel::id, channel_id);
}

const Channel* Selection::offer_channel() const {
    return offer_ ? find_by(channels_, &Channel::broadcast_id, *offer_) : nullptr;
}

Channels Selection::channels_in_state(Channel::State state) const {
    Channels found;
    std::ranges::copy_if(channels_, std::back_inserter(found),
                         [state](const Channel& channel) { return channel.state == state; });
    return found;
}

bool Selection::is_live_in_view(const QString& channel_id) const {
    const Channel* const channel = find_channel(channel_id);
    return channel && channel->is_live() && find(channel->broadcast_id);
}

// Checks neither room nor duplicates: the callers have to do so first. The focus goes, or
// `visible_entries` would hide the newcomer.
void Selection::add(const Channel& channel) {
    entries_.push_back({channel.broadcast_id, channel.id, channel.name, channel.title, channel.note});
    focus_.reset();
    if (offer_ == channel.broadcast_id) offer_.reset();
}

// An entry runs on only while its own Channel is live with the same Broadcast. If a Channel goes
// from b1 to b2, the entry of b1 is ended here and `admit_new` deals with b2 afterwards. Entries
// that had ended already are skipped, which keeps their first time of ending; they still take up a
// place in `is_full` until they are removed.
void Selection::refresh_entries(std::int64_t now_ms) {
    for (ViewEntry& entry : entries_) {
        if (entry.ended) continue;
        const Channel* const channel = find_channel(entry.channel_id);
        if (channel && channel->is_live() && channel->broadcast_id == entry.broadcast_id) {
            entry.channel_name = channel->name;
            entry.title = channel->title;
            entry.note = channel->note;
        } else {
            entry.ended = true;
            entry.ended_at_ms = now_ms;
            entry.note.clear();
            ended_ids_.insert(entry.broadcast_id, entry.channel_id);
            if (focus_ == entry.broadcast_id) focus_.reset();
        }
    }
    const Channel* const offered = offer_channel();
    if (!offered || !offered->is_live() || find(offered->broadcast_id)) offer_.reset();
}

// Goes by the order of the Channels, not of the resume list. With five to resume from the first
// list, four are added; the fifth is not marked as seen, so `admit_new` can still offer it. The
// list is cleared in any case: what is not live now is not resumed later.
void Selection::admit_resumed() {
    for (const Channel& channel : channels_) {
        if (!channel.is_live() || !pending_resume_.contains(channel.broadcast_id) || is_full()) continue;
        seen_.insert(channel.broadcast_id);
        if (!find(channel.broadcast_id)) add(channel);
    }
    pending_resume_.clear();
}

// With three in view and b4, b5 and b6 new in one list, b4 is added, b5 becomes the offer, and b6
// then takes its place, since there is one offer at a time. With `auto_add` off nothing is added,
// even when there is room.
void Selection::admit_new() {
    for (const Channel& channel : channels_) {
        if (!channel.is_live() || !seen_.insert(channel.broadcast_id)) continue;
        if (find(channel.broadcast_id)) continue;
        if (auto_add && !is_full()) {
            add(channel);
        } else {
            offer_ = channel.broadcast_id;
        }
    }
}

// The two maps mirror each other and must change together. With room for two, hearing a, b, a
// leaves b at 1 and a at 2, so a new c pushes out b. The old age is erased before `heard_` is
// overwritten, as it is the key to the stale line in `ages_`. `most_` must be above zero.
bool RecentIds::insert(const QString& id) {
    const auto held = heard_.constFind(id);
    const bool is_new = held == heard_.cend();
    if (!is_new) {
        ages_.erase(*held);
    } else if (heard_.size() == most_) {
        heard_.remove(ages_.begin()->second);
        ages_.erase(ages_.begin());
    }
    heard_.insert(id, count_);
    ages_.emplace(count_++, id);
    return is_new;
}

bool EndedIds::insert(const QString& broadcast_id, const QString& channel_id) {
    if (channel_of_.contains(broadcast_id)) return false;
    if (!listed_.contains(channel_id)) return unknown_.insert(broadcast_id);
    // An end first heard as unknown can move under its Channel later, when a late list names it
    // there. It is then kept but not reported as new.
    const bool is_new = !unknown_.contains(broadcast_id);
    QStringList& ends = by_channel_[channel_id];
    ends.append(broadcast_id);
    channel_of_.insert(broadcast_id, channel_id);
    // The ninth end of a Channel moves its oldest to the unknown ones, where it is still held but
    // can be dropped in time.
    if (ends.size() > most_a_channel) {
        const QString oldest = ends.takeFirst();
        channel_of_.remove(oldest);
        unknown_.insert(oldest);
    }
    return is_new;
}

// `listed_` also decides where later calls of `insert` put an end. One that moves to the unknown
// ones here does not return by itself when its Channel is listed again. `erase` gives the next
// place, so the loop steps on by hand only past a Channel that stays.
void EndedIds::keep_channels(const std::vector<QString>& channel_ids) {
    listed_ = QSet<QString>(channel_ids.begin(), channel_ids.end());
    for (auto it = by_channel_.begin(); it != by_channel_.end();) {
        if (listed_.contains(it.key())) {
            ++it;
            continue;
        }
        for (const QString& broadcast_id : *it) {
            channel_of_.remove(broadcast_id);
            unknown_.insert(broadcast_id);
        }
        it = by_channel_.erase(it);
    }
}

}  // namespace halvorune::desktop::watch
