#include <gtest/gtest.h>

#include "desktop/connection/session/saved_sign_in.h"
#include "desktop/services/credential_keychain.h"
#include "tests/support/qt.h"

namespace halvorune::desktop::keychain {
namespace {

// A refresh token is some 1.7 KB. Windows takes five times the 512 bytes that MinGW-w64's headers still name
// as the limit, and a keychain held to those would forget every sign-in at exit.
TEST(CredentialKeychain, KeepsSecretsAsLargeAsTheCredentialManagerTakesAcrossKeychains) {
    const QString key = "test/largest-secret";
    const QString largest(1280, u'é');
    const auto keychain = make_credential_keychain();

    EXPECT_TRUE(keychain->write(key, "first"));
    EXPECT_TRUE(keychain->write(key, largest));
    EXPECT_FALSE(keychain->write(key, largest + 'x'));
    EXPECT_EQ(make_credential_keychain()->read(key), largest);

    keychain->remove(key);
    EXPECT_EQ(make_credential_keychain()->read(key), std::nullopt);
    keychain->remove(key);
}

// A shortcut and a command line may name the same profile in different letter cases.
TEST(CredentialKeychain, AProfileKeepsItsSignInWhateverTheCaseOfItsName) {
    const auto keychain = make_credential_keychain();
    LaunchConfig config{.api_url = QUrl("https://api.example.test"), .profile = "C:/Users/Ann/Halvorune"};
    const QString key = api::SavedSignIn(config, *keychain).refresh_token_key();
    config.profile = "c:/users/ann/HALVORUNE";
    EXPECT_EQ(api::SavedSignIn(config, *keychain).refresh_token_key(), key);
    config.profile = "C:/Users/Ann/Other";
    EXPECT_NE(api::SavedSignIn(config, *keychain).refresh_token_key(), key);
}

}  // namespace
}  // namespace halvorune::desktop::keychain
