// Projection histories: capture, pairing with the previous frame, and replay inside passes.
#include "runtime/enhance/render_pass_projection.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "psx_cpu.h"
#include "runtime/bus/cycles.h"
#include "runtime/enhance/render_passes.h"

namespace {

// Bounds the memory a caller can ask for: the two record arrays alone take 2 * 262,144 * 112
// bytes, or 56 MiB.
constexpr u32 k_max_capacity = 262144;
constexpr double k_replay_angle = 1.2;  // radians; larger turns between frames are not blended

// Sorting these small slots in place of the 112-byte records keeps the records in capture order.
struct IndexSlot {
    u64 key;
    u32 record;
};

}  // namespace

// Two frames of transforms with one index shared between them. The index covers the previous frame
// while a capture is being paired, and the current one from the end of the capture until the next
// begins, which is what a replay searches.
struct PsxProjectionHistory {
    u32 capacity = 0;
    PsxProjectionRecord* current = nullptr;
    PsxProjectionRecord* previous = nullptr;
    // Marks the records a replay has already handed out. previous_used does the same for pairing,
    // so one record serves one transform.
    u8* current_used = nullptr;
    u8* previous_used = nullptr;
    u32 current_count = 0, previous_count = 0;
    IndexSlot* index = nullptr;  // sorted by key, then record
    u32 index_count = 0;
    PsxProjectionStats stats{};
    // previous_pairable is set at the end of a capture for the frame just taken, and read at the
    // end of the next one, when that frame has become the previous.
    bool capturing = false, replaying = false, previous_pairable = false, overflowed = false;
    double t = 0.0;
    PsxProjectionHistory* next = nullptr;
};

