// The messages that the crash client sends its handler, and what the handler keeps of them for the report.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace halvorune::platform::crashes {

enum class Kind : char {
    annotate = 'n',  // Followed by "key=value".
    attach = 'a',    // Followed by a path in UTF-8.
    detach = 'd',    // Followed by a path in UTF-8.
    crash = 'c',     // The system's CrashNotice.
    reported = 'r',  // The system's ReportedCrash.
};

// The annotations and attachments that a report will carry.
class ReportNotes {
public:
    // Takes a message that begins with its Kind. False for a crash, which is the caller's to answer; a
    // message of another kind is ignored.
    bool take(const std::string& message) {
        const std::string text = message.substr(1);
        switch (static_cast<Kind>(message.front())) {
            case Kind::annotate: annotations_ += text + '\n'; break;
            case Kind::attach: attachments_.push_back(from_utf8(text)); break;
            case Kind::detach: std::erase(attachments_, from_utf8(text)); break;
            case Kind::crash:
            case Kind::reported: return false;
        }
        return true;
    }

    const std::string& annotations() const { return annotations_; }
    const std::vector<std::filesystem::path>& attachments() const { return attachments_; }

private:
    static std::filesystem::path from_utf8(const std::string& text) {
        return std::u8string(text.begin(), text.end());
    }

    std::string annotations_;
    std::vector<std::filesystem::path> attachments_;
};

}  // namespace halvorune::platform::crashes
