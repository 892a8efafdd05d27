/*
 * Turns a folder path into a file URL, in two layers. The checking function validates the bytes,
 * makes the path absolute and confirms that it is a folder; then it passes the path to the
 * builder, which works on the text alone and never touches the disk. Failures come back as a
 * message, including exceptions derived from std::exception.
 */
#include "launcher/launcher_folder_url.h"

#include <cerrno>
#include <cstdlib>
#include <system_error>

#include "launcher/launcher_model.h"

namespace {

bool fu_separator(char c) { return c == '/' || c == '\\'; }

// Characters that go into the URL as they are. The slash is among them so that separators survive;
// bytes from 0x80 up are not, so each byte of a UTF-8 character is encoded.
bool fu_unreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~' || c == '/';
}

}  // namespace

std::string launcher_directory_path_url(const std::filesystem::path& path) {
    std::string text = path.lexically_normal().string();
    for (char& c : text)
        if (c == '\\') c = '/';
    // Whether this is a network path is judged on the path as given, because normalising can fold
    // the leading separators: "/server/share" gets one slash back below.
    const std::string& given = path.native();
    if (given.size() >= 2 && fu_separator(given[0]) && fu_separator(given[1])) {
        // A network path keeps exactly two leading slashes, whatever normalising made of them.
        if (text.empty() || text[0] != '/')
            text.insert(0, "//");
        else if (text.size() < 2 || text[1] != '/')
            text.insert(0, "/");
    }
    std::string url;
    if (text.rfind("//", 0) == 0)
        url = "file:";
    else if (!text.empty() && text[0] == '/')
        url = "file://";
    else
        url = "file:///";
    static const char hex[] = "0123456789ABCDEF";
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // A colon stays plain only as the second character with a slash after it: "C:/Games" keeps
        // it, while "C:" becomes "C%3A" and "/data/x:y" becomes "/data/x%3Ay".
        const bool drive_colon = c == ':' && i == 1 && i + 1 < text.size() && text[i + 1] == '/';
        if (fu_unreserved(c) || drive_colon) {
            url += static_cast<char>(c);
        } else {
            url += '%';
            // High half first, then the low half: 0xC3 gives 12 and 3, so "%C3".
            url += hex[c >> 4];
            url += hex[c & 15];
        }
    }
    return url;
}

bool launcher_directory_url(const char* folder, std::string& url, std::string& error) {
    url.clear();
    error.clear();
    if (!folder || !folder[0]) {
        error = "No folder selected.";
        return false;
    }
    try {
        // Paths are UTF-8 bytes here: the conversion step is a validation.
        char* checked = lm_native_save_path_wide(folder);
        if (!checked) {
            // errno is read at once, before another library call can change it.
            const std::error_code why = errno == ENOMEM ? std::make_error_code(std::errc::not_enough_memory)
                                                         : std::make_error_code(std::errc::illegal_byte_sequence);
            error = "Invalid folder path: " + why.message();
            return false;
        }
        std::filesystem::path given(checked);
        // The path object holds its own copy of the text, so the buffer can be released here.
        std::free(checked);
        std::error_code ec;
        // A relative folder is resolved against the current directory, so the URL does not depend
        // on where it is opened.
        const std::filesystem::path full = std::filesystem::absolute(given, ec);
        if (ec) {
            error = ec.message();
            return false;
        }
        const std::filesystem::file_status st = std::filesystem::status(full, ec);
        // status follows symbolic links, so a link to a folder is accepted. An existing file that
        // is not a folder ends with the "does not exist" message below.
        if (st.type() == std::filesystem::file_type::directory) {
            url = launcher_directory_path_url(full);
            return true;
        }
        // A missing path is the player's "does not exist", not the system's error text.
        if (ec && st.type() != std::filesystem::file_type::not_found)
            error = ec.message();
        else
            error = "The selected folder does not exist.";
        return false;
    } catch (const std::exception& e) {
        url.clear();
        error = std::string("Invalid folder path: ") + e.what();
        return false;
    }
}
