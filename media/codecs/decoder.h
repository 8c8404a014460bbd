// Turns H.264 access units into pictures on a thread of its own. Any thread may call any operation.
//
// It decodes on the presenter's device where it can, else on the default adapter with copies into memory,
// else in software, and it only ever steps down. After a loss it shows nothing until the next key frame.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "base/log_function.h"
#include "media/present/picture.h"
#include "media/transport/encoded_frame.h"

struct ID3D11Device;

namespace halvorune::media {

struct DecoderConfig {
    bool hardware = true;            // Try hardware decoding first.
    std::string adapter;             // The presenter's name for its adapter.
    ID3D11Device* device = nullptr;  // The presenter's, not owned; null when it has none.
};

struct DecoderOptions {
    LogFunction log;                            // Empty: the standard error stream.
    std::int32_t lent_pictures = 4;             // Texture pictures that may be held at once.
    std::int32_t queue_capacity = 16;           // Access units that may wait for the thread.
    std::int32_t key_frame_interval_ms = 1000;  // Between two requests for a key frame.
};

class Decoder {
public:
    using Sink = std::function<void(std::shared_ptr<const Picture>)>;

    virtual ~Decoder() = default;

    // Copies the access unit and returns at once.
    virtual void submit(const EncodedFrame& frame) = 0;

    // Both callbacks run on the decoder's thread and must call neither setter. When a setter has returned,
    // the callback that it replaced is not running and never will be.
    virtual void set_sink(Sink sink) = 0;
    virtual void set_key_frame_request(std::function<void()> request) = 0;

    // "d3d11va" or "software".
    virtual std::string name() const = 0;
    // Pictures in memory instead of textures, for good.
    virtual void hand_over_cpu_copies() = 0;
};

using DecoderFactory = std::function<std::unique_ptr<Decoder>(const DecoderConfig&)>;

// Null when not even the software decoder opens.
std::unique_ptr<Decoder> make_decoder(const DecoderConfig& config);

}  // namespace halvorune::media
