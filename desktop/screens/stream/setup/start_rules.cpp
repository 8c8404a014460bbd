/*
 * Picks the one sentence that tells why a session can't start. The checks run from the sender to
 * the Channel, the source, its preview and the registration, and the first that fails wins.
 */
#include "desktop/screens/stream/setup/start_rules.h"

namespace halvorune::desktop::stream {

// The order is the rule here: a disconnected source that also has a preview error is reported as
// disconnected, and neither shows before a Channel is selected.
QString start_obstacle(const StartFacts& facts) {
    if (!facts.has_sender) return "Streaming isn’t available in this build of Halvorune";
    if (facts.sender_stopping) return "Waiting for the capture device…";
    if (!facts.channel_selected) {
        // A read error takes the place of the waiting text, but only while no Channels are loaded.
        if (!facts.channels_loaded)
            return facts.channels_error.isEmpty() ? "Reading the Channels…" : facts.channels_error;
        return facts.any_channel_free ? "Pick a Channel first" : "Every Channel is in use";
    }

    const Source& source = facts.source;
    if (source.uri.isEmpty()) return "Pick a capture device first";
    if (source.presence == Presence::disconnected) return QString("%1 is disconnected").arg(source.name);
    if (source.presence == Presence::unknown) return "Looking for capture devices…";
    if (!facts.preview_error.isEmpty())
        return QString("Can't use %1: %2").arg(source.name, facts.preview_error);
    if (!facts.has_video) return "Waiting for video from the capture device…";
    if (!facts.device_registered) return "Registering this computer…";
    return {};
}

}  // namespace halvorune::desktop::stream
