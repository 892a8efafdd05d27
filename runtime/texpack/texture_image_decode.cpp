#include "runtime/texpack/texture_image_decode.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stb/stb_image.h>
#include <webp/decode.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "runtime/platform/psx_path.h"

namespace {

const u8 k_png_signature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};

// The header check both functions share: format and size within every limit.
bool check_header(const u8* data, size_t size, u64 budget, TextureImageProbe& probe, std::string& error) {
    if (!data || size == 0) {
        error = "texture image is empty";
        return false;
    }
    if (size > k_texture_image_max_encoded) {
        error = "texture image exceeds 64 MiB encoded limit";
        return false;
    }
    const int len = static_cast<int>(size);  // at most 64 MiB
    int w = 0, h = 0, format = 0;
    if (size >= 8 && std::memcmp(data, k_png_signature, 8) == 0) {
        format = k_texture_image_png;
        int comp = 0;
        if (!stbi_info_from_memory(data, len, &w, &h, &comp)) {
            error = "malformed PNG texture image header";
            return false;
        }
    } else if (size >= 2 && data[0] == 0xFF && data[1] == 0xD8) {
        format = k_texture_image_jpeg;
        int comp = 0;
        if (!stbi_info_from_memory(data, len, &w, &h, &comp)) {
            error = "malformed JPEG texture image header";
            return false;
        }
    } else if (size >= 12 && std::memcmp(data, "RIFF", 4) == 0 && std::memcmp(data + 8, "WEBP", 4) == 0) {
        format = k_texture_image_webp;
        WebPBitstreamFeatures features;
        if (WebPGetFeatures(data, size, &features) != VP8_STATUS_OK) {
            error = "malformed WebP texture image header";
            return false;
        }
        if (features.has_animation) {
            error = "animated WebP texture images are unsupported";
            return false;
        }
        w = features.width;
        h = features.height;
    } else {
        error = "texture image must be PNG, JPEG, or WebP";
        return false;
    }
    if (w < 1 || w > k_texture_image_max_side || h < 1 || h > k_texture_image_max_side) {
        error = "texture image dimensions exceed 8192 pixels per side";
        return false;
    }
    if (static_cast<u64>(w) * static_cast<u64>(h) * 4 > std::min(budget, k_texture_image_max_decoded)) {
        error = "texture image exceeds decoded RGBA budget (maximum 64 MiB)";
        return false;
    }
    probe = TextureImageProbe{w, h, format};
    return true;
}

// Every chunk before IEND lies inside the file. The PNG reader reserves a chunk's stated length
// before it reads the chunk, so a few bytes could otherwise make it ask for gigabytes.
bool png_chunks_fit(const u8* data, size_t size) {
    for (size_t at = 8; size - at >= 12;) {
        const u32 length = static_cast<u32>(data[at]) << 24 | static_cast<u32>(data[at + 1]) << 16 |
                           static_cast<u32>(data[at + 2]) << 8 | data[at + 3];
        if (length > size - at - 12) return false;
        if (std::memcmp(data + at + 4, "IEND", 4) == 0) break;
        at += 12 + static_cast<size_t>(length);
    }
    return true;
}

// A JPEG that reads nothing it has not written. The reader allocates each component's samples
// (and a progressive image's coefficients) without clearing them and fills them only from the
// scans; its quantisation and Huffman tables are likewise uncleared until a DQT or DHT segment
// defines them. So every component must be reached by a scan (a progressive one by a first DC
// scan, the only one that clears its coefficients), and every table a component or a scan uses
// must have been defined before that scan. A scan cut short is filled by the reader, so that
// needs no check here.
bool jpeg_reads_only_what_it_defines(const u8* data, size_t size) {
    auto be16 = [&](size_t at) { return static_cast<u32>(data[at]) << 8 | data[at + 1]; };
    u8 ids[4] = {}, quant[4] = {};
    bool covered[4] = {}, quant_defined[4] = {}, huff_defined[2][4] = {};
    int components = 0;
    bool frame = false, progressive = false;
    size_t at = 2;
    while (at < size) {
        if (data[at] != 0xFF) return false;
        while (at < size && data[at] == 0xFF) ++at;  // fill bytes
        if (at >= size) break;
        const u8 marker = data[at++];
        if (marker == 0xD9) break;                                           // end of image
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;  // no length
        if (size - at < 2) return false;
        const u32 length = be16(at);
        if (length < 2 || length > size - at) return false;
        const u8* seg = data + at + 2;
        const u32 n = length - 2;
        if (marker == 0xDB) {
            for (u32 k = 0; k < n;) {
                const u32 precision = seg[k] >> 4, table = seg[k] & 15;
                const u32 bytes = 1 + (precision ? 128 : 64);
                if (precision > 1 || table > 3 || n - k < bytes) return false;
                quant_defined[table] = true;
                k += bytes;
            }
        } else if (marker == 0xC4) {
            for (u32 k = 0; k < n;) {
                const u32 type = seg[k] >> 4, table = seg[k] & 15;
                if (type > 1 || table > 3 || n - k < 17) return false;
                u32 values = 0;
                for (u32 i = 0; i < 16; ++i) values += seg[k + 1 + i];
                if (n - k - 17 < values) return false;
                huff_defined[type][table] = true;
                k += 17 + values;
            }
        } else if (marker == 0xC0 || marker == 0xC1 || marker == 0xC2) {
            if (frame || n < 6) return false;
            components = seg[5];
            if (components < 1 || components > 4 || n < 6 + 3u * static_cast<u32>(components)) return false;
            for (int i = 0; i < components; ++i) {
                ids[i] = seg[6 + 3 * i];
                quant[i] = seg[8 + 3 * i];
                if (quant[i] > 3) return false;
            }
            frame = true;
            progressive = marker == 0xC2;
        } else if (marker == 0xDA) {
            if (!frame || n < 1) return false;
            const u32 count = seg[0];
            if (count < 1 || count > 4 || n < 1 + 2 * count + 3) return false;
            const u8 spectral_start = seg[1 + 2 * count], spectral_end = seg[2 + 2 * count];
            const u8 approximation_high = seg[3 + 2 * count] >> 4;
            // A sequential scan decodes every coefficient with both its tables whatever its
            // spectral fields say; a progressive one uses only those its band needs.
            const bool dc = !progressive || (spectral_start == 0 && approximation_high == 0);
            const bool ac = !progressive || spectral_end > 0;
            // A progressive component's coefficients are cleared by its first DC scan only.
            const bool fills = !progressive || dc;
            for (u32 k = 0; k < count; ++k) {
                const u8 tables = seg[2 + 2 * k];
                if ((dc && ((tables >> 4) > 3 || !huff_defined[0][tables >> 4])) ||
                    (ac && ((tables & 15) > 3 || !huff_defined[1][tables & 15])))
                    return false;
                for (int i = 0; i < components; ++i) {
                    if (ids[i] != seg[1 + 2 * k]) continue;
                    if (!quant_defined[quant[i]]) return false;
                    if (fills) covered[i] = true;
                }
            }
            // The entropy-coded data runs to the next marker other than a restart or a stuffed 0.
            at += length;
            while (at + 1 < size &&
                   !(data[at] == 0xFF && data[at + 1] != 0 && !(data[at + 1] >= 0xD0 && data[at + 1] <= 0xD7)))
                ++at;
            if (at + 1 >= size) break;
            continue;
        }
        at += length;
    }
    if (!frame) return false;
    for (int i = 0; i < components; ++i)
        if (!covered[i]) return false;
    return true;
}

