// The launcher's per-frame name work: the display conversion (with its emoji scan) over 10,000
// player names of 24 characters with mixed emoji, against a plain UTF-8 decode of the same text
// in the same run. The lobby draws its names every frame, so the goal is at most 5x the decode.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_report.h"
#include "launcher/recomp_emoji.h"

namespace {

std::string utf8(unsigned c) {
    std::string s;
    if (c < 0x80) {
        s += static_cast<char>(c);
    } else if (c < 0x800) {
        s += static_cast<char>(0xC0 | (c >> 6));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        s += static_cast<char>(0xE0 | (c >> 12));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        s += static_cast<char>(0xF0 | (c >> 18));
        s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    }
    return s;
}

// The conversion is measured, not the rendering: every glyph is a 1 x 1 image.
int bench_render(const char*, int, int, RecompEmojiImage* out) {
    out->width = out->height = 1;
    out->pixels = static_cast<u8*>(std::calloc(1, 4));
    return 1;
}

// 24 characters each: letters and digits with emoji of every kind between them.
std::vector<std::string> make_names(int count) {
    const std::vector<std::vector<unsigned>> emoji = {
        {0x1F600},
        {0x1F525},
        {0x2B50},
        {0x1F1FA, 0x1F1F8},
        {0x1F1E9, 0x1F1EA},
        {0x2764, 0xFE0F},
        {0x1F44D, 0x1F3FD},
        {'7', 0xFE0F, 0x20E3},
        {0x1F468, 0x200D, 0x1F469, 0x200D, 0x1F467},
        {0x1F680},
    };
    unsigned seed = 12345;
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
    std::vector<std::string> names;
    names.reserve(count);
    for (int i = 0; i < count; ++i) {
        std::string name;
        int chars = 0;
        while (chars < 24) {
            if (next() % 6 == 0) {
                const std::vector<unsigned>& e = emoji[next() % emoji.size()];
                if (chars + static_cast<int>(e.size()) > 24) continue;
                for (unsigned c : e) name += utf8(c);
                chars += static_cast<int>(e.size());
            } else {
                name += static_cast<char>("abcdefghijklmnopqrstuvwxyzABCDEFGH0123456789_"[next() % 45]);
                ++chars;
            }
        }
        names.push_back(name);
    }
    return names;
}

unsigned decode_all(const std::vector<std::string>& names) {
    unsigned sum = 0;
    for (const std::string& n : names) {
        const auto* p = reinterpret_cast<const unsigned char*>(n.data());
        const unsigned char* end = p + n.size();
        while (p < end) {
            unsigned c = *p;
            int extra = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
            c &= extra == 0 ? 0x7F : extra == 1 ? 0x1F : extra == 2 ? 0x0F : 0x07;
            ++p;
            for (int k = 0; k < extra && p < end; ++k) c = (c << 6) | (*p++ & 0x3F);
            sum += c;
        }
    }
    return sum;
}

// What the lobby does with a name each frame: its display form, which scans it for elements.
size_t display_all(const std::vector<std::string>& names) {
    size_t total = 0;
    char out[128];
    for (const std::string& n : names) total += static_cast<size_t>(emoji_display(n.c_str(), out, sizeof out) - out);
    return total;
}

}  // namespace

int main(int argc, char** argv) {
    const bool quick = bench::has_flag(argc, argv, "--quick");
    const std::vector<std::string> names = make_names(10000);
    emoji_set_renderer(bench_render);
    emoji_set_pixel_size(16);
    size_t shown = display_all(names);  // every distinct emoji rendered once before timing
    const int runs = quick ? 3 : 15;
    volatile unsigned sink = 0;
    const double decode = bench::best_seconds(runs, [&] { sink = sink + decode_all(names); });
    const double display = bench::best_seconds(runs, [&] { shown += display_all(names); });
    std::printf("names: %zu, glyphs cached: %d, checksum %zu/%u\n", names.size(), emoji_glyph_count(), shown,
                static_cast<unsigned>(sink));
    std::printf("emoji scan + display: %.3f ms; plain UTF-8 decode: %.3f ms\n", display * 1e3, decode * 1e3);
    // The goal is a ratio of at most 5.
    bench::last_line("bench_launcher", display / static_cast<double>(names.size()) * 1e9, "ns a name (scan + display)",
                     "plain UTF-8 decode", display / decode);
    return 0;
}
