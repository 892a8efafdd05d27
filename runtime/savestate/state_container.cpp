/*
 * Vets and codes the byte container of a frozen machine held in memory. A loader first has the
 * header judged against the running configuration, then walks the sections by handing the same
 * offset from one read to the next, beginning just past the header. Appending and reading mirror
 * each other, so a change to one section form needs both sides. The layout cookie is a XOR of
 * independent parts, which lets the check take the known parts out again and tell a RAM-size
 * difference from other layout differences.
 */
#include "runtime/savestate/state_container.h"

#include <zlib.h>

#include <cstdio>
#include <cstring>

#include "runtime/bus/bus.h"
#include "runtime/bus/mod_arena.h"
#include "runtime/host/mod_services.h"

namespace {

// Copies the word out because a payload can start at an address that is not a multiple of four.
u32 rd32(const u8* p) {
    u32 v;
    std::memcpy(&v, p, 4);
    return v;
}

// Adds one reason: a "," first when the list has one, truncated to the room left, nothing once
// the list fills the buffer.
void append_reason(char* buf, size_t size, const char* text) {
    if (!buf || size == 0) return;
    size_t used = std::strlen(buf);
    // One byte stays reserved for the NUL: with size 10 and nine characters used, 9 + 1 >= 10
    // drops the new reason, comma included.
    if (used + 1 >= size) return;
    if (used) {
        buf[used++] = ',';
        buf[used] = '\0';
        if (used + 1 >= size) return;
    }
    std::snprintf(buf + used, size - used, "%s", text);
}

template <typename... A>
void append_reasonf(char* buf, size_t size, const char* fmt, A... args) {
    // Each reason formatted here fits in 96 bytes; a longer one would be cut at 95 characters
    // whatever room the caller gave.
    char scratch[96];
    std::snprintf(scratch, sizeof scratch, fmt, args...);
    append_reason(buf, size, scratch);
}

void put_bytes(std::vector<u8>& out, const void* p, size_t n) {
    const u8* b = static_cast<const u8*>(p);
    out.insert(out.end(), b, b + n);
}

}  // namespace

u32 boot_state_layout_cookie() {
    u32 c = k_boot_state_cookie_base ^ psx_mod_memory_layout_cookie() ^ mod_services().snapshot_layout_cookie();
    if (psx_ram_8mb_active()) c ^= k_boot_state_cookie_ram_8mb;
    return c;
}

bool boot_state_parse_header(const u8* data, BootStateHeader* out) {
    if (!data || !out) return false;
    std::memcpy(out, data, sizeof *out);
    return true;
}

u32 boot_state_check_buffer(const u8* data, u64 length, u32 bios_checksum, u32 entry_pc, char* reason,
                            size_t reason_size) {
    // Emptied before the first test, so an accepted container leaves an empty list and not the
    // caller's old text.
    if (reason && reason_size) reason[0] = '\0';
    if (!data || length < sizeof(BootStateHeader)) {
        append_reason(reason, reason_size, "missing_or_truncated");
        return 0;
    }
    if (length > k_boot_state_max_bytes) {
        append_reason(reason, reason_size, "too_large");
        return 0;
    }
    BootStateHeader h;
    boot_state_parse_header(data, &h);
    bool ok = true;
    if (h.magic != k_boot_state_magic) {
        append_reasonf(reason, reason_size, "magic=%08X(want %08X)", h.magic, k_boot_state_magic);
        ok = false;
    }
    const bool ram8 = psx_ram_8mb_active();
    // XOR undoes itself, so this leaves the plugin providers' share of the stored cookie. With a
    // different RAM size or mod layout, those constants stay mixed in and the match is judged on
    // the mixture.
    u32 rest = h.layout_cookie ^ k_boot_state_cookie_base ^ psx_mod_memory_layout_cookie();
    if (ram8) rest ^= k_boot_state_cookie_ram_8mb;
    if (!mod_services().snapshot_layout_cookie_matches(rest)) {
        // Flipping the RAM constant gives the current cookie only when RAM size is the sole layout
        // difference. Either way the check ends here, so the list holds at most a magic mismatch
        // before the layout reason.
        if ((h.layout_cookie ^ k_boot_state_cookie_ram_8mb) == boot_state_layout_cookie())
            append_reasonf(reason, reason_size, "main_ram=%uMiB(want %uMiB)", ram8 ? 2u : 8u, ram8 ? 8u : 2u);
        else
            append_reason(reason, reason_size, "enhancement_memory_layout_or_execution_profile_or_host_provider");
        return 0;
    }
    if (h.version != k_boot_state_version && h.version != k_boot_state_version_plugins) {
        append_reasonf(reason, reason_size, "version=%u(want %u..%u)", h.version, k_boot_state_version,
                       k_boot_state_version_plugins);
        ok = false;
    }
    if (h.bios_checksum != bios_checksum) {
        append_reasonf(reason, reason_size, "bios=%08X(want %08X)", h.bios_checksum, bios_checksum);
        ok = false;
    }
    if (h.entry_pc != entry_pc) {
        append_reasonf(reason, reason_size, "entry=%08X(want %08X)", h.entry_pc, entry_pc);
        ok = false;
    }
    if (h.codegen_hash != k_boot_state_codegen_hash) {
        append_reasonf(reason, reason_size, "codegen_hash=%08X(want %08X)", h.codegen_hash, k_boot_state_codegen_hash);
        ok = false;
    }
    if (h.abi_tag != k_boot_state_abi_tag) {
        // Printed in decimal, unlike the hashes: 0x00020023 appears as 131107.
        append_reasonf(reason, reason_size, "abi_tag=%d(want %d)", static_cast<int>(h.abi_tag),
                       static_cast<int>(k_boot_state_abi_tag));
        ok = false;
    }
    if (h.codegen_version != k_boot_state_codegen_version) {
        append_reasonf(reason, reason_size, "codegen_ver=%u(want %u)", h.codegen_version, k_boot_state_codegen_version);
        ok = false;
    }
    return ok ? 1 : 0;
}

