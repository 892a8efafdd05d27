// Builds the boot shell's built-in music module: an original four-channel tune in the "HIT4"
// layout with four small samples encoded as SPU ADPCM, written as the assembly data file
// generated/bios/src/shell_music_module.s (the image places it at RAM 0x80033B6C).
//
//   halcyne-shellmodule OUT.s
//
// Every channel keys a note before any effect that writes a pitch, and every note is one of the
// first 35 periods of finetune 0, so the player never reaches a period of 0.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

constexpr int k_rows = 64, k_channels = 4;
constexpr std::array<int, 36> k_periods = {856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453,
                                           428, 404, 381, 360, 339, 320, 302, 285, 269, 254, 240, 226,
                                           214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113};

// SPU ADPCM with filter 0: each block is a shift/filter byte, a flag byte and 28 four-bit
// samples; a sample decodes to nibble << (12 - shift).
struct Adpcm {
    Bytes data;
    void block(const std::array<int, 28>& pcm, uint8_t flags) {
        int peak = 0;
        for (int v : pcm) peak = std::max(peak, std::abs(v));
        int shift = 12;
        while (shift > 0 && peak > (7 << (12 - shift))) --shift;
        data.push_back(static_cast<uint8_t>(shift));
        data.push_back(flags);
        for (int i = 0; i < 28; i += 2) {
            auto nib = [&](int v) {
                const int step = 1 << (12 - shift);
                int n = (v >= 0 ? v + step / 2 : v - step / 2) / step;
                n = std::clamp(n, -8, 7);
                return static_cast<uint8_t>(n & 15);
            };
            data.push_back(static_cast<uint8_t>(nib(pcm[i]) | (nib(pcm[i + 1]) << 4)));
        }
    }
    // A silent block that loops on itself: a one-shot sound ends there.
    void silent_loop() { block({}, 0x07); }
};

constexpr uint8_t k_loop_start = 0x04, k_loop_end = 0x03;

// Square lead: a 28-sample cycle, four blocks, all of them looped.
Bytes square() {
    Adpcm a;
    for (int b = 0; b < 4; ++b) {
        std::array<int, 28> pcm{};
        for (int i = 0; i < 28; ++i) pcm[i] = i < 14 ? 0x2800 : -0x2800;
        a.block(pcm, b == 0 ? k_loop_start : b == 3 ? k_loop_end : 0);
    }
    return a.data;
}

// Triangle bass: a 56-sample cycle (an octave below the lead at the same period).
Bytes triangle() {
    Adpcm a;
    for (int b = 0; b < 4; ++b) {
        std::array<int, 28> pcm{};
        for (int i = 0; i < 28; ++i) {
            const int t = (b % 2) * 28 + i;  // 0..55
            const int v = t < 28 ? t : 56 - t;
            pcm[i] = (v - 14) * 0x3000 / 14;
        }
        a.block(pcm, b == 0 ? k_loop_start : b == 3 ? k_loop_end : 0);
    }
    return a.data;
}

// Hat: decaying noise, then silence.
Bytes hat() {
    Adpcm a;
    uint32_t lfsr = 0xACE1u;
    for (int b = 0; b < 8; ++b) {
        std::array<int, 28> pcm{};
        for (int i = 0; i < 28; ++i) {
            lfsr = (lfsr >> 1) ^ (-(lfsr & 1u) & 0xB400u);
            const int amp = 0x3000 >> (b / 2);
            pcm[i] = (lfsr & 1u) ? amp : -amp;
        }
        a.block(pcm, 0);
    }
    a.silent_loop();
    return a.data;
}

// Kick: a falling sine that dies away, then silence.
Bytes kick() {
    Adpcm a;
    double phase = 0;
    for (int b = 0; b < 10; ++b) {
        std::array<int, 28> pcm{};
        for (int i = 0; i < 28; ++i) {
            const int n = b * 28 + i;
            phase += 0.25 * std::exp(-n / 90.0) + 0.03;
            pcm[i] = static_cast<int>(0x5000 * std::exp(-n / 110.0) * std::sin(phase));
        }
        a.block(pcm, 0);
    }
    a.silent_loop();
    return a.data;
}

struct Note {
    int sample = 0, note = -1, effect = 0, param = 0;
};
using Pattern = std::array<std::array<Note, k_channels>, k_rows>;

// Note numbers: C-1 = 0 ... A#3 = 34 (the period search covers these).
int n(const char* name) {
    static const char* names[12] = {"C-", "C#", "D-", "D#", "E-", "F-", "F#", "G-", "G#", "A-", "A#", "B-"};
    const std::string s(name);
    for (int i = 0; i < 12; ++i)
        if (s.compare(0, 2, names[i]) == 0) return i + 12 * (s[2] - '1');
    return -1;
}

enum { LEAD = 1, BASS = 2, HAT = 3, KICK = 4 };
enum { CH_LEAD = 0, CH_BASS = 1, CH_DRUM = 2, CH_CHORD = 3 };

