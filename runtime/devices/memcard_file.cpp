// Memory-card image files: loading "card1.mcd"/"card2.mcd", sector access for the card
// protocol, the extension codec, formatting, summaries, and the atomic write-back of a card.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "runtime/common/log.h"
#include "runtime/devices/memcard_file_internal.h"
#include "runtime/devices/sio_internal.h"
#include "runtime/platform/atomic_file.h"

namespace {

// Keeps two memory cards as in-memory images and moves them between memory and their files. A slot
// is bound once it has a path and present once a whole image sits in memory; the two differ when a
// bound file is short or cannot be opened. Sector writes change only the image and set dirty, and
// memcard_flush later sends image plus extension tail through publish_card. Loading records
// whether the tail could be read and decoded, and a flush refuses to write while either check
// failed, so the file keeps bytes that memory does not hold.
struct CardRecord {
    u8 image[MEMCARD_IMAGE_SIZE];
    char path[MEMCARD_PATH_MAX];
    i32 present;
    i32 dirty;
    std::unique_ptr<u8[]> ext;
    u32 ext_len;
    i32 tail_unreadable;
    i32 ext_not_decoded;
    i32 last_flush_result;
};

CardRecord cards[2];
// Both pointers are set or both are null, because memcard_set_extension_codec drops a lone
// callback. Loading and flushing each test just their own pointer and rely on this.
MemcardExtensionLoad s_ext_load = nullptr;
MemcardExtensionSave s_ext_save = nullptr;

// The slot is unsigned, so a negative number converted by the caller becomes huge and is rejected
// here too.
bool bad_slot(u32 slot) { return slot > 1; }
bool bound(const CardRecord& c) { return c.path[0] != '\0'; }

void reset_record(CardRecord& c) {
    std::memset(c.image, 0, sizeof c.image);
    c.path[0] = '\0';
    c.present = 0;
    c.dirty = 0;
    c.ext.reset();
    c.ext_len = 0;
    c.tail_unreadable = 0;
    c.ext_not_decoded = 0;
    c.last_flush_result = 0;
}

// The terminator must fit as well, so a path of exactly MEMCARD_PATH_MAX bytes is refused. On
// refusal the record keeps its former path.
bool set_path(CardRecord& c, const std::string& path) {
    if (path.size() >= MEMCARD_PATH_MAX) {
        psx_log_error("memory card path too long (%zu bytes): %s", path.size(), path.c_str());
        return false;
    }
    std::memcpy(c.path, path.c_str(), path.size() + 1);
    return true;
}

std::string default_path(const char* folder, u32 slot) {
    // The 16 spare bytes cover "/card1.mcd" (10 characters) and the terminator. Slots count from 0
    // but file names from 1, so slot 0 gives "card1.mcd".
    std::string path(std::strlen(folder) + 16, '\0');
    const int n = std::snprintf(path.data(), path.size(), "%s/card%d.mcd", folder, static_cast<int>(slot + 1));
    path.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return path;
}

size_t read_up_to(FILE* f, u8* dst, size_t size) { return std::fread(dst, 1, size, f); }

// Offers the loaded tail to the codec; a card without a tail is passed as null with length 0.
// Without a codec the flag stays as the caller left it, so callers clear ext_not_decoded first. A
// negative result leaves the card usable in memory but blocks its write-back.
void run_codec_load(u32 slot, CardRecord& c) {
    if (!s_ext_load) return;
    const int r = s_ext_load(static_cast<int>(slot), c.image, c.ext_len ? c.ext.get() : nullptr,
                             c.ext_len);
    c.ext_not_decoded = r < 0 ? 1 : 0;
}

// Loads an open card file; false when it holds less than a whole image.
bool load_card_image(u32 slot, CardRecord& c, FILE* f) {
    // Tail state from an earlier load must go first, or a reload from a file without a tail would
    // append the old one at the next flush.
    c.ext.reset();
    c.ext_len = 0;
    c.tail_unreadable = 0;
    c.ext_not_decoded = 0;
    // A short read has already overwritten part of the image, so the caller must treat the slot as
    // not present when this returns false.
    if (read_up_to(f, c.image, MEMCARD_IMAGE_SIZE) != MEMCARD_IMAGE_SIZE) return false;

    // One byte past the largest accepted tail tells a too-long tail from a full one.
    std::unique_ptr<u8[]> tail(new (std::nothrow) u8[MEMCARD_EXTENSION_MAX + 1]);
    if (!tail) {
        // Losing the tail does not fail the load: the sectors can still be read and written in
        // memory, while memcard_flush answers -2 and leaves the file alone.
        c.tail_unreadable = 1;
    } else {
        const size_t n = read_up_to(f, tail.get(), MEMCARD_EXTENSION_MAX + 1);
        // fread returns a short count both at end of file and on error, so ferror is what
        // separates a complete short tail from a broken read.
        if (std::ferror(f) || n > MEMCARD_EXTENSION_MAX) {
            c.tail_unreadable = 1;
            psx_log_error("memory card %s: extension data %s; the card will not be written back",
                          c.path, std::ferror(f) ? "unreadable" : "longer than 131072 bytes");
        } else if (n > 0) {
            // The tail is copied into a block of its exact size, so a 10-byte tail does not hold
            // on to the full-size read buffer.
            std::unique_ptr<u8[]> ext(new (std::nothrow) u8[n]);
            if (!ext) {
                c.tail_unreadable = 1;
            } else {
                std::memcpy(ext.get(), tail.get(), n);
                c.ext = std::move(ext);
                c.ext_len = static_cast<u32>(n);
            }
        }
    }
    // Runs even when the tail was unreadable; the codec then sees no tail, and tail_unreadable
    // still blocks the flush by itself.
    run_codec_load(slot, c);
    return true;
}

// Opens and loads the slot's bound file. *missing tells whether the file does not exist.
bool load_bound_file(u32 slot, CardRecord& c, bool* missing) {
    *missing = false;
    // Only ENOENT counts as missing. memcard_init_slots creates a card in that case alone, so a
    // permission error never leads to a new card over an existing file.
    FILE* f = std::fopen(c.path, "rb");
    if (!f) {
        *missing = errno == ENOENT;
        if (!*missing) psx_log_error("memory card %s: cannot open: %s", c.path, std::strerror(errno));
        return false;
    }
    const bool ok = load_card_image(slot, c, f);
    std::fclose(f);
    if (!ok) psx_log_error("memory card %s: shorter than a card image; slot left empty", c.path);
    return ok;
}

// Gives the folder part, accepting either separator: "saves/card1.mcd" gives "saves". A bare name
// or a file directly under the root gives an empty string, meaning there is no folder to create.
std::string parent_of(const std::string& path) {
    const size_t cut = path.find_last_of("/\\");
    if (cut == std::string::npos || cut == 0) return std::string();
    return path.substr(0, cut);
}

}  // namespace

