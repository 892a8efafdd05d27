/*
 * Answers calls of guest functions from stored results: psx_datashard_enter either replays a
 * matching shard or arms a recording, and psx_datashard_ret turns that recording into a new shard.
 * In between, the bus callbacks flag the bytes read and written, and an event a replay could not
 * reproduce poisons the recording, which is then dropped at the return. Finished shards stay in
 * memory and, once a folder is set, also go to files that load_key reads back on the first entry
 * of a key. The maps and the armed state are static, so one recording runs at a time.
 */
#include "runtime/bus/ram_written.h"
#include "runtime/cpu/data_shards.h"

#include <glob.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "psx_cpu.h"
#include "runtime/bus/bus.h"
#include "runtime/bus/bus_watch.h"
#include "runtime/bus/cycles.h"
#include "runtime/isa/digest.h"
#include "runtime/bus/dirty_ram.h"
#include "runtime/platform/atomic_file.h"

i32 g_ds_recording = 0;

namespace {
// Recording and the bus's watch bit change together: while it records, the bus notes every access.
void set_recording(bool on) {
    g_ds_recording = on ? 1 : 0;
    // The callbacks are in place before the watch bit goes up, so the bit is never raised without
    // them. They stay installed afterwards; the ds_note functions ignore calls made while nothing
    // records.
    if (on) {
        PsxBusObservers& o = g_psx_bus_observers;
        o.shard_read = ds_note_read;
        o.shard_write = ds_note_write;
        o.shard_dma_write = ds_note_dma_write;
    }
    psx_bus_watch_set(k_psx_watch_shard_record, on);
}
}  // namespace