void boot_state_put_section(std::vector<u8>& out, u32 id, const void* payload, u64 length, bool raw) {
    length &= 0xFFFFFFFFFFull;
    // The header starts out as stored and is switched to compressed only once zlib has succeeded,
    // so each failure falls through to the plain copy below.
    BootStateSection s{id & 0xFFu, 0, length};
    // Every section of a packed container goes through zlib, the short ones too: its check is
    // what refuses a flipped bit, and a stored section would load with one as if whole.
    if (!raw && length > 0 && length <= 0xFFFFFFFFu) {
        // Goes in as the room for the stream and comes back from compress2 as the bytes really
        // written; the section length is therefore computed after the call.
        uLongf bound = compressBound(static_cast<uLong>(length));
        std::vector<u8> z;
        bool ok = true;
        try {
            z.resize(4 + bound);
        } catch (...) {
            ok = false;
        }
        if (ok && compress2(z.data() + 4, &bound, static_cast<const Bytef*>(payload), static_cast<uLong>(length), 1) == Z_OK) {
            // The uncompressed size goes before the stream in four bytes, which is why longer
            // payloads are stored instead.
            const u32 n = static_cast<u32>(length);
            std::memcpy(z.data(), &n, 4);
            s.compression = 1;
            s.length = 4 + bound;
            put_bytes(out, &s, sizeof s);
            put_bytes(out, z.data(), static_cast<size_t>(s.length));
            return;
        }
    }
    put_bytes(out, &s, sizeof s);
    if (length) put_bytes(out, payload, static_cast<size_t>(length));
}

bool boot_state_read_section(const u8* data, u64 length, u64* offset, BootStateSectionView* out, const char** error) {
    auto fail = [&](const char* why) {
        if (error) *error = why;
        return false;
    };
    const u64 at = *offset;
    // The first test keeps the subtraction from wrapping when the offset is already past the end.
    if (at > length || length - at < sizeof(BootStateSection)) return fail("section header cut short");
    BootStateSection s;
    std::memcpy(&s, data + at, sizeof s);
    const u64 body = at + sizeof s;
    if (s.length > k_boot_state_max_bytes || s.length > length - body) return fail("section payload outside the container");
    out->id = s.id;
    out->inflated.clear();
    if (s.compression == 0) {
        // A stored payload is not copied: the view is valid only while the container's bytes are.
        out->data = data + body;
        out->length = s.length;
    } else if (s.compression == 1) {
        if (s.length < 4) return fail("compressed section without its length");
        const u32 n = rd32(data + body);
        // The size comes from the container, so it is bounded before memory is allocated for it.
        if (n == 0 || n > k_boot_state_max_bytes) return fail("compressed section of a bad length");
        out->inflated.resize(n);
        uLongf got = n;
        // A stream longer than n fails for lack of room; a shorter one returns Z_OK with got below
        // n, hence the second test.
        if (uncompress(out->inflated.data(), &got, data + body + 4, static_cast<uLong>(s.length - 4)) != Z_OK || got != n)
            return fail("compressed section does not inflate to its length");
        // Points into this view's own vector, so a copied view would still refer to the original's
        // bytes.
        out->data = out->inflated.data();
        out->length = n;
    } else {
        return fail("unknown compression flag");
    }
    *offset = body + s.length;
    return true;
}