// Joins image and tail in one buffer so that a single atomic write replaces both together. A
// 3-byte tail makes a file of MEMCARD_IMAGE_SIZE + 3 bytes. With ext_len 0, ext is not read and
// may be null.
int publish_card(const char* path, const u8* image, const u8* ext, u32 ext_len) {
    std::vector<u8> bytes(MEMCARD_IMAGE_SIZE + static_cast<size_t>(ext_len));
    std::memcpy(bytes.data(), image, MEMCARD_IMAGE_SIZE);
    if (ext_len) std::memcpy(bytes.data() + MEMCARD_IMAGE_SIZE, ext, ext_len);
    std::string why;
    if (psx_atomic_write_file(path, bytes.data(), bytes.size(), &why)) return 0;
    psx_log_error("memory card %s: write failed: %s", path, why.c_str());
    return -1;
}

// Creates each parent from left to right, since mkdir makes one level at a time: "/srv/cards"
// makes "/srv", then "/srv/cards". Results are ignored because an existing folder also reports an
// error; a folder that could not be made shows up when the card is written.
void memcard_ensure_dir(const char* folder) {
    if (!folder || !folder[0]) return;
    std::string f(folder);
    if (f.size() > 511) f.resize(511);
    while (f.size() > 1 && (f.back() == '/' || f.back() == '\\')) f.pop_back();
    for (size_t i = 0; i < f.size(); ++i) {
        if (f[i] != '/' && f[i] != '\\') continue;
        // A separator at index 0 is the root, and the prefix before it would be an empty name.
        if (i == 0) continue;
        // In "C:/cards" the prefix before index 2 is just the drive, which is not a folder to
        // create.
        if (i == 2 && f[1] == ':') continue;
        ::mkdir(f.substr(0, i).c_str(), 0777);
    }
    ::mkdir(f.c_str(), 0777);
}

