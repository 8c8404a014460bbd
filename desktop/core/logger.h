// The one sink for Qt's logging. Any thread may log, and none waits for the disk: lines are redacted,
// stored, and queued for a writer thread. When that falls behind, the oldest are dropped and counted.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "desktop/core/log_file.h"
#include "desktop/core/log_store.h"
#include "desktop/core/redact.h"

namespace halvorune::desktop {

class Logger {
public:
    struct Options {
        bool echo_to_stderr = true;
        qint64 max_file_bytes = 8 << 20;
    };

    // Runs on the thread that logged, with no lock held. A call may still be running after the listener
    // was replaced, so a listener owns what it uses.
    using Listener = std::function<void(const LogLine&)>;

    static constexpr std::size_t max_queued_lines = 4096;

    Logger(LogStore& store, const Redactor& redactor, Options options);
    // Waits for threads that are inside the message handler, then writes what is queued.
    ~Logger();

    void write(QtMsgType type, const char* category, const QString& message);
    // See LogFile::open.
    bool open(const QString& path, QString* why = nullptr);
    // Returns once every line queued so far is written.
    void flush();

    void set_listener(Listener listener);        // For warnings and errors.
    void set_fatal_listener(Listener listener);  // For fatal messages, once they are in the file.

private:
    using SharedListener = std::shared_ptr<const Listener>;

    void enqueue(QByteArray line);
    void notify(const SharedListener& slot, const LogLine& line);
    void replace(SharedListener& slot, Listener listener);
    void run_writer();
    void write_batch(const std::deque<QByteArray>& batch);

    LogStore& store_;
    const Redactor& redactor_;
    const Options options_;

    std::mutex listener_mutex_;
    SharedListener listener_;
    SharedListener fatal_listener_;

    std::mutex queue_mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<QByteArray> queue_;
    std::uint64_t dropped_ = 0;
    bool busy_ = false;
    bool stop_ = false;

    std::mutex file_mutex_;
    LogFile file_;

    std::thread writer_;
};

// Makes the logger Qt's message handler until it is destroyed.
void install_logger(Logger& logger);

}  // namespace halvorune::desktop
