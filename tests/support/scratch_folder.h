// A temporary folder that goes, with its contents, when the test ends. For tests without Qt.
#pragma once

#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>

namespace halvorune::test {

class ScratchFolder {
public:
    ScratchFolder() {
        std::random_device random;
        for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
            const auto candidate =
                std::filesystem::temp_directory_path() / ("halvorune-" + std::to_string(random()));
            std::error_code error;
            if (std::filesystem::create_directory(candidate, error)) path_ = candidate.string();
        }
        if (path_.empty()) throw std::runtime_error("can't make a scratch folder");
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