namespace {

// Tracked space: RAM offsets 0-0x7FFFFF, then the scratchpad as 0x800000-0x8003FF.
constexpr u32 k_space = 0x800400u;
constexpr u32 k_scratch_off = 0x800000u;
constexpr u32 k_pages = (k_space + 4095) / 4096;  // 2,049
// Limit on flags set in one recording, 4,194,304. A byte that is read and later written sets two
// flags and counts twice.
constexpr u32 k_budget = 0x400000u;
constexpr u32 k_lists = 64;
constexpr u32 k_result_regs = 19;
// Magic 4, key 4, cycles 8, four counts 16, four arguments 16 and 19 registers 76 bytes: 124.
// persist and read_file both rely on this layout.
constexpr size_t k_header = 124;
const char k_magic[4] = {'P', 'D', 'S', '1'};

// A run of bytes in the tracked space, not a guest address: 0x80001000 is offset 0x1000 and
// scratchpad byte 0x1F800010 is 0x800010.
struct Range {
    u32 offset;
    u32 length;
};

// The bytes of all ranges lie packed one after another in in_bytes and out_bytes, so the range
// lengths must add up to the vector's size. Inputs hold the values at entry, outputs those at the
// return.
struct Shard {
    u32 key = 0;
    u32 args[4] = {};
    u32 input_crc = 0;
    std::vector<Range> in_ranges;
    std::vector<u8> in_bytes;
    std::vector<Range> out_ranges;
    std::vector<u8> out_bytes;
    u32 regs[k_result_regs] = {};
    u64 cycles = 0;
};

// Running totals that nothing here resets. Each poisoned capture raises captures_poisoned and
// exactly one poison_ counter; shards counts both the loaded and the recorded ones.
struct Stats {
    u64 enters, replays, captures_armed, captures_ok, captures_poisoned, verify_fail, bytes_replayed, cyc_credited;
    u32 shards, last_key, last_poison_key;
    u32 poison_mmio, poison_dma, poison_thread, poison_budget, poison_stale;
};

int s_enabled = 0;
std::string s_dir;
Stats s_st{};
std::vector<std::unique_ptr<Shard>> s_lists[k_lists];  // newest first
std::set<u32> s_loaded_keys;

// Recording maps and state.
u8* s_read_flag = nullptr;
u8* s_write_flag = nullptr;
// Meaningful only where s_read_flag is set, so it is neither zeroed when allocated nor cleared
// between recordings.
u8* s_first_value = nullptr;
u8 s_page_touched[k_pages];
std::vector<u32> s_page_list;
// Set by the first impure event and held until clear_pages. The recording still counts as running,
// so the matching return must come before another can be armed.
u32 s_poisoned = 0;
u32 s_armed_key = 0;
CPUState* s_armed_cpu = nullptr;
// Stack pointer and return address at entry. Together they tell the return of the armed call from
// returns of the functions it calls.
u32 s_armed_sp = 0, s_armed_ra = 0;
u32 s_armed_args[4] = {};
u64 s_start_cycle = 0;
u32 s_touched = 0;

enum class Space { ram, scratch, device, ignored };

// Sorts an address by what a replay can do with it. RAM and scratchpad get an offset, with RAM
// mirrors folded by the mask so that aliases share one flag. Other addresses below physical
// 0x1FC00000 count as devices, and the rest, the ROM among them, are ignored. `off` is left alone
// for the last two.
Space classify(u32 address, u32* off) {
    if ((address & 0x1F800000u) == 0) {
        *off = address & g_psx_ram_mask;
        return Space::ram;
    }
    const u32 p = address & 0x1FFFFFFFu;
    if (p >= 0x1F800000u && p <= 0x1F8003FFu) {
        *off = k_scratch_off + (p - 0x1F800000u);
        return Space::scratch;
    }
    return p < 0x1FC00000u ? Space::device : Space::ignored;
}

u8* space_byte(u32 off) {
    return off >= k_scratch_off ? memory_get_scratchpad_ptr() + (off - k_scratch_off) : memory_get_ram_ptr() + off;
}

// The two low bits are dropped, so keys that step by 4 fall into neighbouring lists: 0x80053004
// goes to list 1. Different keys can share a list, which is why the lookup compares the key again.
u32 list_of(u32 key) { return (key >> 2) & (k_lists - 1); }

// Only the first cause is counted; later ones return early, so one dropped capture is not counted
// twice.
void poison(u32* counter) {
    if (s_poisoned) return;
    ++s_st.captures_poisoned;
    ++*counter;
    s_st.last_poison_key = s_armed_key;
    s_poisoned = 1;
}

bool recording() { return g_ds_recording && !s_poisoned; }

// Lists a page once, at its first flagged byte. Clearing and collecting then visit the touched
// pages instead of all 8 MiB.
void note_page(u32 off) {
    const u32 page = off >> 12;
    if (!s_page_touched[page]) {
        s_page_touched[page] = 1;
        s_page_list.push_back(page);
    }
}

void clear_pages() {
    for (u32 page : s_page_list) {
        const u32 lo = page << 12;
        // The last page holds only the 1,024 scratchpad bytes, so a full 4,096 would run past the
        // end of the maps.
        const u32 n = std::min<u32>(4096, k_space - lo);
        std::memset(s_read_flag + lo, 0, n);
        std::memset(s_write_flag + lo, 0, n);
        s_page_touched[page] = 0;
    }
    s_page_list.clear();
    s_touched = 0;
    s_poisoned = 0;
}

// A map that was allocated stays when another fails, and the next call tries only the missing
// ones. The flag maps must start zeroed, because clear_pages only resets pages already listed.
bool alloc_maps() {
    if (s_read_flag && s_write_flag && s_first_value) return true;
    if (!s_read_flag) s_read_flag = static_cast<u8*>(std::calloc(k_space, 1));
    if (!s_write_flag) s_write_flag = static_cast<u8*>(std::calloc(k_space, 1));
    if (!s_first_value) s_first_value = static_cast<u8*>(std::malloc(k_space));
    return s_read_flag && s_write_flag && s_first_value;
}

// Maximal runs of flagged bytes over the listed pages (sorted), continuing across a page edge
// only into the next listed page.
void collect(const u8* flags, const u8* values, std::vector<Range>* ranges, std::vector<u8>* bytes) {
    bool open = false;
    u32 prev_end = 0;
    for (u32 page : s_page_list) {
        const u32 lo = page << 12;
        const u32 hi = std::min<u32>(lo + 4096, k_space);
        // A gap between listed pages ends the run. With bytes 0xFFE to 0x1001 flagged on pages 0
        // and 1, lo equals prev_end and they form one range {0xFFE, 4}; without page 1 listed, the
        // run stops at 0xFFF.
        if (open && lo != prev_end) open = false;
        for (u32 o = lo; o < hi; ++o) {
            if (!flags[o]) {
                open = false;
                continue;
            }
            if (open)
                ++ranges->back().length;
            else
                ranges->push_back({o, 1});
            open = true;
            // Inputs come from the values saved at the first read. Outputs pass null and take what
            // memory holds now, so this must run before anything else changes guest memory.
            bytes->push_back(values ? values[o] : *space_byte(o));
        }
        prev_end = hi;
    }
}

void put32(std::vector<u8>& v, u32 x) {
    for (int k = 0; k < 4; ++k) v.push_back(static_cast<u8>(x >> (8 * k)));
}
u32 get32(const u8* p) {
    u32 x;
    std::memcpy(&x, p, 4);
    return x;
}

void persist(const Shard& s) {
    if (s_dir.empty()) return;
    std::vector<u8> f;
    f.reserve(k_header + 8 * (s.in_ranges.size() + s.out_ranges.size()) + s.in_bytes.size() + s.out_bytes.size());
    // The magic goes through get32 in host byte order, which matches put32's low byte first on a
    // little-endian host.
    put32(f, get32(reinterpret_cast<const u8*>(k_magic)));
    put32(f, s.key);
    put32(f, static_cast<u32>(s.cycles));
    put32(f, static_cast<u32>(s.cycles >> 32));
    put32(f, static_cast<u32>(s.in_ranges.size()));
    put32(f, static_cast<u32>(s.out_ranges.size()));
    put32(f, static_cast<u32>(s.in_bytes.size()));
    put32(f, static_cast<u32>(s.out_bytes.size()));
    for (u32 a : s.args) put32(f, a);
    for (u32 r : s.regs) put32(f, r);
    for (const Range& r : s.in_ranges) {
        put32(f, r.offset);
        put32(f, r.length);
    }
    f.insert(f.end(), s.in_bytes.begin(), s.in_bytes.end());
    for (const Range& r : s.out_ranges) {
        put32(f, r.offset);
        put32(f, r.length);
    }
    f.insert(f.end(), s.out_bytes.begin(), s.out_bytes.end());
    char path[1400];
    // The arguments are not part of the name, so two shards with equal key and input bytes but
    // other arguments share a file, and the later one replaces it. Both remain in memory.
    std::snprintf(path, sizeof path, "%s/%08X_%08X.dss", s_dir.c_str(), s.key, s.input_crc);
    // A reader checks a shard whole, but a torn one would still be a lost recording.
    psx_atomic_write_file(path, f.data(), f.size(), nullptr);
}

// Ranges inside the tracked space that add up to `total`.
bool ranges_ok(const std::vector<Range>& ranges, u64 total) {
    u64 sum = 0;
    for (const Range& r : ranges) {
        // The offset is tested first so that the subtraction cannot wrap. Adding instead would let
        // offset 0xFFFFFFFE with length 4 wrap to 2 and pass.
        if (r.offset >= k_space || r.length > k_space - r.offset) return false;
        sum += r.length;
    }
    return sum == total;
}

// A shard file, checked whole before anything is kept; null when damaged or foreign.
std::unique_ptr<Shard> read_file(const std::string& path, u32 key) {
    // The largest shard a recording makes: every range one byte long, both totals at the budget.
    // Only that much is read; bytes past a shard's last field are not its own.
    constexpr u64 k_max_file = k_header + 2 * (8ull * k_budget + k_budget);
    std::error_code ec;
    const u64 size = std::filesystem::file_size(path, ec);
    if (ec || size < k_header) return nullptr;
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (!in) return nullptr;
    std::vector<u8> f(std::min(size, k_max_file));
    const size_t got = std::fread(f.data(), 1, f.size(), in);
    std::fclose(in);
    if (got != f.size()) return nullptr;
    if (f.size() < k_header || std::memcmp(f.data(), k_magic, 4) != 0 || get32(f.data() + 4) != key) return nullptr;
    const u32 nin = get32(f.data() + 16), nout = get32(f.data() + 20);
    const u32 isum = get32(f.data() + 24), osum = get32(f.data() + 28);
    if (isum > k_budget || osum > k_budget) return nullptr;
    // Computed in 64 bits: a count of 0x20000000 ranges needs 4 GiB, which would become 0 in 32
    // bits. The check comes before the loops below, which trust the counts to stay inside the
    // buffer.
    const u64 want = k_header + 8ull * nin + isum + 8ull * nout + osum;
    if (f.size() < want) return nullptr;
    auto s = std::make_unique<Shard>();
    s->key = key;
    s->cycles = static_cast<u64>(get32(f.data() + 8)) | static_cast<u64>(get32(f.data() + 12)) << 32;
    for (int k = 0; k < 4; ++k) s->args[k] = get32(f.data() + 32 + 4 * k);
    for (u32 k = 0; k < k_result_regs; ++k) s->regs[k] = get32(f.data() + 48 + 4 * k);
    size_t at = k_header;
    for (u32 i = 0; i < nin; ++i, at += 8) s->in_ranges.push_back({get32(f.data() + at), get32(f.data() + at + 4)});
    s->in_bytes.assign(f.begin() + static_cast<long>(at), f.begin() + static_cast<long>(at + isum));
    at += isum;
    for (u32 i = 0; i < nout; ++i, at += 8) s->out_ranges.push_back({get32(f.data() + at), get32(f.data() + at + 4)});
    s->out_bytes.assign(f.begin() + static_cast<long>(at), f.begin() + static_cast<long>(at + osum));
    if (!ranges_ok(s->in_ranges, isum) || !ranges_ok(s->out_ranges, osum)) return nullptr;
    // Taken from the bytes rather than the file name, which may end in anything.
    s->input_crc = crc32_compute(s->in_bytes.data(), s->in_bytes.size());
    return s;
}

void load_key(u32 key) {
    // The key is marked before the search, so a missing folder or an empty result is not looked up
    // again, and files added later in the run are not seen.
    if (!s_loaded_keys.insert(key).second) return;
    if (s_dir.empty()) return;
    // The folder's own characters match only themselves in the pattern.
    std::string folder;
    for (char ch : s_dir) {
        if (std::strchr("*?[]\\", ch)) folder += '\\';
        folder += ch;
    }
    char pattern[2200];
    std::snprintf(pattern, sizeof pattern, "%s/%08X_*.dss", folder.c_str(), key);
    glob_t found{};
    if (glob(pattern, 0, nullptr, &found) != 0) {
        globfree(&found);
        return;
    }
    std::vector<std::string> paths(found.gl_pathv, found.gl_pathv + found.gl_pathc);
    globfree(&found);
    for (const std::string& path : paths) {
        auto s = read_file(path, key);
        if (!s) continue;
        ++s_st.shards;
        auto& list = s_lists[list_of(key)];
        list.insert(list.begin(), std::move(s));
    }
}

// Compares current memory with the recorded inputs directly, without the bus, so the check itself
// causes no guest-visible access. A shard without input ranges matches whenever key and arguments
// do.
bool inputs_match(const Shard& s) {
    size_t at = 0;
    for (const Range& r : s.in_ranges) {
        for (u32 i = 0; i < r.length; ++i)
            if (*space_byte(r.offset + i) != s.in_bytes[at + i]) return false;
        at += r.length;
    }
    return true;
}

// Maps 0-14 to gpr 1-15, then 15 and 16 to gpr 24 and 25, then hi and lo. The registers a MIPS
// callee must preserve are left out, since a replay leaves them as the caller had them. The order
// is part of the file format.
u32* result_reg(CPUState* cpu, u32 k) {
    if (k < 15) return &cpu->gpr[k + 1];
    if (k == 15) return &cpu->gpr[24];
    if (k == 16) return &cpu->gpr[25];
    return k == 17 ? &cpu->hi : &cpu->lo;
}

void replay(CPUState* cpu, const Shard& s) {
    psx_ram_area_enter(k_ram_area_shard);
    ++s_st.replays;
    size_t at = 0;
    for (const Range& r : s.out_ranges) {
        // Scratchpad offsets start at 0x800000, so 0x1F000000 plus the offset gives 0x1F800000 and
        // up.
        const u32 base = r.offset >= k_scratch_off ? 0x1F000000u : 0x80000000u;
        for (u32 i = 0; i < r.length; ++i) psx_write_byte(base + r.offset + i, s.out_bytes[at + i]);
        if (r.offset < k_scratch_off) dirty_ram_mark_executable_range(r.offset, r.length);
        at += r.length;
    }
    for (u32 k = 0; k < k_result_regs; ++k) *result_reg(cpu, k) = s.regs[k];
    s_st.bytes_replayed += s.out_bytes.size();
    // Read before the loop and put into pc after it, so the return address does not depend on what
    // the interrupt checks do to the registers.
    const u32 ra = cpu->gpr[31];
    for (u64 left = s.cycles; left > 0;) {
        // Time passes in steps with an interrupt check after each, instead of one jump over the
        // whole call: 5,000 cycles go as 2,048, 2,048 and 904.
        const u32 step = static_cast<u32>(std::min<u64>(left, 2048));
        psx_advance_cycles(step);
        psx_check_interrupts_at(cpu, ra);
        left -= step;
    }
    s_st.cyc_credited += s.cycles;
    cpu->pc = ra;
}

void note(u32 address, u32 bytes, bool write) {
    for (u32 i = 0; i < bytes; ++i) {
        u32 off = 0;
        const Space sp = classify(address + i, &off);
        if (sp == Space::device) {
            poison(&s_st.poison_mmio);
            return;
        }
        if (sp == Space::ignored) continue;
        // A byte the call has already written holds its own result, so a later read of it is no
        // input. A byte read first and written later stays in both maps.
        if (s_write_flag[off]) continue;
        if (write) {
            s_write_flag[off] = 1;
        } else {
            if (s_read_flag[off]) continue;
            s_read_flag[off] = 1;
            // No write to this byte has been noted yet, so memory still holds the value from the
            // entry.
            s_first_value[off] = *space_byte(off);
        }
        note_page(off);
        if (++s_touched > k_budget) {
            poison(&s_st.poison_budget);
            return;
        }
    }
}

}  // namespace

