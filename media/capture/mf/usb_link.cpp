#include "media/capture/mf/usb_link.h"

#include <array>
#include <new>
#include <optional>

#include "platform/configuration_manager.h"
#include "platform/usb_hub.h"

namespace halvorune::media::capture::mf {
namespace {

constexpr int most_levels = 8;

using InstanceId = std::array<WCHAR, MAX_DEVICE_ID_LEN + 1>;

std::optional<DEVINST> node_of(const WideString& symbolic_link) {
    InstanceId id{};
    DEVPROPTYPE type = 0;
    ULONG size = MAX_DEVICE_ID_LEN * sizeof(WCHAR);
    DEVINST node = 0;
    if (CM_Get_Device_Interface_PropertyW(symbolic_link.c_str(), &DEVPKEY_Device_InstanceId, &type,
                                          reinterpret_cast<BYTE*>(id.data()), &size, 0) != CR_SUCCESS ||
        type != DEVPROP_TYPE_STRING || CM_Locate_DevNodeW(&node, id.data(), 0) != CR_SUCCESS) {
        return std::nullopt;
    }
    return node;
}

// Empty unless the node is a hub.
WideString hub_path_of(DEVINST node) {
    InstanceId id{};
    GUID hub_class = GUID_DEVINTERFACE_USB_HUB;
    std::array<WCHAR, 4096> paths{};
    if (CM_Get_Device_IDW(node, id.data(), MAX_DEVICE_ID_LEN, 0) != CR_SUCCESS ||
        CM_Get_Device_Interface_ListW(&hub_class, id.data(), paths.data(), paths.size() - 1,
                                      CM_GET_DEVICE_INTERFACE_LIST_PRESENT) != CR_SUCCESS) {
        return {};
    }
    return paths.data();
}

std::optional<ULONG> port_of(DEVINST node) {
    ULONG port = 0;
    DEVPROPTYPE type = 0;
    ULONG size = sizeof port;
    if (CM_Get_DevNode_PropertyW(node, &DEVPKEY_Device_Address, &type, reinterpret_cast<BYTE*>(&port), &size,
                                 0) != CR_SUCCESS ||
        type != DEVPROP_TYPE_UINT32) {
        return std::nullopt;
    }
    return port;
}

// The answer overwrites the question.
template <typename Record>
bool ask(HANDLE hub, DWORD request, Record& record) {
    DWORD returned = 0;
    return DeviceIoControl(hub, request, &record, sizeof record, &record, sizeof record, &returned,
                           nullptr) != 0;
}

// Only the newer request tells SuperSpeed reliably.
LinkSpeed super_speed_of(HANDLE hub, ULONG port) {
    constexpr ULONG usb_1_to_3 = 0b111;
    USB_NODE_CONNECTION_INFORMATION_EX_V2 connection{};
    connection.ConnectionIndex = port;
    connection.Length = sizeof connection;
    connection.SupportedUsbProtocols.ul = usb_1_to_3;
    if (!ask(hub, IOCTL_USB_GET_NODE_CONNECTION_INFORMATION_EX_V2, connection)) return LinkSpeed::unknown;
    if (connection.Flags.DeviceIsOperatingAtSuperSpeedPlusOrHigher) return LinkSpeed::super_plus;
    return connection.Flags.DeviceIsOperatingAtSuperSpeedOrHigher ? LinkSpeed::super : LinkSpeed::unknown;
}

LinkSpeed plain_speed_of(HANDLE hub, ULONG port) {
    // The hub appends a description of each open pipe.
    constexpr std::size_t room_for_pipes = 32 * sizeof(USB_PIPE_INFO);
    std::array<BYTE, sizeof(USB_NODE_CONNECTION_INFORMATION_EX) + room_for_pipes> buffer{};
    auto& connection = *new (buffer.data()) USB_NODE_CONNECTION_INFORMATION_EX{};
    connection.ConnectionIndex = port;
    if (!ask(hub, IOCTL_USB_GET_NODE_CONNECTION_INFORMATION_EX, buffer)) return LinkSpeed::unknown;
    switch (connection.Speed) {
        case UsbLowSpeed:
        case UsbFullSpeed: return LinkSpeed::low_or_full;
        case UsbHighSpeed: return LinkSpeed::high;
        case UsbSuperSpeed: return LinkSpeed::super;
        default: return LinkSpeed::unknown;
    }
}

LinkSpeed speed_of_port(const WideString& hub_path, ULONG port) {
    const HANDLE hub =
        CreateFileW(hub_path.c_str(), GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (hub == INVALID_HANDLE_VALUE) return LinkSpeed::unknown;
    LinkSpeed speed = super_speed_of(hub, port);
    if (speed == LinkSpeed::unknown) speed = plain_speed_of(hub, port);
    CloseHandle(hub);
    return speed;
}

}  // namespace

LinkSpeed usb_link_speed(const WideString& symbolic_link) {
    std::optional<DEVINST> node = node_of(symbolic_link);
    for (int level = 0; node && level < most_levels; ++level) {
        DEVINST parent = 0;
        if (CM_Get_Parent(&parent, *node, 0) != CR_SUCCESS) break;
        if (const WideString hub_path = hub_path_of(parent); !hub_path.empty()) {
            const std::optional<ULONG> port = port_of(*node);
            return port ? speed_of_port(hub_path, *port) : LinkSpeed::unknown;
        }
        node = parent;
    }
    return LinkSpeed::unknown;
}

std::string link_speed_name(LinkSpeed speed) {
    switch (speed) {
        case LinkSpeed::low_or_full: return "USB 1.1";
        case LinkSpeed::high: return "USB 2.0";
        case LinkSpeed::super: return "USB 3.0";
        case LinkSpeed::super_plus: return "USB 3.1";
        case LinkSpeed::unknown: break;
    }
    return {};
}

}  // namespace halvorune::media::capture::mf
