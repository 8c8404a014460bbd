// The files that the program finds in its profile, as anyone may leave them: the device identity, the crash
// context and the settings. Whatever they hold, what is read back is what the program could have written.
#include <QJsonDocument>

#include "desktop/api/client_context.h"
#include "desktop/core/device_file.h"
#include "desktop/core/profile.h"
#include "tests/fuzz/input.h"
#include "tests/fuzz/require.h"

namespace halvorune::desktop {
namespace {

void read_device(const QByteArray& bytes) {
    const auto device = read_device_file(test::scratch_file("device.json", bytes));
    if (!device) return;
    test::require(is_device_id(device->device_id));
    const QString copy = test::scratch().filePath("device-copy.json");
    test::require(write_device_file(copy, *device));
    const auto again = read_device_file(copy);
    test::require(again && again->device_id == device->device_id && again->api_url == device->api_url &&
                  again->user_id == device->user_id);
}

void read_context(const QByteArray& bytes) {
    const auto context = api::read_crash_context(bytes);
    if (!context) return;
    test::require(!context->app.version.isEmpty());
    test::require(api::read_crash_context(api::crash_report_body(*context)) == context);
}

void read_settings(const QByteArray& bytes) {
    const QString path = test::scratch_file("settings.ini", bytes);
    for (const char* key : {setting::diagnostics_send, setting::organisation, setting::stream_source,
                            setting::watch_auto_add, setting::whats_new_shown}) {
        (void)read_setting(path, key, true).toBool();
        (void)read_setting(path, key).toString();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes = test::bytes_of(data, size);
    read_device(bytes);
    read_context(bytes);
    read_settings(bytes);
    return 0;
}

}  // namespace halvorune::desktop