// The harmony, a bar (16 rows) each: A minor, F, C, G.
struct Chord {
    const char* root;
    int arp;
};
constexpr Chord k_chords[4] = {{"A-1", 0x37}, {"F-1", 0x47}, {"C-2", 0x47}, {"G-1", 0x47}};

void drums(Pattern& p, int from, int to) {
    for (int r = from; r < to; ++r) {
        if (r % 4 == 0) p[r][CH_DRUM] = {KICK, n("C-2")};
        if (r % 4 == 2) p[r][CH_DRUM] = {HAT, n("C-3")};
    }
}
void bass(Pattern& p, int from, int to) {
    for (int r = from; r < to; ++r) {
        const Chord& c = k_chords[(r / 16) % 4];
        if (r % 8 == 0) p[r][CH_BASS] = {BASS, n(c.root)};
        if (r % 8 == 6) p[r][CH_BASS] = {BASS, n(c.root) + 12};
    }
}
void chords(Pattern& p, int from, int to, int volume) {
    for (int r = from; r < to; r += 16) {
        const Chord& c = k_chords[(r / 16) % 4];
        p[r][CH_CHORD] = {LEAD, n(c.root) + 12, 0, c.arp};
        for (int k = 1; k < 16; ++k) p[r + k][CH_CHORD] = {0, -1, 0, c.arp};
        p[r + 1][CH_CHORD].effect = 0xC;  // arpeggio off on this row: set the volume instead
        p[r + 1][CH_CHORD].param = volume;
    }
}
void melody(Pattern& p, const std::vector<std::pair<int, const char*>>& notes) {
    for (const auto& [row, name] : notes) p[row][CH_LEAD] = {LEAD, n(name)};
}

std::vector<Pattern> song() {
    std::vector<Pattern> ps(5);
    // 0: intro. Speed 6 (tempo 125 comes with the load); the chords fade in.
    Pattern& intro = ps[0];
    drums(intro, 32, 64);
    bass(intro, 0, 64);
    chords(intro, 0, 64, 24);
    intro[0][CH_DRUM] = {0, -1, 0xF, 6};
    for (int r = 2; r < 16; ++r) intro[r][CH_CHORD] = {0, -1, 0xA, 0x10};  // slide in from quiet
    intro[1][CH_CHORD].param = 4;
    // 1: the tune's first half; held at row 59 until the shell asks for position 2.
    Pattern& a = ps[1];
    drums(a, 0, 64);
    bass(a, 0, 64);
    chords(a, 0, 64, 20);
    melody(a, {{0, "A-2"}, {4, "C-3"}, {6, "E-3"}, {8, "D-3"}, {12, "C-3"}, {14, "B-2"},
               {16, "A-2"}, {22, "F-2"}, {24, "A-2"}, {28, "C-3"}, {32, "G-2"}, {36, "E-2"},
               {40, "G-2"}, {44, "C-3"}, {48, "B-2"}, {52, "D-3"}, {56, "G-2"}});
    a[20][CH_LEAD] = {0, -1, 4, 0x34};  // vibrato on the long note
    a[21][CH_LEAD] = {0, -1, 4, 0};
    a[58][CH_LEAD] = {0, -1, 4, 0x46};
    a[59][CH_LEAD] = {0, -1, 4, 0};
    // 2: the main loop; it jumps back to its own start.
    Pattern& b = ps[2];
    drums(b, 0, 64);
    bass(b, 0, 64);
    chords(b, 0, 64, 20);
    melody(b, {{0, "E-3"}, {2, "D-3"}, {4, "C-3"}, {6, "D-3"}, {8, "E-3"}, {12, "A-2"},
               {16, "F-3"}, {20, "E-3"}, {24, "C-3"}, {28, "A-2"}, {32, "G-3"}, {36, "E-3"},
               {40, "C-3"}, {44, "E-3"}, {48, "D-3"}, {52, "B-2"}, {56, "G-2"}});
    b[10][CH_LEAD] = {0, -1, 4, 0x23};
    b[30][CH_LEAD] = {0, n("C-3"), 3, 0x0C};  // slide up to the next phrase
    b[31][CH_LEAD] = {0, -1, 3, 0};
    for (int r = 0; r < 64; r += 4)
        if (b[r][CH_DRUM].sample == HAT) b[r][CH_DRUM].effect = 0xE, b[r][CH_DRUM].param = 0x93;
    b[2][CH_DRUM].effect = 0xE, b[2][CH_DRUM].param = 0x93;  // a retriggered hat
    b[59][CH_CHORD] = {0, -1, 0xB, 2};
    // 3: the disc is found; the tune rests on A minor, held at row 59.
    Pattern& c = ps[3];
    drums(c, 0, 32);
    bass(c, 0, 32);
    chords(c, 0, 32, 20);
    melody(c, {{0, "E-3"}, {8, "D-3"}, {16, "C-3"}, {24, "B-2"}, {32, "A-2"}});
    c[33][CH_LEAD] = {0, -1, 4, 0x44};
    c[32][CH_BASS] = {BASS, n("A-1")};
    c[32][CH_CHORD] = {LEAD, n("A-2"), 7, 0x44};  // tremolo on the held chord
    for (int r = 33; r < 60; ++r) c[r][CH_CHORD] = {0, -1, 7, 0};
    c[34][CH_DRUM] = {KICK, n("C-2"), 0xE, 0xC2};  // cut short
    // 4: the closing: everything fades within four seconds.
    Pattern& d = ps[4];
    d[0][CH_LEAD] = {LEAD, n("A-2"), 0xC, 40};
    d[0][CH_BASS] = {BASS, n("A-1"), 0xC, 48};
    d[0][CH_DRUM] = {KICK, n("C-2")};
    d[0][CH_CHORD] = {LEAD, n("E-3"), 0xC, 24};
    d[2][CH_LEAD] = {0, n("E-3"), 3, 0x04};  // a slow slide up a fifth
    for (int r = 3; r < 24; ++r) d[r][CH_LEAD] = {0, -1, 5, 0x01};
    for (int r = 1; r < 40; ++r) d[r][CH_BASS] = {0, -1, 0xA, 0x01};
    for (int r = 1; r < 32; ++r) d[r][CH_CHORD] = {0, -1, 6, 0x01};
    d[1][CH_CHORD] = {0, -1, 4, 0x24};
    for (int r = 24; r < 32; ++r) d[r][CH_LEAD] = {0, -1, 0xE, 0xB2};  // fine volume down
    d[32][CH_LEAD] = {0, -1, 0xC, 0};
    d[40][CH_BASS] = {0, -1, 0xC, 0};
    d[32][CH_CHORD] = {0, -1, 0xC, 0};
    return ps;
}

