// File URLs of folders, handed to the system's file manager (SDL_OpenURL).
#pragma once

#include <filesystem>
#include <string>

// Checks a folder path (UTF-8, from the player or a mod provider) and builds its URL. Both outputs
// are emptied first; true with `url` set, or false with a message for the player in `error`.
bool launcher_directory_url(const char* folder, std::string& url, std::string& error);

// The percent-encoded file URL of a path: "file:///..." for rooted and drive paths,
// "file://server/share" for a network path (two leading separators of either kind).
std::string launcher_directory_path_url(const std::filesystem::path& path);
