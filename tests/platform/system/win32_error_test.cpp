#include <gtest/gtest.h>

#include <cstdint>
#include <utility>

#include "platform/com.h"

namespace {

// The same cases hold Windows's own conversion and the Linux layer's to one answer: success stays success, an
// HRESULT passes as it is, and an error code keeps its lower 16 bits under the Win32 facility.
TEST(Win32Error, BecomesTheHresultThatWindowsGives) {
    const std::pair<std::uint32_t, std::uint32_t> cases[] = {
        {0, 0},
        {5, 0x80070005},
        {1617, 0x80070651},
        {0x0001'2345, 0x8007'2345},
        {0x8007'0005, 0x8007'0005},
        {0xC00D'3E84, 0xC00D'3E84},
    };
    for (const auto& [error, hresult] : cases) {
        EXPECT_EQ(static_cast<std::uint32_t>(HRESULT_FROM_WIN32(error)), hresult) << std::hex << error;
    }
    EXPECT_EQ(HRESULT_FROM_WIN32(0), S_OK);
    EXPECT_FALSE(FAILED(HRESULT_FROM_WIN32(0)));
}

}  // namespace
