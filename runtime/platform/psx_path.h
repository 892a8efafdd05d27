// Paths as UTF-8 text and back. On Linux a path's native form is its bytes, which are taken to be
// UTF-8, so the conversion to text is the identity; a text that is not well-formed UTF-8 has no
// path, so that names from outside (archive entries, package files) that are not text never
// reach the file system.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace psx_path {

// The path's native text as UTF-8.
std::string utf8(const std::filesystem::path& path);

// The path named by UTF-8 `text`; false, `path` untouched, when the text is not well-formed
// UTF-8 (overlong forms, surrogates and code points past U+10FFFF included).
bool from_utf8(std::string_view text, std::filesystem::path& path);

}  // namespace psx_path
