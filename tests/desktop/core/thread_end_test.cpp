#include <gmock/gmock.h>
#include <pthread.h>

#include <QRegularExpression>

#include <thread>

#include "desktop/core/log_categories.h"
#include "desktop/core/logger.h"
#include "platform/velopack.h"

namespace halvorune::desktop {
namespace {

// Threads come and go all through a run: a source's opening, an update's download, a call to the Secret
// Service. What each leaves per thread must not outlive it: under MinGW a thread_local object's destructor
// runs after the thread's storage has been freed, and a crash as a thread ends is silent until the process
// is gone.
TEST(ThreadEnd, ThreadsThatLogRedactAndFailAnUpdateEndCleanly) {
    LogStore store;
    Redactor redactor;
    Logger logger(store, redactor, {.echo_to_stderr = false});
    install_logger(logger);
    constexpr int rounds = 20;
    constexpr int threads_per_round = 4;
    for (int round = 0; round < rounds; ++round) {
        std::vector<std::jthread> threads;
        for (int i = 0; i < threads_per_round; ++i) {
            threads.emplace_back([] {
                EXPECT_TRUE(QRegularExpression("^a+$").match("aaa").hasMatch());
                qCWarning(log_app, "token=abc from 10.1.2.3");
                EXPECT_EQ(redact(u"password=x"), "password=[redacted]");
                vpkc_update_manager_t* manager = nullptr;
                EXPECT_FALSE(vpkc_new_update_manager("https://updates.example/", nullptr, nullptr, &manager));
                char error[256] = {};
                vpkc_get_last_error(error, sizeof error);
                EXPECT_STRNE(error, "");
            });
        }
    }
    logger.flush();
    const std::vector<LogLine> lines = store.lines(0, std::numeric_limits<std::int64_t>::max(), 1000);
    EXPECT_EQ(lines.size(), std::size_t{rounds * threads_per_round});
    for (const LogLine& line : lines) EXPECT_EQ(line.message, "token=[redacted] from [ip]");
}

// What a thread's last destructors log is redacted too. A key's destructor runs as the thread ends, after its
// thread_local objects are gone; a thread_local of this test's own would not do under MinGW, for the reason
// above.
TEST(ThreadEnd, RedactionWorksInTheDestructorsThatEndAThread) {
    static QString last_words;
    pthread_key_t key;
    ASSERT_EQ(pthread_key_create(&key, [](void*) { last_words = redact(u"token=last"); }), 0);
    std::thread([&] {
        redact(u"made before the key's value, so that whatever this thread keeps goes before it");
        pthread_setspecific(key, &key);
    }).join();
    pthread_key_delete(key);
    EXPECT_EQ(last_words, "token=[redacted]");
}

}  // namespace
}  // namespace halvorune::desktop
