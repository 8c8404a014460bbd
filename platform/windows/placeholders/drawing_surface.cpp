#include "platform/drawing_surface.h"

namespace halvorune::platform {

// Video is drawn through Direct3D 11, which this build does not have yet; the presenter then draws nothing.
Result<std::unique_ptr<DrawingSurface>, std::string> DrawingSurface::create() {
    return Failure{"this build has no Direct3D 11 surface"};
}

}  // namespace halvorune::platform
