#include "media/capture/capture_source.h"
#include "media/capture/paced/file_source.h"
#include "media/capture/paced/pattern_source.h"

namespace halvorune::media {

std::unique_ptr<CaptureSource> make_source(const SourceSpec& spec) {
    const std::optional<UriParts> uri = split_uri(spec.uri);
    if (!uri) return nullptr;
    if (uri->scheme == "pattern") return std::make_unique<capture::PatternSource>(capture::default_pool_size);
    if (uri->scheme == "file") return std::make_unique<capture::FileSource>(capture::default_pool_size);
    return nullptr;
}

}  // namespace halvorune::media