void ds_init(const char* root, const char* name) {
    if (!root || !name) return;
    // The name is one folder level: no separators and no "." or "..".
    if (!*name || std::strchr(name, '/') || std::strchr(name, '\\') || std::strcmp(name, ".") == 0 ||
        std::strcmp(name, "..") == 0)
        return;
    char dir[1024];
    const int n = std::snprintf(dir, sizeof dir, "%s/%s/datashards", root, name);
    // A path that does not fit is refused and the earlier folder stays in use. While no folder is
    // set, shards live in memory only.
    if (n < 0 || static_cast<size_t>(n) >= sizeof dir) return;
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    s_dir = dir;
}

void ds_set_enabled(int on) { s_enabled = on ? 1 : 0; }

int psx_datashard_enter(CPUState* cpu, u32 key) {
    if (!s_enabled || !cpu) return 0;
    ++s_st.enters;
    s_st.last_key = key;
    if (g_ds_recording) {
        // Another key on the same CPU is a nested call whose reads and writes belong to the outer
        // one. The same key again, or another CPU, makes the recording unusable.
        if (key != s_armed_key && cpu == s_armed_cpu) return 0;  // part of the outer recording
        poison(&s_st.poison_stale);
        return 0;
    }
    load_key(key);
    for (const auto& s : s_lists[list_of(key)]) {
        if (s->key != key || !std::equal(s->args, s->args + 4, cpu->gpr + 4)) continue;
        // Counted per shard, so one entry can raise verify_fail several times before it finds a
        // match or starts recording.
        if (!inputs_match(*s)) {
            ++s_st.verify_fail;
            continue;
        }
        replay(cpu, *s);
        return 1;
    }
    if (!alloc_maps()) return 0;
    clear_pages();
    s_armed_cpu = cpu;
    s_armed_key = key;
    s_armed_sp = cpu->gpr[29];
    s_armed_ra = cpu->gpr[31];
    // Saved now because the function is free to change its argument registers before it returns.
    std::copy(cpu->gpr + 4, cpu->gpr + 8, s_armed_args);
    s_start_cycle = psx_get_cycle_count();
    ++s_st.captures_armed;
    set_recording(true);
    return 0;
}