// Builds an empty card in a buffer that must hold MEMCARD_IMAGE_SIZE bytes. Sectors not named
// below, 36 to 62, keep the zeros from the first memset.
void memcard_format(u8* image) {
    if (!image) return;
    auto sector = [image](u32 n) { return image + n * MC_SECTOR_SIZE; };
    std::memset(image, 0, MEMCARD_IMAGE_SIZE);
    u8* s0 = sector(0);
    s0[0] = 'M';
    s0[1] = 'C';
    // The last byte of a sector is the XOR of the 127 before it: 0x4D ^ 0x43 = 0x0E.
    s0[127] = 0x0E;
    for (u32 n = 1; n <= 15; ++n) {
        u8* s = sector(n);
        s[0] = 0xA0;
        s[8] = 0xFF;
        s[9] = 0xFF;
        // The two 0xFF bytes cancel out, which leaves 0xA0 as the checksum.
        s[127] = 0xA0;
    }
    // Six 0xFF bytes XOR to zero, so the checksum byte of these sectors is already right after the
    // memset.
    for (u32 n = 16; n <= 35; ++n) {
        u8* s = sector(n);
        std::memset(s, 0xFF, 4);
        s[8] = 0xFF;
        s[9] = 0xFF;
    }
    // Sector 63 repeats sector 0 and must be copied after sector 0 is complete, checksum included.
    std::memcpy(sector(63), s0, MC_SECTOR_SIZE);
    std::memset(sector(64), 0xFF, (MC_SECTOR_COUNT - 64) * MC_SECTOR_SIZE);
}

// Both records are cleared first, so unflushed changes are lost: flush before calling this again.
// An enabled binding with a path wins over the folder default, and a disabled one leaves its slot
// unbound. The return value is 0 even if a slot ends up empty; ask memcard_is_present for the
// outcome.
int memcard_init_slots(const char* folder, const MemcardSlotBinding* bindings) {
    for (CardRecord& c : cards) reset_record(c);
    const bool have_folder = folder && folder[0];
    if (have_folder) memcard_ensure_dir(folder);
    for (u32 slot = 0; slot < 2; ++slot) {
        CardRecord& c = cards[slot];
        std::string path;
        if (bindings && !bindings[slot].enabled) continue;
        if (bindings && bindings[slot].path && bindings[slot].path[0]) path = bindings[slot].path;
        else if (have_folder) path = default_path(folder, slot);
        else continue;
        if (!set_path(c, path)) continue;
        psx_atomic_remove_stale(c.path);

        bool missing = false;
        if (load_bound_file(slot, c, &missing)) {
            c.present = 1;
            continue;
        }
        // Only a card that does not exist is created; an unreadable one is left alone.
        if (!missing) continue;
        std::unique_ptr<u8[]> fresh(new u8[MEMCARD_IMAGE_SIZE]);
        memcard_format(fresh.get());
        // The slot becomes present only after the new file is on disk. If publishing fails it
        // stays bound but empty.
        if (publish_card(c.path, fresh.get(), nullptr, 0) != 0) continue;
        std::memcpy(c.image, fresh.get(), MEMCARD_IMAGE_SIZE);
        c.present = 1;
        run_codec_load(slot, c);
        psx_log_info("created memory card %s", c.path);
    }
    return 0;
}

int memcard_init(const char* folder) { return memcard_init_slots(folder, nullptr); }

int memcard_read_sector(u32 slot, u32 sector, u8* out) {
    if (bad_slot(slot) || !cards[slot].present || sector >= MC_SECTOR_COUNT || !out) return -1;
    std::memcpy(out, cards[slot].image + sector * MC_SECTOR_SIZE, MC_SECTOR_SIZE);
    return 0;
}

// Changes memory only; the data reaches the file at the next successful memcard_flush.
int memcard_write_sector(u32 slot, u32 sector, const u8* data) {
    if (bad_slot(slot) || !cards[slot].present || sector >= MC_SECTOR_COUNT || !data) return -1;
    std::memcpy(cards[slot].image + sector * MC_SECTOR_SIZE, data, MC_SECTOR_SIZE);
    cards[slot].dirty = 1;
    return 0;
}

int memcard_is_present(u32 slot) { return bad_slot(slot) ? 0 : (cards[slot].present ? 1 : 0); }

