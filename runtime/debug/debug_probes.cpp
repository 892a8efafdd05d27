/*
 * Holds the debug server's trace and probe state and brings it to a known point when the server
 * starts. A start empties the rings, sets the function filter, loads the default trace ranges and
 * then adds the ranges given in the environment; the defaults must come first because the extra
 * ranges are counted on top of them. Arming the pad override, read watch, PC probe and cycle watch
 * is a separate entry point that a start does not call. The state is plain globals without
 * locking, shared with the recorders and commands through the header.
 */
#include "runtime/debug/debug_probes.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "psx_cpu.h"
#include "psx_cycles.h"
#include "runtime/bus/video_timing.h"
#include "runtime/common/env.h"
#include "runtime/cpu/fntrace.h"
#include "runtime/debug/debug_json.h"
#include "runtime/debug/debug_rings.h"
#include "runtime/gte/pgxp.h"

// Allocated with calloc on the first start: the pages of a ring nobody writes are never touched,
// so the table's address space (about 600 MiB) costs little memory.
DebugRing g_debug_rings[k_ring_count] = {
    {"frame_history", 36000, 920, nullptr, 0, 0, 0},    {"wtrace", 262144, 104, nullptr, 0, 0, 0},
    {"wtrace_boot", 262144, 104, nullptr, 0, 0, 0},     {"wtrace_all", 4194304, 32, nullptr, 0, 0, 0},
    {"wtrace_trans", 1048576, 72, nullptr, 0, 0, 0},    {"fn_entry", 262144, 72, nullptr, 0, 0, 0},
    {"fn_exit", 262144, 40, nullptr, 0, 0, 0},          {"call_focus", 1048576, 208, nullptr, 0, 0, 0},
    {"evcb_ring", 4096, 960, nullptr, 0, 0, 0},         {"mmio_trace", 262144, 80, nullptr, 0, 0, 0},
    {"gp1_trace", 524288, 80, nullptr, 0, 0, 0},        {"mmio_rtrace", 262144, 80, nullptr, 0, 0, 0},
};

// Only the first s_wtrace_range_count entries are live. A start fills 22 of the 64 and zeroes the
// rest.
DebugRange s_wtrace_ranges[64];
int s_wtrace_range_count = 0;
DebugRange s_mmio_rtrace_ranges[8];
int s_mmio_rtrace_range_count = 0;
DebugRange s_wtrace_env_range_list[8];
// The boot and trans counts include one range that is not in the environment list, so both equal 1
// + s_wtrace_env_ranges: three ranges from the environment give 4.
int s_wtrace_boot_range_count = 1, s_wtrace_trans_range_count = 1, s_wtrace_env_ranges = 0;
// Why the environment ranges were refused; empty when they were taken or none were given.
char s_wtrace_env_error[96];
u64 s_wtrace_boot_total = 0, s_wtrace_boot_count = 0;

DebugWatchpoint s_watchpoints[8];
u32 s_snapshot_addrs[4];
int s_snapshot_active[4];

u32 s_fn_stack_top = 0, s_fn_unmatched_returns = 0, s_fn_stack_overflows = 0, s_fn_tail_calls = 0;
u64 s_fn_direct_seen = 0, s_fn_direct_no_cpu = 0, s_fn_direct_filtered = 0;
int s_fn_trace_active = 0;
u32 s_fn_trace_filter_lo = 0, s_fn_trace_filter_hi = 0xFFFFFFFFu;
u64 s_evcb_ring_entry_count = 0, s_evcb_ring_exit_count = 0, s_evcb_pending_active = 0, s_evcb_unwound_count = 0;

int s_pad_type_override = -1;
int s_input_override = -1;
int s_input_frames = 0;
int s_axis_override = 0;
// 0x80 is the middle of a byte-wide axis, a stick at rest.
u8 s_axis_st[4] = {0x80, 0x80, 0x80, 0x80};

u32 s_rwatch_lo = 0, s_rwatch_hi = 0;
i64 s_rec_frame = -1;
u32 s_rec_count = 0, s_rec_overflow = 0;

