// Keeps Media Foundation running for as long as anyone needs it. Any thread may call it.
#pragma once

#include <memory>
#include <string>

namespace halvorune::media::capture::mf {

class Runtime;

// Lets every thread of the process use COM, which the system's encoders need as much as its cameras do.
// Taken at start-up and kept until the process ends; a later call gives the first one's outcome.
bool join_com_apartment(std::string& error);

// Why Media Foundation can't run on this system at all; empty where it can.
std::string runtime_missing();

// The running runtime, or a newly started one; null, with `error` filled, when it won't start.
std::shared_ptr<Runtime> acquire_runtime(std::string& error);

}  // namespace halvorune::media::capture::mf
