// A note that a program of the installation shows while it waits for another to end its change, so that a
// wait for the installation's lock is never a silent one; gone once the wait is.
#pragma once

#include <windows.h>

#include <atomic>
#include <string>
#include <thread>
#include <utility>

namespace halvorune::platform::updater {

class WaitingNote {
public:
    // Shows nothing when `quiet`.
    WaitingNote(bool quiet, std::wstring title, std::wstring text)
        : quiet_(quiet), title_(std::move(title)), text_(std::move(text)) {}
    WaitingNote(const WaitingNote&) = delete;
    WaitingNote& operator=(const WaitingNote&) = delete;
    ~WaitingNote() {
        if (!shown_.joinable()) return;
        // The note's thread may not have made its window yet.
        while (!closed_) {
            EnumThreadWindows(thread_.load(), close, 0);
            Sleep(100);
        }
        shown_.join();
    }

    void show() {
        if (quiet_ || shown_.joinable()) return;
        shown_ = std::thread([this] {
            thread_ = GetCurrentThreadId();
            MessageBoxW(nullptr, text_.c_str(), title_.c_str(), MB_OK | MB_ICONINFORMATION);
            closed_ = true;
        });
    }

private:
    static BOOL CALLBACK close(HWND window, LPARAM) {
        PostMessageW(window, WM_CLOSE, 0, 0);
        return TRUE;
    }

    bool quiet_;
    std::wstring title_, text_;
    std::atomic<DWORD> thread_{0};
    std::atomic<bool> closed_{false};
    std::thread shown_;
};

}  // namespace halvorune::platform::updater