// Writes a changed card and stores the outcome: 0 for written, -1 for a failed write or
// allocation, -2 for a refusal because of the tail. Any failure leaves dirty set, so calling again
// retries. When there is nothing to write, the previous result stays in place.
void memcard_flush(u32 slot) {
    if (bad_slot(slot)) return;
    CardRecord& c = cards[slot];
    // An image that was never loaded has nothing to write over the file.
    if (!c.dirty || !bound(c) || !c.present) return;
    if (c.tail_unreadable || c.ext_not_decoded) {
        c.last_flush_result = -2;
        return;
    }
    if (s_ext_save) {
        std::unique_ptr<u8[]> buf(new (std::nothrow) u8[MEMCARD_EXTENSION_MAX]);
        if (!buf) {
            c.last_flush_result = -1;
            return;
        }
        const int n = s_ext_save(static_cast<int>(slot), c.image, buf.get(), MEMCARD_EXTENSION_MAX);
        // A negative length is the codec's refusal, and one above the buffer size cannot be valid.
        // Both stop before the file is touched.
        if (n < 0 || static_cast<u32>(n) > MEMCARD_EXTENSION_MAX) {
            c.last_flush_result = -2;
            return;
        }
        const int r = publish_card(c.path, c.image, buf.get(), static_cast<u32>(n));
        if (r == 0) {
            // The new tail replaces the one in memory only after the file was written, so a failed
            // write leaves the old tail and the dirty mark together.
            std::unique_ptr<u8[]> ext;
            if (n > 0) {
                ext.reset(new (std::nothrow) u8[n]);
                if (ext) std::memcpy(ext.get(), buf.get(), static_cast<size_t>(n));
            }
            c.ext = std::move(ext);
            c.ext_len = c.ext ? static_cast<u32>(n) : 0;
            c.dirty = 0;
        }
        c.last_flush_result = r;
        return;
    }
    const int r = publish_card(c.path, c.image, c.ext.get(), c.ext_len);
    if (r == 0) c.dirty = 0;
    c.last_flush_result = r;
}

void memcard_flush_all() {
    memcard_flush(0);
    memcard_flush(1);
}

int memcard_last_flush_result(u32 slot) { return bad_slot(slot) ? -1 : cards[slot].last_flush_result; }

void memcard_set_extension_codec(MemcardExtensionLoad load, MemcardExtensionSave save) {
    if (load && save) {
        s_ext_load = load;
        s_ext_save = save;
        // Cards already in memory were loaded without this codec, so it has not seen their tails.
        // They cannot be flushed until a reload or an import passes them through run_codec_load.
        // Install the codec before memcard_init_slots to avoid that.
        for (CardRecord& c : cards) c.ext_not_decoded = c.present;
    } else {
        s_ext_load = nullptr;
        s_ext_save = nullptr;
        for (CardRecord& c : cards) c.ext_not_decoded = 0;
    }
}

int memcard_extension_codec_active() { return (s_ext_load && s_ext_save) ? 1 : 0; }

// Replaces whatever file is at the path, including any tail it had, unlike the create-only
// function below. The slots in memory are not touched, even if one is bound to the same path.
int memcard_format_file(const char* path) {
    if (!path || !path[0]) return -1;
    std::unique_ptr<u8[]> img(new u8[MEMCARD_IMAGE_SIZE]);
    memcard_format(img.get());
    return publish_card(path, img.get(), nullptr, 0) == 0 ? 0 : -1;
}

int recompui_memcard_format_file(const char* path) {
    if (!path || !path[0]) return -1;
    std::unique_ptr<u8[]> img(new u8[MEMCARD_IMAGE_SIZE]);
    memcard_format(img.get());
    // A new card appears whole or not at all, and never over an existing file.
    return psx_atomic_create_file(path, img.get(), MEMCARD_IMAGE_SIZE, nullptr) ? 0 : -1;
}

// Inspects a file without using the slots. A missing or unreadable file is a normal answer: the
// result is 0 with exists left at 0. Only a null out gives -1.
int memcard_summary_path(const char* path, MemcardSummary* out) {
    if (!out) return -1;
    std::memset(out, 0, sizeof *out);
    out->total_entries = 15;
    if (!path || !path[0]) return 0;
    FILE* f = std::fopen(path, "rb");
    if (!f) return 0;
    out->exists = 1;
    std::unique_ptr<u8[]> img(new u8[MEMCARD_IMAGE_SIZE]);
    const size_t n = read_up_to(f, img.get(), MEMCARD_IMAGE_SIZE);
    if (n == MEMCARD_IMAGE_SIZE && img[0] == 'M' && img[1] == 'C') {
        out->valid = 1;
        for (u32 e = 0; e < 15; ++e) {
            // Entry e is described by the first byte of sector e + 1, and a high nibble of 5 marks
            // it used: 0x51 >> 4 is 5, while 0xA0 >> 4 is 10.
            const bool used = (img[(e + 1) * MC_SECTOR_SIZE] >> 4) == 5;
            out->in_use[e] = used ? 1 : 0;
            out->used_entries += used ? 1 : 0;
        }
    }
    struct stat st;
    if (::fstat(::fileno(f), &st) == 0) {
        out->mtime = static_cast<i64>(st.st_mtime);
        out->size = static_cast<i64>(st.st_size);
    } else {
        // Without file status the size falls back to the bytes read, which cannot exceed one
        // image.
        out->size = static_cast<i64>(n);
    }
    std::fclose(f);
    return 0;
}

