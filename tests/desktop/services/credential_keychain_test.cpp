#include "desktop/services/credential_keychain.h"

#include <gtest/gtest.h>

#include "tests/support/qt.h"
#include "tests/support/secret_service.h"

namespace halvorune::desktop::keychain {
namespace {

// One test, because a process keeps the first session bus that it reaches.
TEST(CredentialKeychain, KeepsSecretsInTheSecretServiceAndRefusesThemWhileNoneAnswers) {
    const auto keychain = make_credential_keychain();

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

    service.freeze();
    EXPECT_FALSE(keychain->write("key", "secret"));
}

}  // namespace
}  // namespace halvorune::desktop::keychain
