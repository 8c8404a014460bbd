#include "platform/windows/child_process.h"

namespace halvorune::platform {
namespace {

std::wstring quoted(const std::wstring& argument) {
    std::wstring text = L"\"";
    for (auto c = argument.begin();; ++c) {
        // Backslashes are literal, unless a quote follows them.
        std::size_t backslashes = 0;
        for (; c != argument.end() && *c == L'\\'; ++c) ++backslashes;
        if (c == argument.end()) {
            text.append(2 * backslashes, L'\\');
            break;
        }
        text.append(*c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        text += *c;
    }
    return text + L'"';
}

}  // namespace

std::wstring command_line(const std::vector<std::wstring>& words) {
    std::wstring command;
    for (const std::wstring& word : words) command += (command.empty() ? L"" : L" ") + quoted(word);
    return command;
}

bool start_child_process(std::wstring command, std::span<const HANDLE> inherited,
                         PROCESS_INFORMATION* started, HANDLE input, HANDLE output, const wchar_t* folder,
                         Job job) {
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    std::string storage(size, '\0');
    const auto attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage.data());
    if (!InitializeProcThreadAttributeList(attributes, 1, 0, &size)) return false;
    std::vector<HANDLE> handles(inherited.begin(), inherited.end());
    const auto create = [&](DWORD extra_flags) {
        STARTUPINFOEXW startup{};
        startup.StartupInfo.cb = sizeof startup;
        startup.lpAttributeList = attributes;
        if (input || output) {
            startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
            startup.StartupInfo.hStdInput = input;
            startup.StartupInfo.hStdOutput = output;
        }
        return CreateProcessW(
                   nullptr, command.data(), nullptr, nullptr, true,
                   EXTENDED_STARTUPINFO_PRESENT | CREATE_NO_WINDOW | CREATE_NEW_PROCESS_GROUP | extra_flags,
                   nullptr, folder, &startup.StartupInfo, started) != FALSE;
    };
    bool made = UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles.data(),
                                          handles.size() * sizeof(HANDLE), nullptr, nullptr) != FALSE;
    if (made) {
        // Outside a job the flag does nothing, and a job that doesn't allow its processes to break away makes
        // CreateProcess fail with ERROR_ACCESS_DENIED: the child then stays in it.
        const bool leave = job == Job::leave;
        made = create(leave ? CREATE_BREAKAWAY_FROM_JOB : 0) ||
               (leave && GetLastError() == ERROR_ACCESS_DENIED && create(0));
    }
    const DWORD error = GetLastError();
    DeleteProcThreadAttributeList(attributes);
    SetLastError(error);
    return made;
}

HANDLE start_in_front(const std::vector<std::wstring>& words, const wchar_t* folder, STARTUPINFOW startup) {
    std::wstring command = command_line(words);
    startup.cb = sizeof startup;
    const bool inherit = startup.dwFlags & STARTF_USESTDHANDLES;
    PROCESS_INFORMATION started{};
    if (!CreateProcessW(words.front().c_str(), command.data(), nullptr, nullptr, inherit, 0, nullptr, folder,
                        &startup, &started)) {
        return nullptr;
    }
    AllowSetForegroundWindow(started.dwProcessId);
    CloseHandle(started.hThread);
    return started.hProcess;
}

}  // namespace halvorune::platform
