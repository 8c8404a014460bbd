// Credentials are items of the Secret Service, in the user's default keyring.
//
// The caller is usually the UI thread, and a stuck service or a locked keyring may never answer, so a call
// waits a bounded time. Cutting the wait short must not leave a change behind, since the Credential Manager
// never stores a write it reported as failed: a message that the service has received can't be taken back,
// and the service may act on it long after. So one thread of our own talks to the service, a call at a time,
// and a call whose caller has gone keeps its place until the keyring holds what it held before the call. The
// service answers the calls of one connection in the order they were sent, so what a later look-up finds
// is what the earlier change left.
#include "platform/credentials.h"

#include <libsecret/secret.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace {

std::atomic<std::chrono::milliseconds::rep> patience_ms{5000};

// How often a keyring that didn't answer is asked again to undo a change.
constexpr std::chrono::seconds retry_pause(1);

constexpr DWORD succeeded = 0;
thread_local DWORD last_error = succeeded;

const SecretSchema schema = {.name = "app.halvorune.Credential",
                             .flags = SECRET_SCHEMA_NONE,
                             .attributes = {{"target", SECRET_SCHEMA_ATTRIBUTE_STRING}}};

// A stored secret; none where there is no item.
using Secret = std::shared_ptr<SecretValue>;

Secret own(SecretValue* value) {
    return value ? Secret(value, secret_value_unref) : nullptr;
}

std::string_view bytes_of(const Secret& secret) {
    gsize size = 0;
    const gchar* bytes = secret_value_get(secret.get(), &size);
    return {bytes, size};
}

bool same(const Secret& a, const Secret& b) {
    return a && b ? bytes_of(a) == bytes_of(b) : a == b;
}

std::string to_utf8(const WCHAR* text) {
    const std::unique_ptr<gchar, decltype(&g_free)> utf8(
        g_utf16_to_utf8(reinterpret_cast<const gunichar2*>(text), -1, nullptr, nullptr, nullptr), g_free);
    return utf8 ? utf8.get() : "";
}

struct Outcome {
    DWORD error = succeeded;
    Secret secret;
};

// What the keyring holds under a target, when it answered.
struct Lookup {
    bool answered = false;
    Secret secret;
};

Lookup look_up(const std::string& target, GCancellable* cancellable) {
    GError* error = nullptr;
    Secret secret = own(
        secret_password_lookup_binary_sync(&schema, cancellable, &error, "target", target.c_str(), nullptr));
    const bool answered = !error;
    g_clear_error(&error);
    return {.answered = answered, .secret = std::move(secret)};
}

// A change may ask the user to unlock the keyring, a prompt that cancelling dismisses.
bool store(const std::string& target, const Secret& secret, GCancellable* cancellable) {
    GError* error = nullptr;
    const bool stored =
        secret_password_store_binary_sync(&schema, SECRET_COLLECTION_DEFAULT, target.c_str(), secret.get(),
                                          cancellable, &error, "target", target.c_str(), nullptr);
    g_clear_error(&error);
    return stored;
}

// Only unlocked items are removed, so nothing prompts; and libsecret mishandles a removal cancelled midway.
bool clear(const std::string& target) {
    GError* error = nullptr;
    secret_password_clear_sync(&schema, nullptr, &error, "target", target.c_str(), nullptr);
    const bool answered = !error;
    g_clear_error(&error);
    return answered;
}

// Makes the keyring hold `before` again under the target, however long it takes to answer.
void restore(const std::string& target, const Secret& before) {
    for (;;) {
        const Lookup now = look_up(target, nullptr);
        if (now.answered && same(now.secret, before)) return;
        if (now.answered && (before ? store(target, before, nullptr) : clear(target))) return;
        std::this_thread::sleep_for(retry_pause);
    }
}

enum class Kind { read, write, remove };

struct Call {
    Kind kind;
    std::string target;
    Secret secret;  // what a write stores
    std::shared_ptr<GCancellable> cancellable{g_cancellable_new(), g_object_unref};

    // Guarded by the keyring's mutex.
    bool abandoned = false;
    bool done = false;
    Outcome outcome;
};

class Keyring {
public:
    Keyring() {
        std::thread([this] { serve(); }).detach();
    }

