#include "desktop/services/credential_keychain.h"

#include <gtest/gtest.h>

#include "platform/credentials.h"
#include "tests/support/qt.h"
#include "tests/support/secret_service.h"
#include "tests/support/wait.h"

namespace halvorune::desktop::keychain {
namespace {

// Long enough that a keyring which syncs its file to a busy disk still answers; a held one never does.
constexpr auto answering = test::patience;
constexpr auto unanswered = std::chrono::seconds(1);

// One test, because a process keeps the first session bus that it reaches.
TEST(CredentialKeychain, KeepsSecretsInTheSecretServiceAndRefusesThemWhileNoneAnswers) {
    const auto keychain = make_credential_keychain();
    set_secret_service_patience(answering);

    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent");
    EXPECT_FALSE(keychain->write("key", "secret"));
    EXPECT_EQ(keychain->read("key"), std::nullopt);

    test::SecretService service;
    qputenv("DBUS_SESSION_BUS_ADDRESS", service.bus_address().toUtf8());
    EXPECT_EQ(keychain->read("key"), std::nullopt);

    const QString largest(1280, u'é');
    EXPECT_TRUE(keychain->write("key", "first"));
    EXPECT_TRUE(keychain->write("key", largest));
    EXPECT_FALSE(keychain->write("key", largest + 'x'));
    EXPECT_TRUE(keychain->write("Key", ""));
    EXPECT_EQ(make_credential_keychain()->read("key"), largest);

    keychain->remove("key");
    EXPECT_EQ(keychain->read("key"), std::nullopt);
    EXPECT_EQ(keychain->read("Key"), QString());

    // A change that the caller was told had failed must not show once the keyring catches up, whether it
    // never reached the keyring or reached it and finished late.
    const struct {
        const char* what;
        std::optional<QString> before;
        std::optional<QString> written;  // none removes
    } late_changes[] = {
        {"a write over a secret", "old", "new"},
        {"a write of a new secret", std::nullopt, "new"},
        {"a removal", "old", std::nullopt},
    };
    const struct {
        const char* how;
        void (test::SecretService::*stall)();
        void (test::SecretService::*resume)();
    } stalls[] = {
        {"frozen", &test::SecretService::freeze, &test::SecretService::thaw},
        {"holding changes", &test::SecretService::hold_changes, &test::SecretService::release_changes},
    };
    for (const auto& stall : stalls) {
        for (const auto& late : late_changes) {
            SCOPED_TRACE(std::string(late.what) + ", " + stall.how);
            keychain->remove("late");
            if (late.before) {
                ASSERT_TRUE(keychain->write("late", *late.before));
            }

            (service.*stall.stall)();
            set_secret_service_patience(unanswered);
            if (late.written) {
                EXPECT_FALSE(keychain->write("late", *late.written));
            } else {
                keychain->remove("late");
            }
            (service.*stall.resume)();
            set_secret_service_patience(answering);

            EXPECT_EQ(keychain->read("late"), late.before);
        }
    }
}

}  // namespace
}  // namespace halvorune::desktop::keychain
