/*
 * Joins the rules of the source choice to a dropdown and a device list. A pick by the member, a
 * call to `use_source` and a new device listing each update the choice, redraw the dropdown from
 * it and emit `changed`. The choice is the authority and the dropdown only mirrors it, so
 * listeners should read `selected_source` and not the widget.
 */
#include "desktop/screens/stream/setup/source_picker.h"

#include "desktop/kit/controls/button.h"
#include "desktop/kit/forms/pickers.h"
#include "desktop/kit/layout/building.h"

namespace halvorune::desktop::stream {
namespace {

kit::Dropdown::Option option_for(const Source& source) {
    // A source of unknown presence can't be picked either, but keeps its plain name, since nothing
    // yet says that the device is gone.
    if (source.presence != Presence::disconnected)
        return {.text = source.name, .data = source.uri, .enabled = source.presence == Presence::present};
    return {.text = QString("%1 (disconnected)").arg(source.name),
            .data = source.uri,
            .enabled = false,
            .detail = device_disconnected_text};
}

kit::Button* make_refresh_button() {
    return kit::named("refresh_devices", new kit::Button("Look for capture devices again",
                                                         {.variant = kit::ButtonVariant::secondary,
                                                          .size = kit::ButtonSize::field,
                                                          .icon = kit::Icon::retry,
                                                          .icon_only = true}));
}

}  // namespace

SourcePicker::SourcePicker(SourceChoice choice, std::unique_ptr<media::DeviceMonitor> monitor)
    : kit::Row(8),
      choice_(std::move(choice)),
      devices_(std::move(monitor)),
      dropdown_(add(kit::named("device", new kit::Dropdown(kit::PickerSize::large)), 1, Qt::AlignVCenter)) {
    dropdown_->setAccessibleName("Capture device");
    const kit::Button* refresh = add(make_refresh_button(), 0, Qt::AlignVCenter);

    connect(refresh, &kit::Button::clicked, &devices_, &DeviceList::refresh);
    connect(&devices_, &DeviceList::changed, this, &SourcePicker::refresh_devices);
    connect(dropdown_, &kit::Dropdown::currentIndexChanged, this, [this] {
        choice_.choose(dropdown_->currentData().toString());
        // The choice may drop an absent device's entry, and the dropdown is still in the midst of its change.
        QMetaObject::invokeMethod(this, &SourcePicker::show_choice, Qt::QueuedConnection);
        // This goes out before the queued redraw runs. The choice itself is already up to date.
        emit changed();
    });
    refresh_devices();
}

void SourcePicker::use_source(const QString& uri) {
    choice_.choose(uri);
    show_choice();
    emit changed();
}

void SourcePicker::refresh_devices() {
    // Before the first listing, an empty list would mark a remembered device as disconnected.
    // Skipping it leaves the presence unknown.
    if (devices_.loaded()) choice_.set_devices(devices_.devices());
    show_choice();
    emit changed();
}

void SourcePicker::show_choice() {
    // Filling the dropdown moves its current index. Unblocked, that would come back through
    // `currentIndexChanged` as if the member had picked something, and overwrite the choice.
    const QSignalBlocker quiet(dropdown_);
    // The options are rebuilt only when an entry differs, presence included. The selection below
    // is set each time, as it can change while the entries stay the same.
    if (shown_entries_ != choice_.entries()) {
        shown_entries_ = choice_.entries();
        std::vector<kit::Dropdown::Option> options;
        for (const Source& source : shown_entries_) options.push_back(option_for(source));
        dropdown_->set_options(options);
    }
    dropdown_->set_current(selected_source().uri);

    const bool disconnected = selected_source().presence == Presence::disconnected;
    dropdown_->set_invalid(disconnected);
    dropdown_->setToolTip(disconnected ? device_disconnected_text : QString());
}

}  // namespace halvorune::desktop::stream
