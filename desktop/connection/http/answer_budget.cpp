#include "desktop/connection/http/answer_budget.h"

#include <QTimer>

#include <algorithm>

namespace halvorune::desktop::api {

bool AnswerBudget::may_read(const void* reader) const {
    return held < limit || (!holders_.empty() && holders_.front().first == reader);
}

void AnswerBudget::hold(const void* reader, qint64 bytes) {
    const auto it = std::ranges::find(holders_, reader, &Holder::first);
    if (it == holders_.end()) {
        if (bytes > 0) holders_.emplace_back(reader, bytes);
        held += bytes;
    } else {
        const qint64 before = std::exchange(it->second, bytes);
        held += bytes - before;
        if (bytes < before) wake();  // A redirect's answer begins anew.
    }
}

void AnswerBudget::release(const void* reader) {
    const auto it = std::ranges::find(holders_, reader, &Holder::first);
    if (it == holders_.end()) return;
    held -= it->second;
    holders_.erase(it);
    wake();
}

void AnswerBudget::wake() {
    for (auto& resume : std::exchange(waiting_, {})) QTimer::singleShot(0, std::move(resume));
}

AnswerBudget& answer_budget() {
    static auto* const budget = new AnswerBudget;
    return *budget;
}

}  // namespace halvorune::desktop::api
