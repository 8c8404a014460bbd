#include "desktop/core/platform_messages.h"

#include <atomic>
#include <cstring>

namespace halvorune::desktop {
namespace {

// Qt asks Windows for per-monitor DPI awareness, and for each window that it makes, for scaled frames. Wine
// and Windows before 10's Creators Update refuse all of it, which Qt reports once as a warning and then for
// every window as an error, although the windows work, only scaled by the system. One warning tells it.
bool is_dpi_refusal(const QtMessage& message) {
    const bool from_qt_windows = message.category && std::strcmp(message.category, "qt.qpa.windows") == 0;
    return (from_qt_windows && (message.text.startsWith("SetProcessDpiAwarenessContext(") ||
                                message.text.startsWith("SetProcessDpiAwareness("))) ||
           message.text.startsWith("EnableNonClientDpiScaling() failed");
}

std::atomic_flag dpi_refusal_told;

}  // namespace

std::optional<QtMessage> fold_platform_message(QtMessage message) {
    if (!is_dpi_refusal(message)) return message;
    if (dpi_refusal_told.test_and_set()) return std::nullopt;
    return QtMessage{
        .type = QtWarningMsg,
        .category = "qt.qpa.windows",
        .text = "the system refused a DPI setting, so it scales the windows itself: " + message.text};
}

}  // namespace halvorune::desktop