void psx_datashard_ret(CPUState* cpu) {
    if (!g_ds_recording || cpu != s_armed_cpu || cpu->gpr[29] != s_armed_sp || cpu->gpr[31] != s_armed_ra) return;
    set_recording(false);
    if (!s_poisoned) {
        // Pages were listed in the order they were touched; collect needs them ascending to join
        // runs across page edges.
        std::sort(s_page_list.begin(), s_page_list.end());
        auto s = std::make_unique<Shard>();
        collect(s_read_flag, s_first_value, &s->in_ranges, &s->in_bytes);
        collect(s_write_flag, nullptr, &s->out_ranges, &s->out_bytes);
        s->key = s_armed_key;
        std::copy(s_armed_args, s_armed_args + 4, s->args);
        for (u32 k = 0; k < k_result_regs; ++k) s->regs[k] = *result_reg(cpu, k);
        s->cycles = psx_get_cycle_count() - s_start_cycle;
        s->input_crc = crc32_compute(s->in_bytes.data(), s->in_bytes.size());
        ++s_st.captures_ok;
        ++s_st.shards;
        persist(*s);
        auto& list = s_lists[list_of(s->key)];
        list.insert(list.begin(), std::move(s));
    }
    clear_pages();
}

void ds_note_read(u32 address, u32 bytes) {
    if (recording()) note(address, bytes, false);
}
void ds_note_write(u32 address, u32 bytes) {
    if (recording()) note(address, bytes, true);
}
void ds_note_dma_write() {
    if (recording()) poison(&s_st.poison_dma);
}
void ds_note_mmio() {
    if (recording()) poison(&s_st.poison_mmio);
}
void ds_note_thread_switch() {
    if (recording()) poison(&s_st.poison_thread);
}