    // Waits for the call until the patience runs out.
    Outcome ask(const std::shared_ptr<Call>& call) {
        {
            std::unique_lock lock(mutex_);
            calls_.push_back(call);
            changed_.notify_all();
            const std::chrono::milliseconds patience(patience_ms.load());
            if (changed_.wait_for(lock, patience, [&] { return call->done; })) return call->outcome;
            call->abandoned = true;
        }
        g_cancellable_cancel(call->cancellable.get());
        return {.error = ERROR_TIMEOUT};
    }

private:
    void serve() {
        for (;;) {
            std::shared_ptr<Call> call;
            {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [&] { return !calls_.empty(); });
                call = std::move(calls_.front());
                calls_.pop_front();
                if (call->abandoned) continue;
            }
            run(*call);
        }
    }

    void run(Call& call) {
        GCancellable* cancellable = call.cancellable.get();
        const Lookup before = look_up(call.target, cancellable);
        if (call.kind == Kind::read || !before.answered) {
            const DWORD error = !before.answered ? ERROR_NO_SUCH_LOGON_SESSION
                                : before.secret  ? succeeded
                                                 : ERROR_NOT_FOUND;
            answer(call, {.error = error, .secret = before.secret});
            return;
        }
        if (call.kind == Kind::remove && !before.secret) {
            answer(call, {.error = ERROR_NOT_FOUND});
            return;
        }
        if (abandoned(call)) return;  // before anything changed

        const bool changed =
            call.kind == Kind::write ? store(call.target, call.secret, cancellable) : clear(call.target);
        const bool reported = answer(call, {.error = changed ? succeeded : ERROR_NO_SUCH_LOGON_SESSION});
        // A change that failed may still have been made, and one that came too late was reported as failed.
        if (!changed || !reported) restore(call.target, before.secret);
    }

    bool abandoned(const Call& call) {
        const std::scoped_lock lock(mutex_);
        return call.abandoned;
    }

    // Gives the caller the outcome, when it still waits.
    bool answer(Call& call, Outcome outcome) {
        const std::scoped_lock lock(mutex_);
        if (call.abandoned) return false;
        call.outcome = std::move(outcome);
        call.done = true;
        changed_.notify_all();
        return true;
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::shared_ptr<Call>> calls_;
};

Keyring& keyring() {
    static Keyring& keyring = *new Keyring;  // its thread outlives every static destructor
    return keyring;
}

Outcome ask(Kind kind, const WCHAR* target_name, DWORD type, Secret secret = nullptr) {
    std::string target = to_utf8(target_name);
    if (type != CRED_TYPE_GENERIC || target.empty()) return {.error = ERROR_INVALID_PARAMETER};
    return keyring().ask(
        std::make_shared<Call>(Call{.kind = kind, .target = std::move(target), .secret = std::move(secret)}));
}

// What CredReadW hands out: the blob lives as long as the credential does.
struct ReadCredential : CREDENTIALW {
    Secret secret;
};

BOOL report(const Outcome& outcome) {
    last_error = outcome.error;
    return outcome.error == succeeded;
}

}  // namespace

BOOL CredWriteW(CREDENTIALW* credential, DWORD /*flags*/) {
    const DWORD size = credential->CredentialBlobSize;
    if (size > CRED_MAX_CREDENTIAL_BLOB_SIZE) return report({.error = ERROR_INVALID_PARAMETER});

    const char* blob = size > 0 ? reinterpret_cast<const char*>(credential->CredentialBlob) : "";
    Secret secret = own(secret_value_new(blob, size, "application/octet-stream"));
    return report(ask(Kind::write, credential->TargetName, credential->Type, std::move(secret)));
}

BOOL CredReadW(const WCHAR* target_name, DWORD type, DWORD /*flags*/, CREDENTIALW** credential) {
    const Outcome outcome = ask(Kind::read, target_name, type);
    if (!report(outcome)) return false;

    const std::string_view blob = bytes_of(outcome.secret);
    *credential =
        new ReadCredential{{.Type = type,
                            .CredentialBlobSize = static_cast<DWORD>(blob.size()),
                            .CredentialBlob = reinterpret_cast<BYTE*>(const_cast<char*>(blob.data()))},
                           outcome.secret};
    return true;
}

void CredFree(void* credential) {
    delete static_cast<ReadCredential*>(static_cast<CREDENTIALW*>(credential));
}

BOOL CredDeleteW(const WCHAR* target_name, DWORD type, DWORD /*flags*/) {
    return report(ask(Kind::remove, target_name, type));
}

void set_secret_service_patience(std::chrono::milliseconds patience) {
    patience_ms = patience.count();
}

DWORD GetLastError() {
    return last_error;
}
