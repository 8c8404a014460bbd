// Texts for and from Media Foundation. Pure functions.
#pragma once

#include <string>
#include <string_view>

#include "platform/com.h"

namespace halvorune::media::capture::mf {

using WideString = std::basic_string<WCHAR>;

// "0xC00D3E84", or "MF_E_SHUTDOWN (0xC00D3E85)" for the codes that users are likely to meet.
std::string hresult_text(HRESULT result);

// On failure `error` becomes `what`, a colon and the code's text.
bool succeeded(HRESULT result, std::string_view what, std::string& error);

std::string trim_space(std::string_view text);
// Only A to Z, so that UTF-8 stays intact.
std::string ascii_lower(std::string_view text);
// Empty when it can't be converted.
std::string to_utf8(std::basic_string_view<WCHAR> text);

}  // namespace halvorune::media::capture::mf