DebugPcProbe s_pc_probe[16];
int s_pc_probe_n = 0, s_pc_probe_armed = 0;
u32 s_pc_probe_sample_n = 0, s_pc_probe_sample_max = 32;

int s_cyc_watch_armed = 0;
u32 s_cyc_watch_anchor = 0, s_cyc_watch_anchor_phys = 0, s_cyc_watch_end = 0, s_cyc_watch_end_phys = 0;
u32 s_cyc_watch_max_hits = 16, s_cyc_watch_hits = 0, s_cyc_watch_in_region = 0;
// All ones lies above any 32-bit address, so neither value can be mistaken for an earlier hit
// before the first one.
u64 s_cyc_watch_region_start = 0, s_cyc_watch_last_phys = ~u64{0}, s_cyc_watch_last_cycle = ~u64{0};
// The 1024 here is also the largest hit count arm_cyc_watch lets through; raise one and the other
// has to follow.
u8 s_cyc_watch_ring[1024 * 16];

namespace {

// Drops the top three address bits, so the cached and uncached mirrors compare equal: 0x80001000
// and 0xA0001000 both become 0x00001000.
constexpr u32 k_phys = 0x1FFFFFFFu;

// Physical addresses, end excluded. debug_probes_start sets the live count to a literal 22, which
// has to change together with this table.
constexpr DebugRange k_default_wtrace_ranges[22] = {
    {0x79EB0, 0x79EC0},   {0x79DF0, 0x79E04},   {0xE044, 0xE054},     {0x66940, 0x66954},   {0x1B6810, 0x1B6830},
    {0x7514, 0x7518},     {0x7528, 0x7530},     {0x755A, 0x755C},     {0x7520, 0x7524},     {0x74A4, 0x74A8},
    {0x75C0, 0x75C8},     {0x74B8, 0x74C0},     {0x72F0, 0x72F4},     {0xB9D0, 0xB9F0},     {0x66BC0, 0x66BD0},
    {0x97420, 0x97430},   {0xB4E2C, 0xB4E40},   {0xB4E50, 0xB4E68},   {0xB4ECC, 0xB4ED4},   {0xE3880, 0xE3888},
    {0x13AF50, 0x13AF60}, {0x7260, 0x7270},
};
constexpr DebugRange k_default_rtrace_ranges[2] = {{0x1F801800, 0x1F801804}, {0x1F801070, 0x1F801078}};

// The PC probe's preset lists, chosen by PSX_QX_INTRO_PROBE.
constexpr u32 k_probe_list1[] = {0x80044580, 0x80044C80, 0x80044CB0, 0x80044CDC, 0x80044D10,
                                 0x80044D18, 0x80044DA4, 0x80044E58, 0x80044EC8};
// The lists overlap: 0x80044580 is in lists 1, 2, 4 and 5. Adding a list skips a PC already in the
// table.
constexpr u32 k_probe_list2[] = {0x80044580, 0x800440A0, 0x80044120, 0x80044154,
                                 0x800441A8, 0x800441C0, 0x80044268, 0x80044DA4};
constexpr u32 k_probe_list3[] = {0x8006A52C, 0x8006A564, 0x8006A57C, 0x8006A590,
                                 0x8006A5B4, 0x8006A610, 0x8006A69C, 0x8006A6B8};
constexpr u32 k_probe_list4[] = {0x8006A608, 0x80023094, 0x80053E10, 0x800440A0, 0x80044580,
                                 0x800441A8, 0x80052F98, 0x800444EC, 0x80044DA4};
constexpr u32 k_probe_list5[] = {0x8006AAF0, 0x8006AB58, 0x8006ACE0, 0x8006A52C,
                                 0x8006A608, 0x8006AE90, 0x8006AD20, 0x80044580};

// Gives null for an empty variable as well as an unset one, so callers have a single test for "not
// asked for".
const char* env_text(const char* name) {
    const char* v = psx_env_str(name);
    return v && *v ? v : nullptr;
}

// A whole-text number with base detection.
bool whole_number(const char* text, long* out) {
    char* end = nullptr;
    // strtol sets errno on overflow but never clears it, so an old ERANGE would otherwise refuse a
    // good number.
    errno = 0;
    const long v = std::strtol(text, &end, 0);
    // Refuses text without digits, text left over after the number, and overflow. "1x" stops at
    // the x and fails, while "0x1" gives 1.
    if (end == text || *end != '\0' || errno == ERANGE) return false;
    *out = v;
    return true;
}

const char* skip_blanks(const char* p) {
    while (*p == ' ' || *p == '\t') ++p;
    return p;
}

void arm_pad_type() {
    const char* text = env_text("PSX_DEBUG_INITIAL_PAD_TYPE");
    if (!text) return;
    long v = -1;
    if (!whole_number(text, &v) || v < 0 || v > 2) {
        std::fprintf(stderr, "halcyne: invalid PSX_DEBUG_INITIAL_PAD_TYPE='%s' (expected 0, 1, or 2)\n", text);
        return;
    }
    s_pad_type_override = static_cast<int>(v);
    // Pad buttons are active low, so all bits set means nothing is pressed. The override holds a
    // neutral pad of the chosen type.
    s_input_override = 0xFFFF;
    s_input_frames = 0;
    s_axis_override = 1;
    for (u8& b : s_axis_st) b = 0x80;
    std::printf("halcyne: debug cold-boot pad type=%ld\n", v);
}

void arm_read_watch() {
    if (const char* text = env_text("PSX_RECORD_FRAME")) {
        s_rec_frame = std::strtoll(text, nullptr, 0);
        s_rec_count = 0;
        s_rec_overflow = 0;
    }
    const char* text = env_text("PSX_READ_WATCH");
    if (!text) return;
    // The comma is overwritten below to split the pair, so this works on a copy and leaves the
    // environment's own text alone.
    char pair[64];
    std::snprintf(pair, sizeof pair, "%s", text);
    char* comma = std::strchr(pair, ',');
    if (!comma) return;
    *comma = '\0';
    const u32 lo = static_cast<u32>(std::strtoul(pair, nullptr, 0));
    const u32 hi = static_cast<u32>(std::strtoul(comma + 1, nullptr, 0));
    // An empty or reversed pair such as 0x2000,0x1000 changes nothing. The active flag goes up
    // last, once both bounds are in place.
    if (lo < hi) {
        s_rwatch_lo = lo;
        s_rwatch_hi = hi;
        g_ram_read_watch_active = 1;
    }
}

void arm_pc_probe() {
    const char* selector = env_text("PSX_QX_INTRO_PROBE");
    const char* list = env_text("PSX_PC_PROBE");
    // A selector that starts with 0 counts as off, the same as unset. Either variable is enough to
    // go on.
    const bool preset = selector && selector[0] != '0';
    if (!preset && !list) return;
    // Adding a preset writes only the pc of a slot, so the hit counters have to be zeroed here.
    // Without either variable the function has already returned and the old table stands.
    std::memset(s_pc_probe, 0, sizeof s_pc_probe);
    s_pc_probe_n = 0;
    s_pc_probe_armed = 0;
    s_pc_probe_sample_n = 0;
    s_pc_probe_sample_max = 48;
    // The preset goes in before the free list, and both share the 16 slots. A selector that is not
    // a number converts to 0, which picks list 1.
    if (preset) debug_pc_probe_add_preset(static_cast<int>(std::strtol(selector, nullptr, 10)));
    if (list) pc_probe_parse_list(list);
    // Armed only when at least one PC made it into the table.
    if (s_pc_probe_n > 0) {
        s_pc_probe_armed = 1;
        std::printf("halcyne: pc_probe armed (%d pcs)\n", s_pc_probe_n);
    }
}

void arm_cyc_watch() {
    const char* text = env_text("PSX_CYC_WATCH");
    if (!text) return;
    char* end = nullptr;
    const u32 anchor = static_cast<u32>(std::strtoul(text, &end, 0));
    u32 last = 0;
    // The conversion stops at the dash, and the end address follows it. With a single address,
    // last stays 0.
    if (end && *end == '-') last = static_cast<u32>(std::strtoul(end + 1, nullptr, 0));
    long n = 16;
    if (const char* count = env_text("PSX_CYC_WATCH_N")) n = std::strtol(count, nullptr, 0);
    // Keeps the count within 1..1024: "0" becomes 1, "5000" becomes 1024, and an unset variable
    // leaves 16.
    n = n < 1 ? 1 : n > 1024 ? 1024 : n;
    debug_cyc_watch_arm(anchor, last, static_cast<int>(n));
    std::printf("halcyne: cyc_watch armed from boot pc=0x%08X end=0x%08X n=%u\n", anchor, last, s_cyc_watch_max_hits);
}

void apply_fn_filter() {
    // The open, inactive filter is set before anything is parsed, so every early return below
    // leaves tracing off, whatever an earlier start had set.
    s_fn_trace_filter_lo = 0;
    s_fn_trace_filter_hi = 0xFFFFFFFFu;
    s_fn_trace_active = 0;
    const char* text = env_text("PSX_FN_FILTER");
    if (!text) return;
    char* end = nullptr;
    const u32 lo = static_cast<u32>(std::strtoul(text, &end, 0));
    if (end == text) return;
    // One of : ; , - stands between the two numbers, with blanks or tabs around it.
    const char* p = skip_blanks(end);
    // Blanks alone do not separate: in "0x100 0x200" the next character is the 0 of the second
    // number, and the filter stays off.
    if (*p != ':' && *p != ';' && *p != ',' && *p != '-') return;
    p = skip_blanks(p + 1);
    const u32 hi = static_cast<u32>(std::strtoul(p, &end, 0));
    if (end == p || lo >= hi) return;
    s_fn_trace_filter_lo = lo;
    s_fn_trace_filter_hi = hi;
    s_fn_trace_active = 1;
}

// "lo-hi,lo-hi,..." in hexadecimal, at most 8 pairs; all or nothing.
void apply_wtrace_boot_ranges() {
    const char* text = env_text("PSX_WTRACE_BOOT_RANGES");
    if (!text) return;
    // Pairs collect here and are copied only after the whole text has parsed, so an error in the
    // last one leaves the real list untouched.
    DebugRange taken[8];
    int n = 0;
    char reason[96] = "";
    const char* p = text;
    while (!reason[0]) {
        // Tested before a pair is read, so eight pairs pass and the comma after the eighth leads
        // to the refusal.
        if (n == 8) {
            std::snprintf(reason, sizeof reason, "more than %d ranges", 8);
            break;
        }
        p = skip_blanks(p);
        char* end = nullptr;
        const u32 lo = static_cast<u32>(std::strtoul(p, &end, 16));
        // strtoul accepts a sign and would wrap "-1" to a huge address, so the first character is
        // checked as well.
        bool ok = end != p && *p != '-' && *p != '+';
        u32 hi = 0;
        if (ok) {
            p = skip_blanks(end);
            ok = *p == '-';
        }
        if (ok) {
            p = skip_blanks(p + 1);
            hi = static_cast<u32>(std::strtoul(p, &end, 16));
            ok = end != p && *p != '-' && *p != '+';
        }
        if (ok) {
            p = skip_blanks(end);
            ok = *p == ',' || *p == '\0';
        }
        if (!ok) {
            std::snprintf(reason, sizeof reason, "range %d: expected hex lo-hi", n + 1);
            break;
        }
        // Compared after masking: 80001000-00001000 looks reversed but is really empty, since both
        // ends are physical 0x1000.
        if ((lo & k_phys) >= (hi & k_phys)) {
            std::snprintf(reason, sizeof reason, "range %d: hi must exceed lo (physical)", n + 1);
            break;
        }
        taken[n++] = {lo & k_phys, hi & k_phys};
        // Only the end of the text finishes the list. After a comma another pair must follow, so
        // "1000-2000," fails at range 2.
        if (*p == '\0') break;
        ++p;
    }
    if (reason[0]) {
        std::snprintf(s_wtrace_env_error, sizeof s_wtrace_env_error, "%s", reason);
        std::printf("halcyne: PSX_WTRACE_BOOT_RANGES refused (%s); no extra write-ring ranges armed\n", reason);
        std::fflush(stdout);
        return;
    }
    for (int i = 0; i < n; ++i) s_wtrace_env_range_list[i] = taken[i];
    // Adds to the counts instead of setting them, which relies on the caller having put both back
    // to 1.
    s_wtrace_boot_range_count += n;
    s_wtrace_trans_range_count += n;
    s_wtrace_env_ranges = n;
}

}  // namespace

