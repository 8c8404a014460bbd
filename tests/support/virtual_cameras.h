// A folder of virtual cameras for this process and the programs that it starts. Make it before anything
// lists devices, and before other threads run.
#pragma once

#include "tests/support/scratch_folder.h"

namespace halvorune::test {

class VirtualCameras {
public:
    VirtualCameras() { setenv("HALVORUNE_VIRTUAL_CAMERAS", folder_.path().c_str(), 1); }

    // `id` is in lower case. Gives the camera's source URI.
    std::string plug(const std::string& id, std::string_view lines) const {
        folder_.write(id + ".camera", lines);
        return "mf:virtual#" + id;
    }
    void unplug(const std::string& id) const { std::filesystem::remove(folder_.file(id + ".camera")); }

private:
    ScratchFolder folder_;
};

}  // namespace halvorune::test
