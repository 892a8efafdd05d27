// Texture dumps of keyed-format packs: which snapshot areas draws read with which palette (usage
// records), turning them into named RGBA images for the worker, and the worker's writing of each
// as a new PNG file that never replaces one already there.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "runtime/host/png_writer.h"
#include "runtime/platform/atomic_file.h"
#include "runtime/texpack/keyed_texture_pack.h"
#include "runtime/texpack/keyed_texture_pack_state.h"

namespace keyed_texture {

namespace {

// Ceiling for pack.usage_record_count. Once it is reached, record_usage finalizes Sources to free
// room before it adds another record.
constexpr u64 k_max_usage_records = 8192;
// Names that DumpHistory remembers. When a forgotten name comes up again the texture is queued
// again, and write_dump then finds its file in place and leaves it alone.
constexpr size_t k_max_dump_history = 8192;
// Both queue limits hold at once: a new job waits until fewer than 8 are queued and its own pixel
// bytes, added to those already counted, fit in 32 MiB.
constexpr size_t k_max_queued_dumps = 8;
constexpr u64 k_max_queued_dump_bytes = 32ull << 20;

// VRAM words have 16 bits, so one holds four 4-bit texels, two 8-bit texels or one direct colour.
u32 texels_per_word(u8 depth) { return depth == 0 ? 4 : depth == 1 ? 2 : 1; }

// Scales 0..31 to 0..255 with rounding: 1 gives 270 / 31 = 8, 16 gives 4095 / 31 = 132 and 31
// gives 7920 / 31 = 255.
u8 expand5(u32 v) { return static_cast<u8>((255 * v + 15) / 31); }

bool same_palette(const UsageRecord& a, const UsageRecord& b) {
    if (a.depth != b.depth || a.palette_hash != b.palette_hash) return false;
    // A 15-bit draw reads no palette, so its CLUT position is ignored and all such draws of one
    // Source share a record.
    if (a.depth <= 1 && (a.clut_x != b.clut_x || a.clut_y != b.clut_y)) return false;
    // The entries themselves decide; the hash above is only a quick way to tell palettes apart.
    return std::equal(std::begin(a.palette), std::end(a.palette), std::begin(b.palette));
}

// The box also covers what lies between the two areas: {0, 0, 8, 16} and {8, 16, 8, 16} give {0,
// 0, 16, 32}. An empty rect would still pull the box to its own position, so record_usage tests
// for that first.
Rect bounding_box(const Rect& a, const Rect& b) {
    const u32 x1 = std::max(a.x + a.w, b.x + b.w), y1 = std::max(a.y + a.h, b.y + b.h);
    const u32 x = std::min(a.x, b.x), y = std::min(a.y, b.y);
    return Rect{x, y, x1 - x, y1 - y};
}

bool same_rect(const Rect& a, const Rect& b) { return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h; }

// The smallest and largest palette index the texels of `area` use, each cut to the palette.
void palette_range(const Source& source, const Rect& area, const UsageRecord& record, u32& lo, u32& hi) {
    // The first texel sits in the lowest bits: at 4 bits the word 0x3453 holds the indices 3, 5,
    // 4, 3.
    const u32 c = texels_per_word(record.depth), bits = record.depth == 0 ? 4 : 8, mask = (1u << bits) - 1;
    // The start values are crossed, so an area without texels would end with lo above hi, which
    // finalize_source turns into a palette hash of 0.
    lo = mask;
    hi = 0;
    for (u32 row = area.y; row < area.y + area.h; ++row) {
        const u16* words = source.words.data() + size_t{row} * source.rect.w + area.x;
        for (u32 i = 0; i < area.w; ++i) {
            for (u32 t = 0; t < c; ++t) {
                const u32 index = (words[i] >> (bits * t)) & mask;
                lo = std::min(lo, index);
                hi = std::max(hi, index);
            }
        }
    }
    // Indices past the copied entries count as the last one: with 128 entries, index 255 becomes
    // 127.
    const u32 last = record.palette_size ? record.palette_size - 1u : 0u;
    lo = std::min(lo, last);
    hi = std::min(hi, last);
}

// Makes one RGBA pixel per texel, so 16 words at 4 bits become 64 pixels. `area` is relative to
// the snapshot and must lie inside it. Colours come from the palette copied into the record, not
// from live VRAM, which may have changed since the draw.
ImageHandle build_image(const Source& source, const Rect& area, const UsageRecord& record, bool semitransparent,
                        bool force_alpha) {
    const u32 c = texels_per_word(record.depth), bits = record.depth == 0 ? 4 : 8, mask = (1u << bits) - 1;
    auto image = std::make_shared<Image>();
    image->width = c * area.w;
    image->height = area.h;
    image->pixels.resize(size_t{image->width} * image->height * 4);
    u8* out = image->pixels.data();
    for (u32 i = 0; i < area.h; ++i) {
        // Rows advance by the width of the whole snapshot, not by that of the area.
        const u16* words = source.words.data() + size_t{area.y + i} * source.rect.w + area.x;
        for (u32 j = 0; j < image->width; ++j) {
            const u16 word = words[j / c];
            // At 4 bits, pixel 5 reads word 1 shifted right by 4. For alpha, a value of 0 becomes
            // fully transparent, and bit 15 gives 143 only in a semitransparent image; force_alpha
            // overrides both with 255.
            const u16 value = record.depth == 2 ? word : record.palette[(word >> (bits * (j % c))) & mask];
            *out++ = expand5(value & 31);
            *out++ = expand5((value >> 5) & 31);
            *out++ = expand5((value >> 10) & 31);
            *out++ = force_alpha ? 255 : value == 0 ? 0 : (value & 0x8000) && semitransparent ? 143 : 255;
        }
    }
    return image;
}

void say(char* message, size_t message_size, const std::string& text) {
    // A text too long for the buffer is cut, and the result is still terminated.
    if (message && message_size) std::snprintf(message, message_size, "%s", text.c_str());
}

// What a failed exclusive creation means for a dump: the stage it stopped at, in the dump's words.
std::string create_failure(const std::string& detail) {
    // rfind with position 0 is a prefix test. It depends on the wording that
    // psx_atomic_create_file puts in its detail text; an unknown wording falls through to the
    // publish message.
    if (detail.rfind("cannot create a temporary", 0) == 0) return "cannot create temporary texture dump PNG";
    if (detail.rfind("cannot write", 0) == 0 || detail.rfind("cannot close", 0) == 0)
        return "cannot write texture dump PNG";
    return "cannot publish texture dump PNG";
}

}  // namespace

// Merges the draw into the record with the same palette or adds a new one. True means something
// new was learned: a new record, a larger area or the first semitransparent use. False covers a
// repeat, an unusable CLUT position and a failure; failures are told apart by pack.dump_error.
bool record_usage(KeyedTexturePack& pack, Source& source, const Rect& rect, const HdTextureDrawQuery& query,
                  bool semi_transparent) {
    source.used = true;
    UsageRecord record;
    // Stored relative to the snapshot. The subtraction is unsigned, so `rect` must not start left
    // of or above the Source.
    record.rect = Rect{rect.x - source.rect.x, rect.y - source.rect.y, rect.w, rect.h};
    record.clut_x = query.clut_x;
    record.clut_y = query.clut_y;
    record.depth = query.depth;
    record.semi_transparent = semi_transparent;
    if (query.depth <= 1) {
        if (query.clut_x % 16 || query.clut_x >= 1024 || query.clut_y > 511) return false;
        // A 256-entry palette near the right edge is cut: from column 896 only 128 words remain.
        // The check above leaves at least 16 columns, so a 4-bit palette is not cut.
        const u32 n = std::min<u32>(query.depth == 0 ? 16 : 256, 1024u - query.clut_x);
        // Copied now because the image is built later, when these VRAM words may hold something
        // else.
        std::copy_n(query.vram + size_t{query.clut_y} * 1024 + query.clut_x, n, record.palette);
        record.palette_size = static_cast<u16>(n);
        record.palette_hash = keyed_texture_hash_words_le(record.palette, n);
    }
    for (UsageRecord& r : source.records) {
        if (!same_palette(r, record)) continue;
        const Rect grown = r.rect.w && r.rect.h ? bounding_box(r.rect, record.rect) : record.rect;
        // Worked out before the record changes, since both tests compare against its old state.
        const bool result = !same_rect(grown, r.rect) || (semi_transparent && !r.semi_transparent);
        r.rect = grown;
        r.semi_transparent = r.semi_transparent || semi_transparent;
        if (result) source.pending = true;
        return result;
    }
    if (pack.usage_record_count >= k_max_usage_records) {
        // Dump and drop the oldest records to make room; this may take the Source being recorded.
        for (const SourceHandle& s : pack.sources) {
            if (pack.usage_record_count < k_max_usage_records) break;
            // Sources without records would free nothing, and those of another owner are not this
            // pack's to finalize.
            if (s->owner != &pack || s->records.empty()) continue;
            // The draw stays unrecorded here; finalize_source has already put the reason in
            // pack.dump_error.
            if (!finalize_source(pack, *s, false)) return false;
        }
        if (pack.sources.empty() || pack.usage_record_count >= k_max_usage_records) {
            pack.dump_error = "palette record budget exhausted";
            return false;
        }
    }
    source.records.push_back(record);
    ++pack.usage_record_count;
    source.pending = true;
    return true;
}

// Turns each record into a named image and queues it for the worker, blocking while the queue is
// full. Checkpoints pass keep_records so that later draws can still grow the records; a flush or a
// full budget drops them. A false result leaves both the records and `pending` in place for
// another attempt.
bool finalize_source(KeyedTexturePack& pack, Source& source, bool keep_records) {
    if (source.owner != &pack) return true;
    const KeyedTexturePackConfig& cfg = pack.config;
    DumpHistory& history = *pack.dump_history;
    Worker& w = pack.worker;
    bool failed = false;
    for (const UsageRecord& r : source.records) {
        const u32 c = texels_per_word(r.depth);
        // Only page snapshots (kind 1) can be widened to the whole page; an upload is dumped as
        // the area its draws used.
        const Rect area =
            source.kind == 1 && cfg.dump_full_texture_pages ? Rect{0, 0, source.rect.w, source.rect.h} : r.rect;
        if (r.depth == 2 && !cfg.dump_c16_textures) continue;
        // The width is compared in texels: 2 words at 4 bits count as 8. A skipped record is not a
        // failure, so `pending` is still cleared.
        if (c * area.w < cfg.dump_texture_width_threshold || area.h < cfg.dump_texture_height_threshold) continue;
        KeyedTextureKey key{};
        // This mirrors the lookup in matching: uploads are found by the hash of their whole
        // snapshot, pages by the hash of just the named area.
        key.hash = source.kind == 0 ? source.hash : snapshot_hash(source, area);
        key.palette_hash = r.palette_hash;
        key.source_width = static_cast<u16>(source.rect.w);
        key.source_height = static_cast<u16>(source.rect.h);
        // Offsets and sizes of the area are in texels across, while source_width is in words: word
        // offset 4 at 4 bits is written as 16.
        key.offset_x = static_cast<u16>(c * area.x);
        key.offset_y = static_cast<u16>(area.y);
        key.width = static_cast<u16>(c * area.w);
        key.height = static_cast<u16>(area.h);
        key.kind = source.kind;
        key.mode = r.depth;
        // Forced alpha gives both variants the same pixels, so they share the opaque name.
        key.semitransparent = r.semi_transparent && !cfg.dump_texture_force_alpha_channel;
        if (r.depth <= 1) {
            if (cfg.reduce_palette_range) {
                u32 lo = 0, hi = 0;
                palette_range(source, area, r, lo, hi);
                key.palette_min = static_cast<u8>(lo);
                key.palette_max = static_cast<u8>(hi);
                // Counted from entry 0, as matching hashes such names.
                key.palette_hash = hi >= lo ? keyed_texture_hash_words_le(r.palette, hi - lo + 1) : 0;
            } else {
                // The full range is written even if the palette was cut at the VRAM edge;
                // palette_matches knows this range and shortens its hash in the same way.
                key.palette_max = r.depth == 0 ? 15 : 255;
            }
        }
        char name[k_max_name_length];
        if (keyed_texture_format_name(&key, name, sizeof name) != 1) continue;
        // Tested before the image is built, so a repeated checkpoint does not pay for the
        // conversion.
        if (history.dumped_names.count(name)) continue;
        ImageHandle image = build_image(source, area, r, key.semitransparent, cfg.dump_texture_force_alpha_channel);
        // Read before the image is moved into the job, because dump_bytes needs it afterwards.
        const u64 bytes = image->pixels.size();
        Dump job{pack.dumps_dir / (std::string(name) + ".png"), std::move(image)};

        std::unique_lock<std::mutex> lock(w.mutex);
        start_worker(w);
        // Throttles the draw thread while the writer is behind.
        w.wake.wait(lock, [&] {
            // An error ends the wait as well, or the draw thread could wait for room that a
            // stopped writer does not make.
            return !w.error.empty() ||
                   (w.dump_queue.size() < k_max_queued_dumps && w.dump_bytes + bytes <= k_max_queued_dump_bytes);
        });
        if (!w.error.empty()) {
            pack.dump_error = w.error;
            failed = true;
            continue;
        }
        // The set answers lookups and the queue keeps the order; both must lose the same name.
        if (history.dumped_names.size() >= k_max_dump_history) {
            history.dumped_names.erase(history.dump_order.front());
            history.dump_order.pop_front();
        }
        // Remembered on queueing, not on writing, so a second record with the same name is not
        // queued while the first still waits.
        history.dumped_names.insert(name);
        history.dump_order.emplace_back(name);
        w.dump_bytes += bytes;
        w.dump_queue.push_back(std::move(job));
        ++pack.dumps_queued;
        w.wake.notify_one();
    }
    if (failed) return false;
    source.pending = false;
    if (!keep_records) {
        pack.usage_record_count -= source.records.size();
        source.records.clear();
    }
    return true;
}

// True means the target exists afterwards, whether this call wrote it or found it there. A false
// result comes with a text in `error`.
bool write_dump(const Dump& dump, std::string& error) {
    std::error_code ec;
    if (dump.target.has_parent_path()) std::filesystem::create_directories(dump.target.parent_path(), ec);
    if (ec) {
        error = "cannot create texture dump directory: " + ec.message();
        return false;
    }
    // If the test itself fails it yields false, and the exclusive creation below decides.
    if (std::filesystem::exists(dump.target, ec)) return true;  // the file already there stands
    std::vector<u8> png;
    // Running out of memory and an empty result from the encoder end in the same error.
    try {
        png = psx_png_encode_rgba(dump.image->pixels.data(), static_cast<int>(dump.image->width),
                                  static_cast<int>(dump.image->height));
    } catch (const std::bad_alloc&) {
        png.clear();
    }
    if (png.empty()) {
        error = "cannot write texture dump PNG";
        return false;
    }
    std::string detail;
    if (psx_atomic_create_file(dump.target, png.data(), png.size(), &detail)) return true;
    // errno has to be read right after the creation; a call put in between could overwrite it.
    if (errno == EEXIST) return true;  // another writer published it first
    error = create_failure(detail);
    return false;
}

}  // namespace keyed_texture