void put_note(Bytes& m, const Note& x) {
    const int period = x.note < 0 ? 0 : k_periods[static_cast<size_t>(x.note)];
    m.push_back(static_cast<uint8_t>((x.sample & 0xF0) | (period >> 8)));
    m.push_back(static_cast<uint8_t>(period & 0xFF));
    m.push_back(static_cast<uint8_t>(((x.sample & 0x0F) << 4) | (x.effect & 0x0F)));
    m.push_back(static_cast<uint8_t>(x.param));
}

Bytes module() {
    Bytes m(1084, 0);
    const char title[] = "halcyne boot";
    std::copy(title, title + sizeof title - 1, m.begin());
    const std::vector<std::pair<const char*, Bytes>> samples = {
        {"square", square()}, {"triangle", triangle()}, {"hat", hat()}, {"kick", kick()}};
    const int volumes[4] = {40, 48, 36, 56};
    for (size_t k = 0; k < samples.size(); ++k) {
        uint8_t* h = &m[20 + 30 * k];
        const std::string& name = samples[k].first;
        std::copy(name.begin(), name.end(), h);
        const size_t len = samples[k].second.size();
        h[22] = static_cast<uint8_t>(len >> 8);
        h[23] = static_cast<uint8_t>(len);
        h[24] = 0;
        h[25] = static_cast<uint8_t>(volumes[k]);
    }
    const auto patterns = song();
    m[950] = static_cast<uint8_t>(patterns.size());
    for (size_t p = 0; p < patterns.size(); ++p) m[952 + p] = static_cast<uint8_t>(p);
    m[1080] = 'H', m[1081] = 'I', m[1082] = 'T', m[1083] = '4';
    for (const Pattern& p : patterns)
        for (const auto& row : p)
            for (const Note& x : row) put_note(m, x);
    for (const auto& s : samples) m.insert(m.end(), s.second.begin(), s.second.end());
    return m;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUT.s\n", argv[0]);
        return 2;
    }
    const Bytes m = module();
    FILE* f = std::fopen(argv[1], "w");
    if (!f) {
        std::perror(argv[1]);
        return 1;
    }
    std::fprintf(f,
                 "# The boot shell's built-in music module (RAM 0x80033B6C-0x%08X, %zu bytes): an original\n"
                 "# four-channel tune with four SPU ADPCM samples. Written by tools/shellmodule/build_module.cpp;\n"
                 "# do not edit.\n\n        .org    0x80033B6C - SBASE\nmp_builtin_module:\n",
                 0x80033B6Cu + static_cast<unsigned>(m.size()) - 1, m.size());
    for (size_t i = 0; i < m.size(); i += 16) {
        std::fprintf(f, "        .byte   ");
        for (size_t j = i; j < std::min(m.size(), i + 16); ++j) std::fprintf(f, "%s0x%02X", j == i ? "" : ", ", m[j]);
        std::fprintf(f, "\n");
    }
    const bool ok = std::fclose(f) == 0;
    return ok ? 0 : 1;
}
