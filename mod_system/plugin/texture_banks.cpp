// Texture banks: host-side images of 16-bit texels that plugins define by number and that shaded
// textured triangles built in the plugins' packet memory select in place of VRAM through two
// top colour bytes the console ignores, optionally with a trailer of precise vertex positions and
// perspective weights. The GPU asks for the bank and the trailer of every such triangle; the
// OpenGL renderer fetches the texels from here.
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include "mod_system/plugin/mod_texture_banks.h"
#include "mod_system/plugin/plugin_host_internal.h"
#include "runtime/bus/cycles.h"
#include "runtime/bus/machine_hooks.h"
#include "runtime/bus/mod_arena.h"
#include "runtime/render/gl_renderer.h"

namespace {

// One entry for every 16-bit number, so a number masked with 0xFFFF can index the table without a
// further check.
constexpr u32 k_bank_count = 65536;
// Limit on the texels of all banks together, 256 MiB. The largest bank, 1024 by 512, takes 1 MiB.
constexpr u32 k_budget_bytes = 256u << 20;
constexpr u32 k_arena_limit = 16;
constexpr u32 k_packet_bytes = 36;         // nine words
constexpr u32 k_precision_end = 76;        // the marker and nine floats after the packet
constexpr u32 k_trailer_marker = 0x48545031u;  // "1PTH" in memory order

// A bank is defined exactly when texels is set. Width and height must change together with it,
// because freeing a bank computes from them how many bytes to give back.
struct Bank {
    std::unique_ptr<u16[]> texels;
    u32 width = 0;
    u32 height = 0;
};

struct Arena {
    u32 start;  // physical
    u32 size;
};

// Entry 0 stays unused: bank 0 means VRAM.
std::unique_ptr<Bank[]> s_banks;
// Sum of 2 * width * height over the defined banks. It never exceeds the budget, which keeps the
// subtraction in the budget test from wrapping.
u32 s_bank_bytes = 0;
PsxModTextureBankResolver s_resolve_bank = nullptr;
// Set while the resolver runs; it stops a nested lookup from calling the resolver again and blocks
// the calls that free banks.
u32 s_resolving = 0;
u32 s_bank_batching = 0;
Arena s_arenas[k_arena_limit];
u32 s_arena_count = 0;

// The table is allocated on first use, and a failed allocation gives null and is tried again next
// time. The caller masks the number to 16 bits.
Bank* bank_entry(u32 bank) {
    if (!s_banks) {
        s_banks.reset(new (std::nothrow) Bank[k_bank_count]);
        if (!s_banks) return nullptr;
    }
    return &s_banks[bank];
}

void free_range(u32 first, u32 count) {
    if (!s_banks) return;
    for (u32 id = first; id < first + count; ++id) {
        Bank& b = s_banks[id];
        if (!b.texels) continue;
        // The size has to be taken off before the entry is reset, since the reset clears the width
        // and height it is computed from.
        s_bank_bytes -= 2 * b.width * b.height;
        b = Bank{};
    }
}

// Whether an arena of at least `min_size` bytes holds `span` bytes from the packet's physical
// address.
bool in_arena(u32 address, u32 min_size, u32 span) {
    const u32 a = address & HalcyneV4::plugin_host::k_phys_mask;
    for (u32 i = 0; i < s_arena_count; ++i) {
        const Arena& r = s_arenas[i];
        // min_size must be at least span, or r.size - span would wrap. Comparing offsets also
        // avoids overflow in address sums: in an 80-byte arena a span of 76 fits at offsets 0 to 4
        // only.
        if (r.size >= min_size && r.start <= a && a - r.start <= r.size - span) return true;
    }
    return false;
}

u32 packet_bank(u32 source, const u32* words, i32 count) {
    // The top six bits equal to 13 cover commands 0x34 to 0x37, the shaded textured triangles,
    // which are nine words long.
    if (!words || count != 9 || (words[0] >> 26) != 13) return 0;
    if (!in_arena(source, k_packet_bytes, k_packet_bytes)) return 0;
    // Words 3 and 6 hold the second and third vertex colours. A top byte of 0x12 in word 6 and
    // 0x34 in word 3 selects bank 0x1234; two zero bytes give 0, which is VRAM.
    return (words[6] >> 24) << 8 | (words[3] >> 24);
}

// The marker sits at byte 36 and the floats run from byte 40 to 76: three weights, then six
// coordinates. One bad value rejects the trailer, but values before it may already be written, so
// the arrays count only when the result is 1.
int packet_precision(u32 source, float q[3], float xy[6]) {
    if (!in_arena(source, 80, k_precision_end)) return 0;
    if (psx_mod_read_word(source + k_packet_bytes) != k_trailer_marker) return 0;
    for (u32 i = 0; i < 9; ++i) {
        const u32 word = psx_mod_read_word(source + 40 + 4 * i);
        float v;
        std::memcpy(&v, &word, sizeof v);
        if (!std::isfinite(v)) return 0;
        if (i < 3) {
            if (!(v > 0.0f && v <= 1.0f)) return 0;
            if (q) q[i] = v;
        } else {
            if (!(v >= -2048.0f && v <= 2048.0f)) return 0;
            if (xy) xy[i - 3] = v;
        }
    }
    return 1;
}

}  // namespace