int ds_stats_json(char* buf, int size) {
    const Stats& s = s_st;
    // Returns the full length even when the text was cut, as snprintf does. A null buffer is
    // passed as size 0, which only measures.
    return std::snprintf(
        buf, buf ? static_cast<size_t>(size > 0 ? size : 0) : 0,
        "\"enabled\":%d,\"enters\":%llu,\"replays\":%llu,\"captures_armed\":%llu,\"captures_ok\":%llu,"
        "\"captures_poisoned\":%llu,\"verify_fail\":%llu,\"shards\":%u,\"bytes_replayed\":%llu,\"cyc_credited\":%llu,"
        "\"recording\":%d,\"last_key\":\"0x%08X\",\"last_poison_key\":\"0x%08X\",\"poison_mmio\":%u,\"poison_dma\":%u,"
        "\"poison_thread\":%u,\"poison_budget\":%u,\"poison_stale\":%u",
        s_enabled, static_cast<unsigned long long>(s.enters), static_cast<unsigned long long>(s.replays),
        static_cast<unsigned long long>(s.captures_armed), static_cast<unsigned long long>(s.captures_ok),
        static_cast<unsigned long long>(s.captures_poisoned), static_cast<unsigned long long>(s.verify_fail), s.shards,
        static_cast<unsigned long long>(s.bytes_replayed), static_cast<unsigned long long>(s.cyc_credited),
        g_ds_recording ? 1 : 0, s.last_key, s.last_poison_key, s.poison_mmio, s.poison_dma, s.poison_thread,
        s.poison_budget, s.poison_stale);
}
