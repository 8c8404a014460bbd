// The encoders that we know how to drive, best first. Nothing here keeps state; any thread may call it.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "media/codecs/encode/ffmpeg_encoder.h"
#include "media/codecs/encode/tuning.h"

namespace halvorune::media {

struct Candidate {
    using EncoderPtr = std::unique_ptr<ffmpeg::FfmpegEncoder>;

    std::string_view name;
    std::vector<std::string> (*devices)();  // Null: the default device only.
    // Null, with `error` filled, when it doesn't open. May throw.
    EncoderPtr (*open)(const EncoderConfig& config, const std::string& device, const ProbeOptions& probe,
                       std::string& error);
};

std::span<const Candidate> encoder_candidates();
// The row called exactly `name`, or null.
const Candidate* find_candidate(std::string_view name,
                                std::span<const Candidate> table = encoder_candidates());
// The table's names, best first.
std::vector<std::string> candidate_names(std::span<const Candidate> table = encoder_candidates());

// Why a known encoder has no row in the table.
std::string not_offered_reason(std::string_view name);

// `choose_encoder` over a given table.
std::unique_ptr<Encoder> choose_among(std::span<const Candidate> table, const EncoderConfig& config,
                                      const ProbeOptions& options, ProbeReport* report);

namespace candidates {

Candidate::EncoderPtr open_tuned(const EncoderConfig& config, const std::string& name, const Tuning& tuning,
                                 std::string& error);
// Quick Sync on `device` (empty: any), in low-power mode where it can.
Candidate::EncoderPtr open_qsv(const EncoderConfig& config, const std::string& device,
                               const ProbeOptions& probe, std::string& error);

}  // namespace candidates
}  // namespace halvorune::media
