#include "desktop/connection/http/answer_budget.h"

#include <algorithm>
#include <utility>

namespace halvorune::desktop::api {

void AnswerBudget::hold(const void* reader, const QString& origin, qint64 bytes, Time now) {
    const auto it = std::ranges::find(holders_, reader, &Holder::reader);
    if (it == holders_.end()) {
        if (bytes <= 0) return;
        holders_.push_back({.reader = reader, .origin = origin, .bytes = bytes, .moved = now});
        held_ += bytes;
    } else {
        if (bytes != it->bytes) it->moved = now;
        held_ += bytes - std::exchange(it->bytes, bytes);
    }
    follow_turn(now);
}

void AnswerBudget::release(const void* reader, Time now) {
    const auto it = std::ranges::find(holders_, reader, &Holder::reader);
    if (it == holders_.end()) return;
    held_ -= it->bytes;
    holders_.erase(it);
    follow_turn(now);
}

bool AnswerBudget::may_read(const void* reader, Time now) {
    const auto it = std::ranges::find(holders_, reader, &Holder::reader);
    if (it == holders_.end() || it->bytes < settings_.small_body_bytes) return true;
    if (held_ < settings_.limit && within_share(*it)) return true;
    const Holder& turn = holders_[turn_index()];
    if (holders_.size() > 1 && now - std::max(turn.moved, turn_since_) >= settings_.turn_without_moving) {
        // To the back of the order: the next within its share has the turn from now.
        std::rotate(holders_.begin() + turn_index(), holders_.begin() + turn_index() + 1, holders_.end());
        follow_turn(now);
    }
    return turn_reader_ == reader;
}

void AnswerBudget::follow_turn(Time now) {
    const void* const turn = holders_.empty() ? nullptr : holders_[turn_index()].reader;
    if (std::exchange(turn_reader_, turn) != turn) turn_since_ = now;
}

std::size_t AnswerBudget::turn_index() const {
    // A small body reads whatever the budget, so the turn is only for those past it.
    const auto needs_turn = [this](const Holder& each) { return each.bytes >= settings_.small_body_bytes; };
    auto it = std::ranges::find_if(
        holders_, [&](const Holder& each) { return needs_turn(each) && within_share(each); });
    if (it == holders_.end()) it = std::ranges::find_if(holders_, needs_turn);
    return it == holders_.end() ? 0 : static_cast<std::size_t>(it - holders_.begin());
}

bool AnswerBudget::within_share(const Holder& holder) const {
    qint64 of_origin = 0;
    bool others = false;
    for (const Holder& each : holders_) {
        if (each.origin == holder.origin) {
            of_origin += each.bytes;
        } else {
            others = true;
        }
    }
    return !others || of_origin < settings_.limit / 100 * settings_.origin_share_percent;
}

std::optional<AnswerBudget::Time> AnswerBudget::turn_ends() const {
    if (holders_.size() < 2) return std::nullopt;
    return std::max(holders_[turn_index()].moved, turn_since_) + settings_.turn_without_moving;
}

SharedAnswerBudget::SharedAnswerBudget() {
    turn_.setSingleShot(true);
    QObject::connect(&turn_, &QTimer::timeout, [this] { wake(); });
}

void SharedAnswerBudget::hold(const void* reader, const QString& origin, qint64 bytes) {
    const qint64 before = rule_.held();
    rule_.hold(reader, origin, bytes, std::chrono::steady_clock::now());
    if (rule_.held() < before) wake();  // A redirect's answer begins anew.
}

void SharedAnswerBudget::release(const void* reader) {
    const qint64 before = rule_.held();
    rule_.release(reader, std::chrono::steady_clock::now());
    if (rule_.held() < before) wake();
}

bool SharedAnswerBudget::may_read(const void* reader) {
    return rule_.may_read(reader, std::chrono::steady_clock::now());
}

void SharedAnswerBudget::wait(std::function<void()> resume) {
    waiting_.push_back(std::move(resume));
    arm_turn();
}

// Each tries again once the present call is over.
void SharedAnswerBudget::wake() {
    for (auto& resume : std::exchange(waiting_, {})) QTimer::singleShot(0, std::move(resume));
}

void SharedAnswerBudget::arm_turn() {
    const auto now = std::chrono::steady_clock::now();
    const std::optional<AnswerBudget::Time> ends = rule_.turn_ends();
    if (!ends) return;
    const auto in = std::chrono::ceil<std::chrono::milliseconds>(*ends - now);
    if (!turn_.isActive() || turn_.remainingTimeAsDuration() > in)
        turn_.start(std::max(in, std::chrono::milliseconds(0)));
}

SharedAnswerBudget& answer_budget() {
    static auto* const budget = new SharedAnswerBudget;
    return *budget;
}

}  // namespace halvorune::desktop::api
