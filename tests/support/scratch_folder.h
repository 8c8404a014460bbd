// A temporary folder that goes, with its contents, when the test ends. For tests without Qt.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>

namespace halvorune::test {

class ScratchFolder {
public:
    ScratchFolder() : path_(std::filesystem::temp_directory_path() / "halvorune-XXXXXX") {
        if (!mkdtemp(path_.data())) throw std::runtime_error("can't make " + path_);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

    // The file appears whole or not at all. Gives its path.
    std::string write(const std::string& name, std::string_view content) const {
        std::ofstream(file("partial"), std::ios::binary) << content;
        std::filesystem::rename(file("partial"), file(name));
        return file(name);
    }

private:
    std::string path_;
};

}  // namespace halvorune::test
