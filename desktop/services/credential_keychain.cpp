/*
 * Keeps each secret as a UTF-8 blob in Credential Manager, under a target name made from its key.
 * Reading, writing and removing all build that name with target_name(), so a changed prefix would
 * leave entries already stored out of reach. A missing entry is silent, while other failures are
 * logged with the call's name and error code.
 */
#include "desktop/services/credential_keychain.h"

#include <string>

#include "desktop/core/log_categories.h"
#include "platform/credentials.h"

namespace halvorune::desktop::keychain {
namespace {

std::u16string target_name(const QString& key) {
    return u"Halvorune/" + key.toStdU16String();
}

void log_failure(const char* call, unsigned long error) {
    qCWarning(log_keychain, "%s failed: %lu", call, error);
}

// Reading or removing an entry that isn't there is no failure.
void log_unless_missing(const char* call) {
    // The error code belongs to the thread's last system call, so callers come here straight after
    // the failure, before anything can overwrite it.
    if (const unsigned long error = GetLastError(); error != ERROR_NOT_FOUND) log_failure(call, error);
}

class CredentialManagerKeychain final : public api::Keychain {
public:
    std::optional<QString> read(const QString& key) override {
        CREDENTIALW* credential = nullptr;
        if (!CredReadW(platform::wide(target_name(key).c_str()), CRED_TYPE_GENERIC, 0, &credential)) {
            log_unless_missing("CredRead");
            return std::nullopt;
        }
        // The blob has a length and no terminator, so its size must be passed. The text is copied
        // out, which lets the buffer be freed before the return.
        const QString secret = QString::fromUtf8(reinterpret_cast<const char*>(credential->CredentialBlob),
                                                 credential->CredentialBlobSize);
        CredFree(credential);
        return secret;
    }

    bool write(const QString& key, const QString& secret) override {
        QByteArray bytes = secret.toUtf8();
        // The limit counts UTF-8 bytes, not characters: 900 characters of three bytes each make
        // 2,700, which is over the 2,560 allowed.
        if (bytes.size() > qsizetype{CRED_MAX_CREDENTIAL_BLOB_SIZE}) {
            qCWarning(log_keychain, "the secret is too big for Credential Manager (%lld bytes)",
                      qint64{bytes.size()});
            return false;
        }
        // CREDENTIALW holds plain non-const pointers into target, user and bytes, so these are
        // mutable locals that must outlive the CredWriteW call.
        std::u16string target = target_name(key);
        std::u16string user = u"halvorune";
        CREDENTIALW credential{.Type = CRED_TYPE_GENERIC,
                               .TargetName = platform::wide(target.data()),
                               .CredentialBlobSize = static_cast<DWORD>(bytes.size()),
                               .CredentialBlob = reinterpret_cast<BYTE*>(bytes.data()),
                               .Persist = CRED_PERSIST_LOCAL_MACHINE,
                               .UserName = platform::wide(user.data())};
        const bool stored = CredWriteW(&credential, 0);
        if (!stored) log_failure("CredWrite", GetLastError());
        return stored;
    }

    void remove(const QString& key) override {
        if (!CredDeleteW(platform::wide(target_name(key).c_str()), CRED_TYPE_GENERIC, 0))
            log_unless_missing("CredDelete");
    }
};

}  // namespace

std::unique_ptr<api::Keychain> make_credential_keychain() {
    return std::make_unique<CredentialManagerKeychain>();
}

}  // namespace halvorune::desktop::keychain
