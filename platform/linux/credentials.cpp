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

enum class Reply {
    done,
    refused,  // by the service itself, which will not act on the call later
    none,     // not from the service: it may still act on the call, or already have
};

Reply meaning_of(const GError* error) {
    if (!error) return Reply::done;
    if (error->domain == SECRET_ERROR) return Reply::refused;
    if (error->domain == G_IO_ERROR)
        return error->code == G_IO_ERROR_DBUS_ERROR ? Reply::refused : Reply::none;
    if (error->domain != G_DBUS_ERROR) return Reply::refused;
    switch (error->code) {
        case G_DBUS_ERROR_FAILED:
        case G_DBUS_ERROR_ACCESS_DENIED:
        case G_DBUS_ERROR_AUTH_FAILED:
        case G_DBUS_ERROR_NOT_SUPPORTED:
        case G_DBUS_ERROR_INVALID_ARGS:
        case G_DBUS_ERROR_INVALID_SIGNATURE:
        case G_DBUS_ERROR_UNKNOWN_METHOD:
        case G_DBUS_ERROR_UNKNOWN_OBJECT:
        case G_DBUS_ERROR_UNKNOWN_INTERFACE:
        case G_DBUS_ERROR_UNKNOWN_PROPERTY:
        case G_DBUS_ERROR_PROPERTY_READ_ONLY: return Reply::refused;
        default: return Reply::none;  // no reply, timed out, disconnected, no such name on the bus, ...
    }
}

// Takes the error that a call left, if any.
Reply reply_to(GError* error) {
    const Reply reply = meaning_of(error);
    if (error) g_error_free(error);
    return reply;
}

// What the keyring holds under a target, when it answered.
struct Lookup {
    Reply reply = Reply::none;
    Secret secret;
};

Lookup look_up(const std::string& target, GCancellable* cancellable) {
    GError* error = nullptr;
    Secret secret = own(
        secret_password_lookup_binary_sync(&schema, cancellable, &error, "target", target.c_str(), nullptr));
    return {.reply = reply_to(error), .secret = std::move(secret)};
}

// A change may ask the user to unlock the keyring, a prompt that cancelling dismisses.
Reply store(const std::string& target, const Secret& secret, GCancellable* cancellable) {
    GError* error = nullptr;
    secret_password_store_binary_sync(&schema, SECRET_COLLECTION_DEFAULT, target.c_str(), secret.get(),
                                      cancellable, &error, "target", target.c_str(), nullptr);
    return reply_to(error);
}

// Only unlocked items are removed, so nothing prompts; and libsecret mishandles a removal cancelled midway.
Reply clear(const std::string& target) {
    GError* error = nullptr;
    secret_password_clear_sync(&schema, nullptr, &error, "target", target.c_str(), nullptr);
    return reply_to(error);
}

// Makes the keyring hold `before` again under the target, however long it takes to answer, unless it
// refuses.
void restore(const std::string& target, const Secret& before) {
    for (;;) {
        const Lookup now = look_up(target, nullptr);
        if (now.reply == Reply::refused || (now.reply == Reply::done && same(now.secret, before))) return;
        if (now.reply == Reply::done) {
            const Reply undone = before ? store(target, before, nullptr) : clear(target);
            if (undone != Reply::none) return;
        }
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
        if (call.kind == Kind::read || before.reply != Reply::done) {
            const DWORD error = before.reply != Reply::done ? ERROR_NO_SUCH_LOGON_SESSION
                                : before.secret             ? succeeded
                                                            : ERROR_NOT_FOUND;
            answer(call, {.error = error, .secret = before.secret});
            return;
        }
        if (call.kind == Kind::remove && !before.secret) {
            answer(call, {.error = ERROR_NOT_FOUND});
            return;
        }
        if (abandoned(call)) return;  // before anything changed

        const Reply changed =
            call.kind == Kind::write ? store(call.target, call.secret, cancellable) : clear(call.target);
        const bool reported =
            answer(call, {.error = changed == Reply::done ? succeeded : ERROR_NO_SUCH_LOGON_SESSION});
        // A change without an answer may yet be made, and one made too late was reported as failed.
        if (changed == Reply::none || (changed == Reply::done && !reported))
            restore(call.target, before.secret);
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
