// Command lines that a started program reads back word for word, and children that get their standard
// handles from us.

// clang-format off
#include <windows.h>  // Before the headers that need its types.
#include <shellapi.h>
// clang-format on

#include "platform/windows/child_process.h"

#include <gmock/gmock.h>

namespace halvorune::platform {
namespace {

std::vector<std::wstring> read_back(const std::wstring& command) {
    int count = 0;
    LPWSTR* const words = CommandLineToArgvW(command.c_str(), &count);
    std::vector<std::wstring> read(words, words + count);
    LocalFree(words);
    return read;
}

TEST(CommandLine, GivesEveryWordBackAsItWas) {
    const std::vector<std::wstring> words[] = {
        {L"C:\\Program Files\\halvorune\\halvorune.exe", L"plain"},
        {L"program", L"", L"two  spaces", L"\ttab"},
        {L"program", L"C:\\folder\\", L"C:\\folder with space\\"},  // A trailing backslash before the quote.
        {L"program", L"say \"hi\"", L"\\\"", L"\\\\\"end", L"\""},
        {L"program", L"a\\\\b", L"\\server\\share", L"Ünïcødé ✓"},
    };
    for (const std::vector<std::wstring>& table : words) {
        EXPECT_EQ(read_back(command_line(table)), table) << command_line(table);
    }
}

TEST(ChildProcess, WritesIntoThePipeThatItIsGivenAsItsOutput) {
    SECURITY_ATTRIBUTES inheritable{.nLength = sizeof inheritable, .bInheritHandle = true};
    HANDLE ours = nullptr, theirs = nullptr, their_input = nullptr, our_input = nullptr;
    ASSERT_TRUE(CreatePipe(&ours, &theirs, &inheritable, 0));
    ASSERT_TRUE(CreatePipe(&their_input, &our_input, &inheritable, 0));
    SetHandleInformation(ours, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(our_input, HANDLE_FLAG_INHERIT, 0);

    // This program, which lists its tests to its standard output.
    std::wstring self(MAX_PATH, L'\0');
    self.resize(GetModuleFileNameW(nullptr, self.data(), MAX_PATH));
    ASSERT_FALSE(self.empty());
    const HANDLE inherited[] = {their_input, theirs};
    PROCESS_INFORMATION started{};
    ASSERT_TRUE(
        start_child_process(command_line({self, L"--gtest_list_tests", L"--gtest_filter=CommandLine.*"}),
                            inherited, &started, their_input, theirs))
        << GetLastError();
    CloseHandle(theirs);
    CloseHandle(their_input);

    // The output ends once the child has, since only it held the pipe's other end.
    std::string output;
    char bytes[256];
    for (DWORD read = 0; ReadFile(ours, bytes, sizeof bytes, &read, nullptr) && read > 0;)
        output.append(bytes, read);
    EXPECT_THAT(output, testing::HasSubstr("GivesEveryWordBackAsItWas"));
    EXPECT_EQ(WaitForSingleObject(started.hProcess, 10'000), WAIT_OBJECT_0);
    CloseHandle(started.hThread);
    CloseHandle(started.hProcess);
    CloseHandle(ours);
    CloseHandle(our_input);
}

// A launcher's job that allows it lets a child go, so that closing the job doesn't end the child with it.
TEST(ChildProcess, LeavesAJobThatAllowsItWhenAsked) {
    const HANDLE job = CreateJobObjectW(nullptr, nullptr);
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_BREAKAWAY_OK;
    ASSERT_TRUE(SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits));
    ASSERT_TRUE(AssignProcessToJobObject(job, GetCurrentProcess())) << GetLastError();

    SECURITY_ATTRIBUTES inheritable{.nLength = sizeof inheritable, .bInheritHandle = true};
    const HANDLE handed = CreateEventW(&inheritable, true, false, nullptr);
    std::wstring self(MAX_PATH, L'\0');
    self.resize(GetModuleFileNameW(nullptr, self.data(), MAX_PATH));
    for (const Job choice : {Job::share, Job::leave}) {
        PROCESS_INFORMATION started{};
        ASSERT_TRUE(start_child_process(command_line({self, L"--gtest_list_tests"}), {&handed, 1}, &started,
                                        nullptr, nullptr, nullptr, choice))
            << GetLastError();
        BOOL in_job = FALSE;
        EXPECT_TRUE(IsProcessInJob(started.hProcess, job, &in_job));
        EXPECT_EQ(in_job != FALSE, choice == Job::share);
        WaitForSingleObject(started.hProcess, 10'000);
        CloseHandle(started.hThread);
        CloseHandle(started.hProcess);
    }
    CloseHandle(handed);
    CloseHandle(job);
}

}  // namespace
}  // namespace halvorune::platform