namespace {

PsxProjectionHistory* s_histories = nullptr;  // every history, so a session reset reaches them
// The one history the hook serves: the last to begin a capture or a replay.
PsxProjectionHistory* s_active = nullptr;

// Works out the hook from the active history's flags, so it has to run after a change to them or
// to s_active. It removes the hook only if it is this file's own function, which leaves another
// one installed there in place.
void update_hook() {
    const bool wanted = s_active && (s_active->capturing || s_active->replaying);
    if (wanted)
        g_psx_projection_command = psx_projection_command;
    else if (g_psx_projection_command == psx_projection_command)
        g_psx_projection_command = nullptr;
}

// The records themselves stay in memory, out of reach behind zero counts. The hook is left to the
// caller, which must run update_hook afterwards.
void clear(PsxProjectionHistory* h) {
    if (s_active == h) s_active = nullptr;
    h->current_count = h->previous_count = h->index_count = 0;
    std::memset(h->current_used, 0, h->capacity);
    std::memset(h->previous_used, 0, h->capacity);
    h->stats = PsxProjectionStats{};
    h->capturing = h->replaying = h->previous_pairable = h->overflowed = false;
    h->t = 0.0;
}

// The multiplication wraps at 64 bits. The result depends on the order of the values, so swapped
// vertices give another key.
u64 mix(u64 state, u64 value) { return (state ^ value) * 0x100000001B3ull; }

// The matrix is left out on purpose: the camera differs between frames, and the key has to find
// the same transform in both. Equal keys are a hint that same_input must confirm.
u64 record_key(const PsxProjectionRecord& r) {
    u64 s = 0x14650FB0739D0383ull;
    s = mix(s, r.call_site);
    s = mix(s, r.command);
    const int vertices = r.command == 0x30 ? 3 : 1;
    for (int i = 0; i < vertices; ++i) {
        s = mix(s, r.vertex[i].xy);
        s = mix(s, static_cast<u16>(r.vertex[i].z));
    }
    return s;
}

// Control registers 0 to 3 hold two rotation elements each, the low half first. Register 4 holds
// the ninth, and 5 to 7 the translation.
void read_matrix(const CPUState* cpu, PsxMotionMatrix* m) {
    std::memset(m, 0, sizeof *m);
    const u32* c = cpu->cop2_ctrl;
    for (int i = 0; i < 4; ++i) {
        m->rotation[2 * i] = static_cast<i16>(c[i] & 0xFFFFu);
        m->rotation[2 * i + 1] = static_cast<i16>(c[i] >> 16);
    }
    m->rotation[8] = static_cast<i16>(c[4] & 0xFFFFu);
    for (int i = 0; i < 3; ++i) m->translation[i] = static_cast<i32>(c[5 + i]);
}

void write_matrix(CPUState* cpu, const PsxMotionMatrix& m) {
    u32* c = cpu->cop2_ctrl;
    // The low element goes through u16 first; sign-extended, an element of -1 would fill the upper
    // half with ones and spoil its neighbour.
    for (int i = 0; i < 4; ++i)
        c[i] = static_cast<u16>(m.rotation[2 * i]) | (static_cast<u32>(static_cast<u16>(m.rotation[2 * i + 1])) << 16);
    c[4] = static_cast<u32>(static_cast<i32>(m.rotation[8]));  // the register reads sign-extended
    for (int i = 0; i < 3; ++i) c[5 + i] = static_cast<u32>(m.translation[i]);
}

void read_record(const CPUState* cpu, u32 op, PsxProjectionRecord* r) {
    // Leaves V1 and V2 zero for the single-vertex command, which same_input relies on when it
    // compares three vertices for both commands.
    std::memset(r, 0, sizeof *r);
    r->command = op;
    // Drops the segment bits, so a routine called through different mirrors of one address keeps
    // its key: 0x80100F00 becomes 0x00100F00.
    r->call_site = cpu->gpr[31] & 0x1FFFFFFFu;
    const int vertices = op == 0x30 ? 3 : 1;
    for (int i = 0; i < vertices; ++i) {
        r->vertex[i].xy = cpu->cop2_data[2 * i];
        r->vertex[i].z = static_cast<i16>(cpu->cop2_data[2 * i + 1] & 0xFFFFu);
    }
    read_matrix(cpu, &r->matrix);
    // Must come last, as the key is made from the fields filled in above.
    r->key = record_key(*r);
}

// Compares the members one by one, so bytes between them have no say.
bool same_matrix(const PsxMotionMatrix& a, const PsxMotionMatrix& b) {
    return std::memcmp(a.rotation, b.rotation, sizeof a.rotation) == 0 &&
           std::memcmp(a.translation, b.translation, sizeof a.translation) == 0;
}

bool same_input(const PsxProjectionRecord& a, const PsxProjectionRecord& b) {
    if (a.call_site != b.call_site || a.command != b.command) return false;
    for (int i = 0; i < 3; ++i)
        if (a.vertex[i].xy != b.vertex[i].xy || a.vertex[i].z != b.vertex[i].z) return false;
    return true;
}

void build_index(PsxProjectionHistory* h, const PsxProjectionRecord* records, u32 count) {
    for (u32 i = 0; i < count; ++i) h->index[i] = {records[i].key, i};
    // Records with equal keys stay in capture order, so repeated identical transforms are met in
    // the order they were drawn.
    std::sort(h->index, h->index + count, [](const IndexSlot& a, const IndexSlot& b) {
        return a.key != b.key ? a.key < b.key : a.record < b.record;
    });
    h->index_count = count;
}

// Gives the first slot whose key is not below the one sought, which may be the end or a slot of
// another key. Callers check for both.
const IndexSlot* first_of(const PsxProjectionHistory* h, u64 key) {
    return std::lower_bound(h->index, h->index + h->index_count, key,
                            [](const IndexSlot& s, u64 k) { return s.key < k; });
}

// A squared distance between two cameras, smaller meaning closer. Rotation differences are divided
// by 16, so 4,096 weighs as much as 256 units of translation. Working in double keeps the
// difference of two distant translations from overflowing.
double score(const PsxMotionMatrix& a, const PsxMotionMatrix& b) {
    double s = 0.0;
    for (int i = 0; i < 3; ++i) {
        const double d = static_cast<double>(a.translation[i]) - b.translation[i];
        s += d * d;
    }
    for (int i = 0; i < 9; ++i) {
        const double d = (static_cast<double>(a.rotation[i]) - b.rotation[i]) / 16.0;
        s += d * d;
    }
    return s;
}

// Gives each current record the closest unused previous record with the same input, in capture
// order. Each record ends up counted as matched, rejected or unmatched, so the three add up to the
// captured count.
void pair(PsxProjectionHistory* h, u32 distance, double max_shift) {
    PsxProjectionStats& st = h->stats;
    st.captured = h->current_count;
    for (u32 i = 0; i < h->current_count; ++i) h->current[i].blendable = 0;
    if (!h->previous_pairable || distance < 1 || distance > 8 || h->overflowed) {
        st.unmatched = h->current_count;
        return;
    }
    build_index(h, h->previous, h->previous_count);
    std::memset(h->previous_used, 0, h->capacity);
    // The allowed shift grows with the distance: frames two apart with a shift of 1,000 may differ
    // by 2,000 on each axis.
    const double reach = static_cast<double>(distance) * max_shift;
    for (u32 i = 0; i < h->current_count; ++i) {
        PsxProjectionRecord& r = h->current[i];
        i64 best = -1;
        double best_score = 0.0;
        for (const IndexSlot* s = first_of(h, r.key); s != h->index + h->index_count && s->key == r.key; ++s) {
            const PsxProjectionRecord& p = h->previous[s->record];
            if (h->previous_used[s->record] || !same_input(p, r)) continue;
            const double sc = score(p.matrix, r.matrix);
            // The strict comparison keeps the earlier record when two scores are equal.
            if (best < 0 || sc < best_score) best = s->record, best_score = sc;
        }
        if (best < 0) {
            ++st.unmatched;
            continue;
        }
        // The record is used up even if the checks below reject the pair; no second-best candidate
        // is tried.
        h->previous_used[best] = 1;
        r.previous = h->previous[best].matrix;
        bool ok = true;
        for (int k = 0; k < 3; ++k)
            if (std::fabs(static_cast<double>(r.matrix.translation[k]) - r.previous.translation[k]) > reach) ok = false;
        PsxMotionMatrix probe;
        // A trial blend at the halfway point whose result is thrown away. Its success sets
        // blendable, on which replay relies when it blends without looking at the return value.
        if (ok && psx_motion_blend_matrix(&r.previous, &r.matrix, 0.5, k_replay_angle, &probe)) {
            r.blendable = 1;
            ++st.matched;
            // A pair with equal matrices counts as matched but not as moved, and a replay leaves
            // such a transform alone.
            if (!same_matrix(r.previous, r.matrix)) ++st.moved;
        } else {
            ++st.rejected;
        }
    }
}

// Looks the running transform up in the captured frame and, when it may be blended, loads the
// camera for phase t. It returns 0 where the guest's own matrix has to stand.
int replay(PsxProjectionHistory* h, CPUState* cpu, u32 op) {
    PsxProjectionRecord r;
    read_record(cpu, op, &r);
    for (const IndexSlot* s = first_of(h, r.key); s != h->index + h->index_count && s->key == r.key; ++s) {
        PsxProjectionRecord& c = h->current[s->record];
        // The matrix must equal the captured one too. A pass repeats the captured drawing, so
        // another camera means this is not the recorded transform.
        if (h->current_used[s->record] || !same_input(c, r) || !same_matrix(c.matrix, r.matrix)) continue;
        // Set before the test for blending, so an identical later transform moves on to the next
        // record even when this one stays as it is.
        h->current_used[s->record] = 1;
        if (!c.blendable || same_matrix(c.previous, c.matrix)) return 0;
        PsxMotionMatrix m;
        psx_motion_blend_matrix(&c.previous, &c.matrix, h->t, k_replay_angle, &m);
        write_matrix(cpu, m);  // the GTE puts its own matrix back after this command
        ++h->stats.replayed;
        return 1;
    }
    return 0;
}

}  // namespace

