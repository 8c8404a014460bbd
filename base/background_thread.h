// A thread that nobody waits for, such as one that closes a device whose driver may hang. Any thread.
#pragma once

#include <functional>
#include <memory>
#include <type_traits>

namespace halvorune {

// Runs `task` on a thread of its own that nobody joins, as `std::thread(task).detach()` would, but detached
// only once the task has run: on MinGW's threads a thread detached as it starts can be lost (under Wine one
// in a few hundred never ran, and one ran later on a freed argument). One still running as the process ends
// is ended with it. Throws `std::system_error` when no thread can be had.
void run_in_background(std::function<void()> task);

// The same for a task that can only be moved, such as one that holds a promise.
template <typename Task>
requires(!std::is_copy_constructible_v<Task>) void run_in_background(Task task) {
    run_in_background(
        std::function<void()>([shared = std::make_shared<Task>(std::move(task))] { (*shared)(); }));
}

}  // namespace halvorune
