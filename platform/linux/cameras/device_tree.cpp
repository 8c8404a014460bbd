// The tree of devices above the virtual cameras, and its one USB hub:
//
//     root ─┬─ the built-in cameras
//           └─ hub ── a composite device on each port ── the cameras of that speed

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "platform/configuration_manager.h"
#include "platform/linux/cameras/virtual_camera.h"
#include "platform/usb_hub.h"

using namespace halvorune::platform;

namespace {

struct Node {
    std::u16string_view id;
    std::u16string_view parent;
    UsbPort address = UsbPort::none;
};

constexpr std::u16string_view hub_id = u"HUB";
constexpr std::u16string_view hub_path = u"VIRTUAL#HUB";

// A `DEVINST` is an index into this. The cameras come first, in the order of their ports.
constexpr std::array<Node, 11> nodes{{
    {u"CAMERA_BUILT_IN", u"ROOT"},
    {u"CAMERA_1", u"PORT_1"},
    {u"CAMERA_2", u"PORT_2"},
    {u"CAMERA_3", u"PORT_3"},
    {u"CAMERA_4", u"PORT_4"},
    {u"PORT_1", hub_id, UsbPort::full_speed},
    {u"PORT_2", hub_id, UsbPort::high_speed},
    {u"PORT_3", hub_id, UsbPort::super_speed},
    {u"PORT_4", hub_id, UsbPort::super_speed_plus},
    {hub_id, u"ROOT"},
    {u"ROOT", u""},
}};

CONFIGRET locate(std::u16string_view id, DEVINST& node) {
    node = static_cast<DEVINST>(std::ranges::find(nodes, id, &Node::id) - nodes.begin());
    return node < nodes.size() ? CR_SUCCESS : CR_NO_SUCH_DEVNODE;
}

// With two zeros behind it, which ends a list as well as a text.
CONFIGRET write_text(std::u16string_view text, void* out, std::size_t size) {
    const std::u16string ended = std::u16string(text).append(2, 0);
    if (ended.size() * sizeof(WCHAR) > size) return CR_BUFFER_SMALL;
    std::memcpy(out, ended.data(), ended.size() * sizeof(WCHAR));
    return CR_SUCCESS;
}

struct OpenHub {};

void describe(USB_NODE_CONNECTION_INFORMATION_EX_V2& connection) {
    const auto port = static_cast<UsbPort>(connection.ConnectionIndex);
    connection.Flags.DeviceIsOperatingAtSuperSpeedOrHigher = port >= UsbPort::super_speed;
    connection.Flags.DeviceIsOperatingAtSuperSpeedPlusOrHigher = port == UsbPort::super_speed_plus;
}

// As on Windows, the older request reports no more than high speed.
void describe(USB_NODE_CONNECTION_INFORMATION_EX& connection) {
    const auto port = static_cast<UsbPort>(connection.ConnectionIndex);
    connection.Speed = port == UsbPort::full_speed ? UsbFullSpeed : UsbHighSpeed;
}

template <typename Connection>
bool answer(const void* in, void* out, DWORD size, DWORD& returned) {
    Connection connection;
    if (size < sizeof connection) return false;
    std::memcpy(&connection, in, sizeof connection);
    describe(connection);
    std::memcpy(out, &connection, sizeof connection);
    returned = sizeof connection;
    return true;
}

}  // namespace

CONFIGRET CM_Get_Device_Interface_PropertyW(const WCHAR* link, const DEVPROPKEY* key, DEVPROPTYPE* type,
                                            BYTE* value, ULONG* size, ULONG /*flags*/) {
    const std::vector<VirtualCamera> cameras = list_cameras();
    const auto camera = std::ranges::find(cameras, std::u16string(link), &VirtualCamera::link);
    if (camera == cameras.end() || *key != DEVPKEY_Device_InstanceId) return CR_NO_SUCH_VALUE;
    *type = DEVPROP_TYPE_STRING;
    return write_text(nodes.at(static_cast<std::size_t>(camera->port)).id, value, *size);
}

CONFIGRET CM_Get_DevNode_PropertyW(DEVINST node, const DEVPROPKEY* key, DEVPROPTYPE* type, BYTE* value,
                                   ULONG* size, ULONG /*flags*/) {
    const auto port = static_cast<ULONG>(nodes.at(node).address);
    if (port == 0 || *key != DEVPKEY_Device_Address) return CR_NO_SUCH_VALUE;
    if (*size < sizeof port) return CR_BUFFER_SMALL;
    *type = DEVPROP_TYPE_UINT32;
    std::memcpy(value, &port, sizeof port);
    return CR_SUCCESS;
}

CONFIGRET CM_Locate_DevNodeW(DEVINST* node, WCHAR* id, ULONG /*flags*/) {
    return locate(id, *node);
}

CONFIGRET CM_Get_Parent(DEVINST* parent, DEVINST node, ULONG /*flags*/) {
    return locate(nodes.at(node).parent, *parent);
}

CONFIGRET CM_Get_Device_IDW(DEVINST node, WCHAR* id, ULONG capacity, ULONG /*flags*/) {
    return write_text(nodes.at(node).id, id, capacity * sizeof(WCHAR));
}

CONFIGRET CM_Get_Device_Interface_ListW(GUID* interface_class, WCHAR* id, WCHAR* paths, ULONG capacity,
                                        ULONG /*flags*/) {
    const bool is_hub = *interface_class == GUID_DEVINTERFACE_USB_HUB && id == hub_id;
    return write_text(is_hub ? hub_path : u"", paths, capacity * sizeof(WCHAR));
}

HANDLE CreateFileW(const WCHAR* path, DWORD /*access*/, DWORD /*sharing*/, void* /*security*/,
                   DWORD /*disposition*/, DWORD /*flags*/, HANDLE /*model*/) {
    return path == hub_path ? new OpenHub : INVALID_HANDLE_VALUE;
}

BOOL DeviceIoControl(HANDLE /*device*/, DWORD request, void* in, DWORD in_size, void* out, DWORD out_size,
                     DWORD* returned, void* /*overlapped*/) {
    const DWORD size = std::min(in_size, out_size);
    switch (request) {
        case IOCTL_USB_GET_NODE_CONNECTION_INFORMATION_EX:
            return answer<USB_NODE_CONNECTION_INFORMATION_EX>(in, out, size, *returned);
        case IOCTL_USB_GET_NODE_CONNECTION_INFORMATION_EX_V2:
            return answer<USB_NODE_CONNECTION_INFORMATION_EX_V2>(in, out, size, *returned);
        default: return false;
    }
}

BOOL CloseHandle(HANDLE handle) {
    delete static_cast<OpenHub*>(handle);
    return true;
}