void debug_pc_probe_add_preset(int selector) {
    struct List {
        const u32* pcs;
        size_t n;
    };
    static constexpr List k_lists[] = {{k_probe_list1, std::size(k_probe_list1)},
                                       {k_probe_list2, std::size(k_probe_list2)},
                                       {k_probe_list3, std::size(k_probe_list3)},
                                       {k_probe_list4, std::size(k_probe_list4)},
                                       {k_probe_list5, std::size(k_probe_list5)}};
    // Selector 4 gives index 3, list 4. Values outside 2..5 give index 0, so the index cannot
    // leave the table.
    const List& l = k_lists[selector >= 2 && selector <= 5 ? selector - 1 : 0];
    for (size_t i = 0; i < l.n; ++i) {
        const u32 pc = l.pcs[i] & k_phys;
        bool seen = false;
        for (int j = 0; j < s_pc_probe_n && !seen; ++j) seen = s_pc_probe[j].pc == pc;
        // Once 16 probes are in, further addresses are dropped without a message.
        if (!seen && s_pc_probe_n < 16) s_pc_probe[s_pc_probe_n++].pc = pc;
    }
}

// Nothing here disarms: a probe armed by an earlier call stays armed when its variable is no
// longer set.
void debug_probes_arm_from_env() {
    arm_pad_type();
    arm_read_watch();
    arm_pc_probe();
    arm_cyc_watch();
}

