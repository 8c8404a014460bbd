// The Credential Manager: small secrets of the signed-in system user, by name. Callable from any thread.
// Each call gives false on failure, and GetLastError then says why.
#pragma once

#include "platform/types.h"

#ifdef _WIN32
#include <wincred.h>

// MinGW-w64 has the limit of Windows XP; since Windows 7 a blob may hold five times as much.
#undef CRED_MAX_CREDENTIAL_BLOB_SIZE
#define CRED_MAX_CREDENTIAL_BLOB_SIZE (5 * 512)
#else
#include <chrono>

inline constexpr DWORD CRED_TYPE_GENERIC = 1;
inline constexpr DWORD CRED_PERSIST_LOCAL_MACHINE = 2;
inline constexpr DWORD CRED_MAX_CREDENTIAL_BLOB_SIZE = 5 * 512;

inline constexpr DWORD ERROR_INVALID_PARAMETER = 87;
inline constexpr DWORD ERROR_NOT_FOUND = 1168;
inline constexpr DWORD ERROR_NO_SUCH_LOGON_SESSION = 1312;  // There is no store to ask.

struct FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};

struct CREDENTIAL_ATTRIBUTEW;

// The members that are not used here are ignored on writing and empty on reading.
struct CREDENTIALW {
    DWORD Flags;
    DWORD Type;
    WCHAR* TargetName;
    WCHAR* Comment;
    FILETIME LastWritten;
    DWORD CredentialBlobSize;
    BYTE* CredentialBlob;
    DWORD Persist;
    DWORD AttributeCount;
    CREDENTIAL_ATTRIBUTEW* Attributes;
    WCHAR* TargetAlias;
    WCHAR* UserName;
};

// Creates the credential, or replaces the one with its target name.
BOOL CredWriteW(CREDENTIALW* credential, DWORD flags);

// Fills in the type and the blob. The caller gives the credential back to CredFree.
BOOL CredReadW(const WCHAR* target_name, DWORD type, DWORD flags, CREDENTIALW** credential);
void CredFree(void* credential);

BOOL CredDeleteW(const WCHAR* target_name, DWORD type, DWORD flags);

DWORD GetLastError();

// The Secret Service stands in for the Credential Manager here. A call waits this long for it (5 s unless
// changed) and then fails, so that a service that is stuck or holds a locked keyring can't hang its caller.
void set_secret_service_patience(std::chrono::milliseconds patience);

#endif