PsxProjectionHistory* psx_projection_create(u32 capacity) {
    if (capacity < 1 || capacity > k_max_capacity) return nullptr;
    PsxProjectionHistory* h = new (std::nothrow) PsxProjectionHistory;
    if (!h) return nullptr;
    h->capacity = capacity;
    h->current = new (std::nothrow) PsxProjectionRecord[capacity];
    h->previous = new (std::nothrow) PsxProjectionRecord[capacity];
    // The parentheses zero the flags.
    h->current_used = new (std::nothrow) u8[capacity]();
    h->previous_used = new (std::nothrow) u8[capacity]();
    h->index = new (std::nothrow) IndexSlot[capacity];
    // One check covers the five allocations, since delete[] on a null pointer does nothing. The
    // history joins the list only after it, so a half-built one is never listed.
    if (!h->current || !h->previous || !h->current_used || !h->previous_used || !h->index) {
        delete[] h->current;
        delete[] h->previous;
        delete[] h->current_used;
        delete[] h->previous_used;
        delete[] h->index;
        delete h;
        return nullptr;
    }
    h->next = s_histories;
    s_histories = h;
    return h;
}

void psx_projection_destroy(PsxProjectionHistory* h) {
    if (!h) return;
    // The hook has to go before the memory does, or the next transform would reach a freed
    // history.
    if (s_active == h) {
        s_active = nullptr;
        update_hook();
    }
    // Walking the links instead of the nodes lets the first history be unlinked like the others.
    for (PsxProjectionHistory** p = &s_histories; *p; p = &(*p)->next)
        if (*p == h) {
            *p = h->next;
            break;
        }
    delete[] h->current;
    delete[] h->previous;
    delete[] h->current_used;
    delete[] h->previous_used;
    delete[] h->index;
    delete h;
}

