// The system's own capture devices, as the program lists them at start; on Windows and under Wine too.

#include <gmock/gmock.h>

#include <mutex>

#include "media/capture/capture_devices.h"
#include "platform/configuration_manager.h"

namespace halvorune::media {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

TEST(SystemDevicesTest, ListsWhatTheSystemHasAndSaysOnceWhenItCantReportChanges) {
    std::mutex mutex;
    std::vector<std::string> lines;
    CaptureDevices devices(true, [&](const std::string& line) {
        const std::lock_guard lock(mutex);
        lines.push_back(line);
    });

    // Whatever the machine has: a camera, nothing, or an error from the system, which leaves the list empty.
    for (int listing = 0; listing < 2; ++listing) {
        const std::vector<ListedDevice> listed = devices.monitor()->devices();
        for (const ListedDevice& device : listed) EXPECT_FALSE(device.name.empty());
    }

    // Wine has no arrival and removal notifications, and ends the program when they are asked for: there the
    // list is only read again, and the log says why, once. Windows reports changes and says nothing.
    const std::lock_guard lock(mutex);
    if (const std::string missing = platform::device_notifications_missing(); missing.empty()) {
        EXPECT_THAT(lines, IsEmpty());
    } else {
        EXPECT_THAT(lines, ElementsAre(missing));
    }
}

}  // namespace
}  // namespace halvorune::media