struct StbPixels {
    stbi_uc* p = nullptr;
    ~StbPixels() { stbi_image_free(p); }
};

bool decode_pixels(const u8* data, size_t size, const TextureImageProbe& probe, std::vector<u8>& pixels,
                   std::string& error) {
    const size_t bytes = static_cast<size_t>(probe.width) * static_cast<size_t>(probe.height) * 4;
    if (probe.format == k_texture_image_webp) {
        pixels.assign(bytes, 0);
        if (!WebPDecodeRGBAInto(data, size, pixels.data(), bytes, probe.width * 4)) {
            error = "malformed WebP texture image payload";
            return false;
        }
        return true;
    }
    // Both are payloads the reader cannot take whole: the same answer as its own refusal.
    if (!texture_image_payload_readable(data, size)) {
        error = "malformed PNG/JPEG texture image payload";
        return false;
    }
    int w = 0, h = 0, comp = 0;
    StbPixels loaded;
    loaded.p = stbi_load_from_memory(data, static_cast<int>(size), &w, &h, &comp, 4);
    if (!loaded.p) {
        error = "malformed PNG/JPEG texture image payload";
        return false;
    }
    if (w != probe.width || h != probe.height) {
        error = "texture dimensions changed during decode";
        return false;
    }
    pixels.assign(loaded.p, loaded.p + bytes);
    return true;
}

}  // namespace

bool texture_image_payload_readable(const u8* data, size_t size) {
    if (!data) return false;
    if (size >= 8 && std::memcmp(data, k_png_signature, 8) == 0) return png_chunks_fit(data, size);
    if (size >= 2 && data[0] == 0xFF && data[1] == 0xD8) return jpeg_reads_only_what_it_defines(data, size);
    return true;
}

bool texture_image_probe(const u8* data, size_t size, u64 budget, TextureImageProbe& probe, std::string& error) {
    probe = TextureImageProbe{};
    error.clear();
    return check_header(data, size, budget, probe, error);
}

bool texture_image_decode(const u8* data, size_t size, u64 budget, DecodedTextureImage& image, std::string& error) {
    image.width = 0;
    image.height = 0;
    std::vector<u8>().swap(image.pixels);
    error.clear();
    try {
        TextureImageProbe probe{};
        if (!check_header(data, size, budget, probe, error)) return false;
        std::vector<u8> pixels;
        if (!decode_pixels(data, size, probe, pixels, error)) return false;
        image.width = probe.width;
        image.height = probe.height;
        image.pixels = std::move(pixels);
        return true;
    } catch (const std::bad_alloc&) {
        error = "texture image allocation failed";
        return false;
    }
}

bool texture_image_read_file(const std::string& path_text, std::vector<u8>& bytes) {
    bytes.clear();
    std::filesystem::path path;
    if (!psx_path::from_utf8(path_text, path)) return false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 1 &&
              static_cast<u64>(st.st_size) <= k_texture_image_max_encoded;
    if (ok) {
        bytes.resize(static_cast<size_t>(st.st_size));
        size_t got = 0;
        while (got < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += static_cast<size_t>(n);
        }
        ok = got == bytes.size();
    }
    ::close(fd);
    if (!ok) bytes.clear();
    return ok;
}

void texture_decode_thread_lower_priority() {
    const id_t tid = static_cast<id_t>(::gettid());
    errno = 0;
    const int nice = ::getpriority(PRIO_PROCESS, tid);
    if (errno == 0) (void)::setpriority(PRIO_PROCESS, tid, nice + 1);
}
