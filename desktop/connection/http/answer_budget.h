// The memory that the bodies of all answers in flight hold, in every client, and which of them may read on.
//
// `AnswerBudget` is the rule alone: it is told what each answer holds and when, and answers whether one may
// read now; time is passed in. Heads and small bodies are read whatever the budget: what they hold is small,
// and most answers are no more than that. Past them, an answer reads while the bodies hold less than the
// limit and its origin less than its share, which it has only while another origin has answers too, so
// that no origin takes the whole budget from the others. Past the limit, one answer has the turn and reads
// on up to its own bound, so that one always ends: the oldest past the small size, which alone need it, whose
// origin is within its share. The turn passes to the next once the answer that has it has not moved for
// `turn_without_moving`, so that one that dribbles holds nobody up.
//
// `answer_budget()` is the one budget of the process, with the machinery that wakes the answers that wait.
// UI thread only.
#pragma once

#include <QString>
#include <QTimer>
#include <QtGlobal>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

namespace halvorune::desktop::api {

struct AnswerBudgetSettings {
    qint64 limit = 48 * 1024 * 1024;
    qint64 small_body_bytes = 64 * 1024;
    std::chrono::milliseconds turn_without_moving{1'000};
    int origin_share_percent = 75;  // Of the limit, while another origin has answers in flight.
};

class AnswerBudget {
public:
    using Time = std::chrono::steady_clock::time_point;

    static constexpr qint64 default_limit = AnswerBudgetSettings{}.limit;
    using Settings = AnswerBudgetSettings;

    explicit AnswerBudget(Settings settings = {}) : settings_(settings) {}

    // `bytes`: what the reader's body holds now. A reader takes its place in the order once it holds any.
    void hold(const void* reader, const QString& origin, qint64 bytes, Time now);
    // Also for a reader that waits for something else, such as a connection: it leaves the order.
    void release(const void* reader, Time now);
    bool may_read(const void* reader, Time now);
    // When the answer that has the turn loses it, unless it moves first; nothing while there is no other.
    std::optional<Time> turn_ends() const;

    qint64 held() const { return held_; }
    qint64 limit() const { return settings_.limit; }
    void set_limit(qint64 bytes) { settings_.limit = bytes; }

private:
    struct Holder {
        const void* reader;
        QString origin;
        qint64 bytes;
        Time moved;
    };

    using Holders = std::vector<Holder>;

    std::size_t turn_index() const;
    void follow_turn(Time now);
    bool within_share(const Holder& holder) const;

    Settings settings_;
    Holders holders_;  // In their turns' order.
    const void* turn_reader_ = nullptr;
    Time turn_since_{};  // When `turn_reader_` got the turn.
    qint64 held_ = 0;
};

// The process's budget, and the answers that wait for it to let them read.
class SharedAnswerBudget {
public:
    SharedAnswerBudget();

    void hold(const void* reader, const QString& origin, qint64 bytes);
    void release(const void* reader);
    bool may_read(const void* reader);
    // `resume` runs once some room or the turn may have come; it may have to wait again.
    void wait(std::function<void()> resume);

    qint64 held() const { return rule_.held(); }
    void set_limit(qint64 bytes) { rule_.set_limit(bytes); }

private:
    void wake();
    void arm_turn();

    AnswerBudget rule_;
    std::vector<std::function<void()>> waiting_;
    QTimer turn_;
};

SharedAnswerBudget& answer_budget();

}  // namespace halvorune::desktop::api