void mod_texture_banks_install_hooks() {
    g_psx_mod_hooks.texture_packet_bank = packet_bank;
    g_psx_mod_hooks.texture_packet_precision = packet_precision;
}

// A defined bank is never changed in place. Defining it again with the same size and texels
// succeeds without effect, and anything else fails until the bank is forgotten.
int psx_mod_define_texture_bank(u32 bank, u32 width, u32 height, const u16* texels) {
    bank &= 0xFFFFu;
    if (bank == 0 || !texels || width < 1 || width > 1024 || height < 1 || height > 512) return 0;
    Bank* b = bank_entry(bank);
    if (!b) return 0;
    const u32 bytes = 2 * width * height;
    if (b->texels)
        return b->width == width && b->height == height && std::memcmp(b->texels.get(), texels, bytes) == 0 ? 1 : 0;
    if (bytes > k_budget_bytes - s_bank_bytes) return 0;
    // The copy is complete before the entry is touched, so a failed allocation leaves the bank
    // undefined and the byte count right.
    std::unique_ptr<u16[]> copy(new (std::nothrow) u16[width * height]);
    if (!copy) return 0;
    std::memcpy(copy.get(), texels, bytes);
    b->texels = std::move(copy);
    b->width = width;
    b->height = height;
    s_bank_bytes += bytes;
    return 1;
}

int psx_mod_forget_texture_bank_range(u32 first, u32 count) {
    first &= 0xFFFFu;
    // The range may not pass the last bank: from 65535 a count of 1 is accepted and 2 refused.
    // Refusing while the resolver runs keeps banks from being freed in the middle of a lookup.
    if (first == 0 || count == 0 || count > k_bank_count - first || s_resolving) return 0;
    // The renderer drops what it holds for these banks before their texels are released.
    gl_renderer_forget_texture_bank_range(first, count);
    free_range(first, count);
    return 1;
}

void psx_mod_set_texture_bank_resolver(PsxModTextureBankResolver resolver) { s_resolve_bank = resolver; }
void psx_mod_set_texture_bank_batching(int enabled) { s_bank_batching = enabled != 0 ? 1 : 0; }

// Only packets in memory from this call can select a bank, because the address is entered in the
// arena list. A size from 40 to 79 is enough for bank selection, but the precision trailer needs
// an arena of at least 80 bytes.
u32 psx_mod_alloc_texture_packet_memory(u32 size, u32 alignment) {
    if (HalcyneV4::plugin_host::host_output_scope() != 0 || s_arena_count >= k_arena_limit || size < 40) return 0;
    const u32 address = psx_mod_gpu_dma_memory_alloc(size, alignment);
    if (!address) return 0;
    s_arenas[s_arena_count++] = Arena{address & HalcyneV4::plugin_host::k_phys_mask, size};
    return address;
}

// An undefined bank gives null with both sizes 0. The pointer refers to the bank's own storage and
// is valid only until that bank is forgotten or the session is cleared.
const u16* mod_texture_bank_pixels(u32 id, int* width, int* height) {
    const u32 bank = id & 0xFFFFu;
    if (!width || !height || bank == 0) return nullptr;
    const Bank* b = s_banks ? &s_banks[bank] : nullptr;
    // An undefined bank gets one chance per lookup: the resolver may define it during the call.
    // The entry is read again afterwards because the table itself may have been created meanwhile.
    if ((!b || !b->texels) && s_resolve_bank && !s_resolving) {
        s_resolving = 1;
        s_resolve_bank(bank);
        s_resolving = 0;
        b = s_banks ? &s_banks[bank] : nullptr;
    }
    const bool defined = b && b->texels;
    *width = defined ? static_cast<int>(b->width) : 0;
    *height = defined ? static_cast<int>(b->height) : 0;
    return defined ? b->texels.get() : nullptr;
}

int mod_texture_bank_batchable(int bank_selected, int mask_check, int mode) {
    // As unsigned, a negative mode becomes a large number and matches none of the accepted modes
    // 0, 1 and 3.
    const u32 m = static_cast<u32>(mode);
    return s_bank_batching && bank_selected && !mask_check && (m == 0 || m == 1 || m == 3) ? 1 : 0;
}

// Without `clear` everything is kept and the call succeeds. With it, the call fails and changes
// nothing while the resolver runs or a render pass is active.
int mod_texture_banks_begin_session(int clear) {
    if (!clear) return 1;
    if (s_resolving || g_psx_render_pass_active) return 0;
    gl_renderer_forget_texture_bank_range(1, k_bank_count - 1);
    free_range(1, k_bank_count - 1);
    // Forgetting the arenas means that packets in memory allocated earlier no longer select banks;
    // plugins have to allocate packet memory and set their resolver again.
    s_arena_count = 0;
    s_resolve_bank = nullptr;
    s_bank_batching = 0;
    return 1;
}

int mod_texture_banks_reset_session() { return mod_texture_banks_begin_session(1); }
