// Credentials are items of the Secret Service, in the user's default keyring.
#include "platform/credentials.h"

#include <libsecret/secret.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>

namespace {

// The caller is usually the UI thread, and a stuck service or a locked keyring may never answer.
constexpr std::chrono::seconds longest_wait(5);

constexpr DWORD succeeded = 0;
thread_local DWORD last_error = succeeded;

const SecretSchema schema = {.name = "app.halvorune.Credential",
                             .flags = SECRET_SCHEMA_NONE,
                             .attributes = {{"target", SECRET_SCHEMA_ATTRIBUTE_STRING}}};

using Secret = std::shared_ptr<SecretValue>;

struct Outcome {
    DWORD error = succeeded;
    Secret secret;
};

// What CredReadW hands out: the blob lives as long as the credential does.
struct ReadCredential : CREDENTIALW {
    Secret secret;
};

Secret own(SecretValue* value) {
    return value ? Secret(value, secret_value_unref) : nullptr;
}

std::string to_utf8(const WCHAR* text) {
    const std::unique_ptr<gchar, decltype(&g_free)> utf8(
        g_utf16_to_utf8(reinterpret_cast<const gunichar2*>(text), -1, nullptr, nullptr, nullptr), g_free);
    return utf8 ? utf8.get() : "";
}

// Runs `call(target, cancellable, error)` on a thread of its own, which is left behind when it takes too
// long. It is cancelled then, so that a write can't land after what the caller does next.
template <typename Call>
Outcome ask_service(const WCHAR* target_name, DWORD type, Call call) {
    const std::string target = to_utf8(target_name);
    if (type != CRED_TYPE_GENERIC || target.empty()) return {.error = ERROR_INVALID_PARAMETER};

    const std::shared_ptr<GCancellable> cancellable(g_cancellable_new(), g_object_unref);
    std::packaged_task<Outcome()> task([=] {
        GError* error = nullptr;
        Outcome outcome = call(target.c_str(), cancellable.get(), &error);
        if (error) outcome.error = ERROR_NO_SUCH_LOGON_SESSION;
        g_clear_error(&error);
        return outcome;
    });
    std::future<Outcome> answer = task.get_future();
    std::thread(std::move(task)).detach();

    if (answer.wait_for(longest_wait) == std::future_status::ready) return answer.get();
    g_cancellable_cancel(cancellable.get());
    return {.error = ERROR_TIMEOUT};
}

BOOL report(const Outcome& outcome) {
    last_error = outcome.error;
    return outcome.error == succeeded;
}

}  // namespace

BOOL CredWriteW(CREDENTIALW* credential, DWORD /*flags*/) {
    const DWORD size = credential->CredentialBlobSize;
    if (size > CRED_MAX_CREDENTIAL_BLOB_SIZE) return report({.error = ERROR_INVALID_PARAMETER});

    const char* blob = size > 0 ? reinterpret_cast<const char*>(credential->CredentialBlob) : "";
    const Secret secret = own(secret_value_new(blob, size, "application/octet-stream"));
    const auto store = [secret](const char* target, GCancellable* cancellable, GError** error) {
        const bool stored =
            secret_password_store_binary_sync(&schema, SECRET_COLLECTION_DEFAULT, target, secret.get(),
                                              cancellable, error, "target", target, nullptr);
        return Outcome{.error = stored ? succeeded : ERROR_NO_SUCH_LOGON_SESSION};
    };
    return report(ask_service(credential->TargetName, credential->Type, store));
}

BOOL CredReadW(const WCHAR* target_name, DWORD type, DWORD /*flags*/, CREDENTIALW** credential) {
    const auto look_up = [](const char* target, GCancellable* cancellable, GError** error) {
        const Secret secret =
            own(secret_password_lookup_binary_sync(&schema, cancellable, error, "target", target, nullptr));
        return Outcome{.error = secret ? succeeded : ERROR_NOT_FOUND, .secret = secret};
    };
    const Outcome outcome = ask_service(target_name, type, look_up);
    if (!report(outcome)) return false;

    gsize size = 0;
    const gchar* blob = secret_value_get(outcome.secret.get(), &size);
    *credential = new ReadCredential{{.Type = type,
                                      .CredentialBlobSize = static_cast<DWORD>(size),
                                      .CredentialBlob = reinterpret_cast<BYTE*>(const_cast<gchar*>(blob))},
                                     outcome.secret};
    return true;
}

void CredFree(void* credential) {
    delete static_cast<ReadCredential*>(static_cast<CREDENTIALW*>(credential));
}

BOOL CredDeleteW(const WCHAR* target_name, DWORD type, DWORD /*flags*/) {
    const auto clear = [](const char* target, GCancellable* cancellable, GError** error) {
        const bool removed =
            secret_password_clear_sync(&schema, cancellable, error, "target", target, nullptr);
        return Outcome{.error = removed ? succeeded : ERROR_NOT_FOUND};
    };
    return report(ask_service(target_name, type, clear));
}

DWORD GetLastError() {
    return last_error;
}
