// Keeps Media Foundation running for as long as anyone needs it. Any thread may call it.
#pragma once

#include <memory>
#include <string>

namespace halvorune::media::capture::mf {

class Runtime;

// The running runtime, or a newly started one; null, with `error` filled, when it won't start.
std::shared_ptr<Runtime> acquire_runtime(std::string& error);

}  // namespace halvorune::media::capture::mf