int memcard_export_raw(u32 slot, u8* out) {
    if (bad_slot(slot) || !cards[slot].present || !out) return -1;
    std::memcpy(out, cards[slot].image, MEMCARD_IMAGE_SIZE);
    return 0;
}

// Replaces the whole card, so the old tail and its flags are dropped too. The slot needs a path
// but not a loaded card.
int memcard_import_raw(u32 slot, const u8* image) {
    if (bad_slot(slot) || !image || !bound(cards[slot])) return -1;
    CardRecord& c = cards[slot];
    std::memcpy(c.image, image, MEMCARD_IMAGE_SIZE);
    c.ext.reset();
    c.ext_len = 0;
    c.tail_unreadable = 0;
    c.ext_not_decoded = 0;
    run_codec_load(slot, c);
    // Both marks must be set before the flush, which otherwise returns early and leaves an older
    // result to be returned below.
    c.present = 1;
    c.dirty = 1;
    memcard_flush(slot);
    return c.last_flush_result;
}

// Changes paths only: nothing is loaded or written, and a null or empty argument keeps that slot's
// binding.
void memcard_rebind_paths(const char* path1, const char* path2) {
    if (path1 && path1[0]) set_path(cards[0], path1);
    if (path2 && path2[0]) set_path(cards[1], path2);
}

// An empty path unbinds the slot and discards unflushed changes. A new path keeps the image in
// memory; memcard_reload_bound is what reads the file found there.
int memcard_rebind_path(u32 slot, const char* path) {
    if (bad_slot(slot)) return -1;
    CardRecord& c = cards[slot];
    if (!path || !path[0]) {
        c.path[0] = '\0';
        c.present = 0;
        c.dirty = 0;
        return 0;
    }
    if (!set_path(c, path)) return -1;
    const std::string parent = parent_of(path);
    if (!parent.empty()) memcard_ensure_dir(parent.c_str());
    return 0;
}

int memcard_rebind_dir(const char* folder) {
    if (!folder || !folder[0]) return -1;
    memcard_ensure_dir(folder);
    for (u32 slot = 0; slot < 2; ++slot) {
        CardRecord& c = cards[slot];
        if (!c.present && !bound(c)) continue;
        if (!set_path(c, default_path(folder, slot))) continue;
        // A bound card that was never loaded has no image to write at the new place.
        if (!c.present) continue;
        // Forces a write even for an unchanged card, since the new folder needs its own copy. The
        // outcome is in memcard_last_flush_result, not in this function's return value.
        c.dirty = 1;
        memcard_flush(slot);
    }
    return 0;
}

// Takes the files as the truth: unflushed changes are overwritten. Unlike initialisation, a
// missing file is not created and its slot becomes empty.
void memcard_reload_bound() {
    for (u32 slot = 0; slot < 2; ++slot) {
        CardRecord& c = cards[slot];
        if (!bound(c)) {
            c.present = 0;
            continue;
        }
        bool missing = false;
        c.present = load_bound_file(slot, c, &missing) ? 1 : 0;
        c.dirty = 0;
    }
}

int memcard_debug_info(u32 slot, const char** path, u8 first_bytes[2], i32* present, i32* dirty) {
    if (bad_slot(slot)) return -1;
    const CardRecord& c = cards[slot];
    // Points into the slot's own record, so the text changes when the slot is bound to another
    // path.
    if (path) *path = c.path;
    if (first_bytes) {
        first_bytes[0] = c.image[0];
        first_bytes[1] = c.image[1];
    }
    if (present) *present = c.present;
    if (dirty) *dirty = c.dirty;
    return 0;
}

u32 memcard_debug_read_buffer(u32 slot, u32 offset, u8* dst, u32 length) {
    if (bad_slot(slot) || !cards[slot].present || !dst || offset >= MEMCARD_IMAGE_SIZE) return 0;
    // Subtracting is free of wraparound because offset was checked above, whereas offset + length
    // could overflow. With 2 bytes left, a request for 4 copies 2.
    const u32 n = std::min(length, MEMCARD_IMAGE_SIZE - offset);
    std::memcpy(dst, cards[slot].image + offset, n);
    return n;
}