using namespace keyed_texture;

// Returns 1 when the draw added something to the records, 0 when it did not or cannot be recorded,
// and -1 on an error, with its text in `message`.
int keyed_texture_pack_dump_draw(KeyedTexturePack* pack, const HdTextureDrawQuery* query, i32 semi_transparent,
                                 char* message, size_t message_size) {
    if (!pack || !query) return -1;
    try {
        Rect r;
        if (!query_rect(query, r)) return 0;
        {
            // The lock ends with this block because record_usage can reach finalize_source, which
            // takes the same non-recursive mutex.
            std::lock_guard<std::mutex> lock(pack->worker.mutex);
            if (!pack->worker.error.empty()) {
                say(message, message_size, pack->worker.error);
                return -1;
            }
        }
        for (const Upload& u : pack->uploads)
            if (overlap(u.rect, r)) u.source->used = true;
        if (query->depth == 2 && !pack->config.dump_c16_textures) return 0;
        const bool semi = semi_transparent != 0;
        bool result = false;
        if (pack->config.dump_texture_pages) {
            SourceHandle page;
            // A page snapshot is reused only for the same position and depth and, below 15 bits,
            // the same CLUT position, so each palette gets its own.
            for (const PageSource& p : pack->page_sources) {
                if (p.depth != query->depth || p.source->rect.x != query->texpage_x ||
                    p.source->rect.y != query->texpage_y)
                    continue;
                if (query->depth <= 1 && (p.clut_x != query->clut_x || p.clut_y != query->clut_y)) continue;
                page = p.source;
                break;
            }
            if (!page) {
                // A page is 256 texels wide whatever the depth, which makes 64, 128 or 256 words.
                const u32 words = query->depth == 0 ? 64 : query->depth == 1 ? 128 : 256;
                page = capture_source(*pack, Rect{query->texpage_x, query->texpage_y, words, 256}, query->vram, 1);
                if (page) pack->page_sources.push_back(PageSource{page, query->depth, query->clut_x, query->clut_y});
            }
            if (page) result = record_usage(*pack, *page, r, *query, semi);
        } else {
            for (const Upload& u : pack->uploads) {
                if (!overlap(u.rect, r)) continue;
                // Cuts the draw to the upload: words 640..703 over an upload of 16 words at 648
                // leave 648..663. This also meets record_usage's rule that the area starts inside
                // the Source.
                const u32 x0 = std::max(u.rect.x, r.x), y0 = std::max(u.rect.y, r.y);
                const u32 x1 = std::min(u.rect.x + u.rect.w, r.x + r.w), y1 = std::min(u.rect.y + u.rect.h, r.y + r.h);
                if (record_usage(*pack, *u.source, Rect{x0, y0, x1 - x0, y1 - y0}, *query, semi)) result = true;
            }
        }
        if (!pack->dump_error.empty()) {
            say(message, message_size, pack->dump_error);
            return -1;
        }
        // The clock is read on every 256th counted draw only, and then at most one checkpoint a
        // second succeeds. A failed one leaves next_checkpoint as it was.
        if ((++pack->dump_draw_count & 0xFF) == 0) {
            const auto now = std::chrono::steady_clock::now();
            if (now >= pack->next_checkpoint) {
                if (keyed_texture_pack_checkpoint_dumps(pack, message, message_size) == -1) return -1;
                pack->next_checkpoint = now + std::chrono::seconds(1);
            }
        }
        return result ? 1 : 0;
    } catch (const std::exception& e) {
        say(message, message_size, e.what());
        return -1;
    } catch (...) {
        say(message, message_size, "texture dump allocation failed");
        return -1;
    }
}

