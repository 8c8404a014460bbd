// "pattern:[WxH[@N[/D]]]": the test pattern in the place of a camera.
#pragma once

#include "media/capture/paced/paced_source.h"
#include "media/capture/paced/test_pattern.h"

namespace halvorune::media::capture {

class PatternSource final : public PacedSource {
public:
    using PacedSource::PacedSource;
    // Joins the delivery thread while template_ and the overrides it calls still exist; in a base
    // class's destructor they would be gone.
    ~PatternSource() override { stop(); }

private:
    bool open_content(const SourceSpec& spec, Mode& mode, std::string& error) override;
    bool produce(Nv12Buffer* buffer, std::uint64_t sequence, std::int64_t due_ns) override;
    void hook(Nv12Buffer& buffer, std::uint64_t sequence) override;

    // Filled by open_content(), before the delivery thread first draws from it.
    std::optional<PatternTemplate> template_;
};

}  // namespace halvorune::media::capture