void psx_projection_invalidate(PsxProjectionHistory* h) {
    if (!h) return;
    clear(h);
    update_hook();
}

void psx_projection_reset_session() {
    for (PsxProjectionHistory* h = s_histories; h; h = h->next) clear(h);
    s_active = nullptr;
    update_hook();
}

int psx_projection_capture_begin(PsxProjectionHistory* h) {
    if (!h || g_psx_render_pass_active) return 0;
    // The last capture becomes the previous frame without copying, and its old buffer is filled
    // anew.
    std::swap(h->current, h->previous);
    std::swap(h->current_used, h->previous_used);
    h->previous_count = h->current_count;
    h->current_count = 0;
    // The index still describes the buffer that has just become the previous one, so it is
    // emptied.
    h->index_count = 0;
    h->overflowed = false;
    h->stats = PsxProjectionStats{};
    h->capturing = true;
    h->replaying = false;
    s_active = h;
    update_hook();
    return 1;
}

int psx_projection_capture_end(PsxProjectionHistory* h, u32 frame_distance, double max_shift) {
    if (!h || !h->capturing) return 0;
    h->capturing = false;
    if (s_active == h) update_hook();
    // The order matters: pair reads previous_pairable for the older frame before the next line
    // sets it for this one, and it fills the index with the previous frame before build_index
    // turns it to the current one for replays.
    pair(h, frame_distance, max_shift);
    h->previous_pairable = h->current_count > 0 && !h->overflowed;
    build_index(h, h->current, h->current_count);
    return 1;
}

int psx_projection_replay_begin(PsxProjectionHistory* h, u32 t_q16) {
    if (!h || !g_psx_render_pass_active) return 0;
    // Forgets what an earlier replay used up, so one capture can be replayed at several phases.
    std::memset(h->current_used, 0, h->capacity);
    // A phase of 0x8000 gives 0.5, and 0x18000 is held to 65,536, which gives 1.0, the newer
    // frame.
    h->t = static_cast<double>(std::min<u32>(t_q16, 65536u)) / 65536.0;
    h->stats.replayed = 0;
    h->replaying = true;
    s_active = h;
    update_hook();
    return 1;
}

void psx_projection_replay_end(PsxProjectionHistory* h) {
    if (!h) return;
    h->replaying = false;
    if (s_active == h) update_hook();
}

void psx_projection_stats(const PsxProjectionHistory* h, PsxProjectionStats* out) {
    if (!out) return;
    *out = h ? h->stats : PsxProjectionStats{};
}

int psx_projection_command(CPUState* cpu, u32 command, bool) {
    PsxProjectionHistory* h = s_active;
    // The low six bits select the GTE operation; the rest of the word does not matter here.
    const u32 op = command & 0x3Fu;
    if (!h || !cpu || (op != 0x01 && op != 0x30)) return 0;
    if (h->replaying) {
        if (g_psx_render_pass_active) return replay(h, cpu, op);
        // Replays belong to passes: outside one the guest's own matrices stand.
        h->replaying = false;
        update_hook();
    }
    if (h->capturing && !g_psx_render_pass_active) {
        // A transform beyond the capacity is dropped but counted. The flag keeps the whole frame
        // from being paired, both now and as the next one's previous frame.
        if (h->current_count >= h->capacity) {
            h->overflowed = true;
            ++h->stats.overflowed;
        } else {
            read_record(cpu, op, &h->current[h->current_count++]);
        }
    }
    return 0;
}
