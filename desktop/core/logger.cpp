#include "desktop/core/logger.h"

#include <QDateTime>
#include <QScopeGuard>

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "desktop/core/platform_messages.h"

namespace halvorune::desktop {
namespace {

std::atomic<Logger*> current_logger = nullptr;

// The threads inside the message handler. Counted under a lock, because a wait on an atomic can sleep for
// ever where libstdc++ has no futex beneath it (MinGW); never destroyed, because a detached thread may log
// while the process ends.
struct Handlers {
    std::mutex mutex;
    std::condition_variable idle;
    int running = 0;
};

Handlers& handlers() {
    static Handlers& shared = *new Handlers;
    return shared;
}

// Counting itself in before it reads the pointer is what lets the destructor wait for it.
void message_handler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    Handlers& counted = handlers();
    {
        const std::scoped_lock lock(counted.mutex);
        ++counted.running;
    }
    const auto leave = qScopeGuard([&counted] {
        {
            const std::scoped_lock lock(counted.mutex);
            if (--counted.running != 0) return;
        }
        counted.idle.notify_all();
    });
    Logger* const logger = current_logger;
    if (logger) {
        if (auto folded = fold_platform_message({type, context.category, message}))
            logger->write(folded->type, folded->category, folded->text);
    }
    // Qt would end the process with a fail-fast exception, which passes by the crash handler; an abort is
    // reported as a crash, with the fatal line already in the log file.
    if (type == QtFatalMsg) std::abort();
}

void uninstall(Logger* logger) {
    if (!current_logger.compare_exchange_strong(logger, nullptr)) return;
    qInstallMessageHandler(nullptr);
    Handlers& counted = handlers();
    std::unique_lock lock(counted.mutex);
    counted.idle.wait(lock, [&counted] { return counted.running == 0; });
}

QByteArray overflow_record(std::uint64_t dropped) {
    return format_log_line(
        {.time_ms = QDateTime::currentMSecsSinceEpoch(),
         .level = LogLevel::warning,
         .category = "app",
         .message = QString("%1 lines dropped: the log file couldn't keep up").arg(dropped)});
}

}  // namespace

void install_logger(Logger& logger) {
    current_logger = &logger;
    qInstallMessageHandler(message_handler);
}

Logger::Logger(LogStore& store, const Redactor& redactor, Options options)
    : store_(store), redactor_(redactor), options_(options), file_(options.max_file_bytes), writer_([this] {
          run_writer();
      }) {}

Logger::~Logger() {
    uninstall(this);
    {
        const std::scoped_lock lock(queue_mutex_);
        stop_ = true;
    }
    wake_.notify_one();
    writer_.join();
}

void Logger::write(QtMsgType type, const char* category, const QString& message) {
    const LogLine line{.time_ms = QDateTime::currentMSecsSinceEpoch(),
                       .level = level_of(type),
                       .category = category_name(category),
                       .message = escape_controls(redactor_.redact(message))};
    store_.append(line);
    enqueue(format_log_line(line));
    if (type == QtFatalMsg) {
        flush();
        notify(fatal_listener_, line);
    } else if (line.level >= LogLevel::warning) {
        notify(listener_, line);
    }
}

bool Logger::open(const QString& path, QString* why) {
    const std::scoped_lock lock(file_mutex_);
    return file_.open(path, why);
}

void Logger::flush() {
    std::unique_lock lock(queue_mutex_);
    idle_.wait(lock, [this] { return queue_.empty() && !busy_; });
}

void Logger::set_listener(Listener listener) {
    replace(listener_, std::move(listener));
}

void Logger::set_fatal_listener(Listener listener) {
    replace(fatal_listener_, std::move(listener));
}

void Logger::replace(SharedListener& slot, Listener listener) {
    auto shared = listener ? std::make_shared<const Listener>(std::move(listener)) : nullptr;
    const std::scoped_lock lock(listener_mutex_);
    slot.swap(shared);
}

void Logger::notify(const SharedListener& slot, const LogLine& line) {
    SharedListener listener;
    {
        const std::scoped_lock lock(listener_mutex_);
        listener = slot;
    }
    if (listener) (*listener)(line);
}

void Logger::enqueue(QByteArray line) {
    {
        const std::scoped_lock lock(queue_mutex_);
        if (queue_.size() == max_queued_lines) {
            queue_.pop_front();
            ++dropped_;
        }
        queue_.push_back(std::move(line));
    }
    wake_.notify_one();
}

void Logger::run_writer() {
    std::unique_lock lock(queue_mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stop_ || !queue_.empty(); });
        if (queue_.empty()) return;
        auto batch = std::exchange(queue_, {});
        const auto dropped = std::exchange(dropped_, 0);
        busy_ = true;
        lock.unlock();

        if (dropped > 0) batch.push_front(overflow_record(dropped));
        write_batch(batch);

        lock.lock();
        busy_ = false;
        idle_.notify_all();
    }
}

void Logger::write_batch(const std::deque<QByteArray>& batch) {
    const std::scoped_lock lock(file_mutex_);
    for (const QByteArray& line : batch) {
        file_.write(line);
        if (options_.echo_to_stderr) std::fwrite(line.data(), 1, line.size(), stderr);
    }
    file_.flush();
}

}  // namespace halvorune::desktop
