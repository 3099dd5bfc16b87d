#pragma once

#include <string_view>

namespace morlesk {

// The content type of a served file, from its leading bytes and the path the
// request named (not the key that was found): ".svg" by its extension, else a
// recognised binary signature, else the extension; unknown extensions are HTML.
std::string_view content_type_for(std::string_view requested_path, std::string_view bytes);

// The type the extension alone gives (the text after the last ".").
std::string_view content_type_by_extension(std::string_view requested_path);

}  // namespace morlesk
