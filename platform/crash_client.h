// The crash client: it starts a handler program, which writes a report into a database when this process
// crashes. A process has one handler, and it outlives the client. One thread at a time may call it.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace crashpad {

class CrashpadClient {
public:
    using Path = std::filesystem::path;

    // True once the handler runs and crashes are routed to it. Here a handler never uploads, is never
    // restarted and is always waited for, so the parameters from `metrics_dir` to `http_proxy` and the two
    // flags are idle.
    bool StartHandler(const Path& handler, const Path& database, const Path& metrics_dir,
                      const std::string& url, const std::string& http_proxy,
                      const std::map<std::string, std::string>& annotations,
                      const std::vector<std::string>& arguments, bool restartable, bool asynchronous_start,
                      const std::vector<Path>& attachments);

    void AddAttachment(const Path& attachment);
    void RemoveAttachment(const Path& attachment);
};

}  // namespace crashpad