// Queues what changed since the last finalizing and does not wait for the files, though a full
// queue can still hold it up.
int keyed_texture_pack_checkpoint_dumps(KeyedTexturePack* pack, char* message, size_t message_size) {
    if (!pack) return -1;
    try {
        bool failed = false;
        for (const SourceHandle& source : pack->sources) {
            if (source->pending && !finalize_source(*pack, *source, true)) failed = true;
        }
        if (!failed) return 1;
        say(message, message_size, pack->dump_error);
        return -1;
    } catch (const std::exception& e) {
        say(message, message_size, e.what());
        return -1;
    } catch (...) {
        say(message, message_size, "texture dump checkpoint allocation failed");
        return -1;
    }
}

int keyed_texture_pack_flush_dumps(KeyedTexturePack* pack, char* message, size_t message_size) {
    if (!pack) return -1;
    try {
        bool failed = false;
        for (const SourceHandle& source : pack->sources) {
            // A failure does not end the loop, so the remaining Sources still get their turn.
            if (!finalize_source(*pack, *source, false)) failed = true;
        }
        Worker& w = pack->worker;
        std::unique_lock<std::mutex> lock(w.mutex);
        // An empty queue is not enough: the job the worker has taken is no longer in it, and
        // dump_busy stands for that one.
        w.wake.wait(lock, [&] { return w.dump_queue.empty() && !w.dump_busy; });
        if (!w.error.empty()) {
            say(message, message_size, w.error);
            return -1;
        }
        if (failed) {
            say(message, message_size, pack->dump_error);
            return -1;
        }
        return 1;
    } catch (const std::exception& e) {
        say(message, message_size, e.what());
        return -1;
    } catch (...) {
        say(message, message_size, "texture dump finalization allocation failed");
        return -1;
    }
}