void debug_probes_start() {
    for (DebugRing& r : g_debug_rings) {
        // Memory is kept across starts, so pointers to a ring stay valid. A failed allocation
        // leaves null and is tried again at the next start, so users of data have to check it. Old
        // records are not erased; the zero count is what hides them.
        if (!r.data) r.data = std::calloc(r.capacity, r.record_size);
        r.seq = r.head = r.count = 0;
    }
    s_fn_stack_top = s_fn_unmatched_returns = s_fn_stack_overflows = s_fn_tail_calls = 0;
    s_fn_direct_seen = s_fn_direct_no_cpu = s_fn_direct_filtered = 0;
    s_evcb_ring_entry_count = s_evcb_ring_exit_count = s_evcb_pending_active = s_evcb_unwound_count = 0;
    s_wtrace_boot_total = s_wtrace_boot_count = 0;
    fntrace_arm_from_env("PSX_FNTRACE_ARM");
    apply_fn_filter();
    // The frame counter's low word: the machine is little-endian.
    pgxp_set_trace_sources(&g_debug_last_store_pc, reinterpret_cast<const u32*>(&s_frame_count));

    std::memset(s_wtrace_ranges, 0, sizeof s_wtrace_ranges);
    std::memcpy(s_wtrace_ranges, k_default_wtrace_ranges, sizeof k_default_wtrace_ranges);
    s_wtrace_range_count = 22;
    std::memset(s_mmio_rtrace_ranges, 0, sizeof s_mmio_rtrace_ranges);
    std::memcpy(s_mmio_rtrace_ranges, k_default_rtrace_ranges, sizeof k_default_rtrace_ranges);
    s_mmio_rtrace_range_count = 2;
    // Has to come before apply_wtrace_boot_ranges, which adds to both. Without it, two environment
    // ranges would give 3 on the first start and 5 on the second.
    s_wtrace_boot_range_count = s_wtrace_trans_range_count = 1;
    s_wtrace_env_ranges = 0;
    // Cleared so that an earlier refusal is not reported after a start that took its ranges.
    s_wtrace_env_error[0] = '\0';
    apply_wtrace_boot_ranges();

    std::memset(s_watchpoints, 0, sizeof s_watchpoints);
    std::memset(s_snapshot_addrs, 0, sizeof s_snapshot_addrs);
    std::memset(s_snapshot_active, 0, sizeof s_snapshot_active);
}
