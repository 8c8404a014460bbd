// The memory that the bodies of all answers in flight hold, in every client, and which of them may read on
// once it is spent. UI thread only.
#pragma once

#include <QtGlobal>

#include <functional>
#include <utility>
#include <vector>

namespace halvorune::desktop::api {

// The answers in flight, in the order in which they began to hold bytes.
class AnswerBudget {
public:
    static constexpr qint64 default_limit = 48 * 1024 * 1024;

    qint64 limit = default_limit;
    qint64 held = 0;

    bool may_read(const void* reader) const;
    void hold(const void* reader, qint64 bytes);
    void release(const void* reader);
    void wait(std::function<void()> resume) { waiting_.push_back(std::move(resume)); }

private:
    using Holder = std::pair<const void*, qint64>;

    // Each tries again once the present call is over; all but one may have to wait again.
    void wake();

    std::vector<Holder> holders_;
    std::vector<std::function<void()>> waiting_;
};

// The one budget of the process.
AnswerBudget& answer_budget();

}  // namespace halvorune::desktop::api
