// Motion sets: two alternating frames of tracked guest values, paired by address, type and key,
// and blended in between.
#include "runtime/enhance/render_pass_motion.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "psx_mod_plugin.h"

namespace {

constexpr double k_pi = 3.14159265358979323846;
constexpr double k_row_tolerance = 4096.0 * 0.04;                // row length 4096 +- 4 %
constexpr double k_dot_tolerance = 0.04 * 4096.0 * 4096.0;       // |row . row| for distinct rows
constexpr double k_linear_angle = 0.000001;                      // below this slerp is plain linear

struct MotionPair {
    u32 older, newer;
};

struct MotionBuffer {
    PsxMotionEntry* entries = nullptr;
    u32 count = 0, frame = 0;
    i32 valid = 0, sorted = 0;
};

struct Quat {
    double w, x, y, z;
};

i32 round_i32(double v) {
    const double r = std::round(v);
    if (r > 2147483647.0) return 2147483647;
    if (r < -2147483648.0) return static_cast<i32>(-2147483647 - 1);
    return static_cast<i32>(r);
}
i16 round_i16(double v) {
    const double r = std::round(v);
    return static_cast<i16>(std::clamp(r, -32768.0, 32767.0));
}
double lerp(double a, double b, double t) { return a + (b - a) * t; }

bool orthonormal(const i16* m) {
    double row[3][3];
    for (int i = 0; i < 9; ++i) row[i / 3][i % 3] = m[i];
    for (int r = 0; r < 3; ++r) {
        const double len = std::sqrt(row[r][0] * row[r][0] + row[r][1] * row[r][1] + row[r][2] * row[r][2]);
        if (std::fabs(len - 4096.0) > k_row_tolerance) return false;
    }
    for (int a = 0; a < 3; ++a)
        for (int b = a + 1; b < 3; ++b) {
            const double dot = row[a][0] * row[b][0] + row[a][1] * row[b][1] + row[a][2] * row[b][2];
            if (std::fabs(dot) > k_dot_tolerance) return false;
        }
    return true;
}

double determinant(const i16* m) {
    const double a = m[0], b = m[1], c = m[2], d = m[3], e = m[4], f = m[5], g = m[6], h = m[7], i = m[8];
    return a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
}

// Largest-diagonal method over elements scaled to 1.0.
Quat to_quat(const i16* e) {
    double m[3][3];
    for (int i = 0; i < 9; ++i) m[i / 3][i % 3] = e[i] / 4096.0;
    Quat q;
    const double tr = m[0][0] + m[1][1] + m[2][2];
    if (tr > 0.0) {
        const double s = std::sqrt(tr + 1.0) * 2.0;
        q = {0.25 * s, (m[2][1] - m[1][2]) / s, (m[0][2] - m[2][0]) / s, (m[1][0] - m[0][1]) / s};
    } else if (m[0][0] > m[1][1] && m[0][0] > m[2][2]) {
        const double s = std::sqrt(1.0 + m[0][0] - m[1][1] - m[2][2]) * 2.0;
        q = {(m[2][1] - m[1][2]) / s, 0.25 * s, (m[0][1] + m[1][0]) / s, (m[0][2] + m[2][0]) / s};
    } else if (m[1][1] > m[2][2]) {
        const double s = std::sqrt(1.0 + m[1][1] - m[0][0] - m[2][2]) * 2.0;
        q = {(m[0][2] - m[2][0]) / s, (m[0][1] + m[1][0]) / s, 0.25 * s, (m[1][2] + m[2][1]) / s};
    } else {
        const double s = std::sqrt(1.0 + m[2][2] - m[0][0] - m[1][1]) * 2.0;
        q = {(m[1][0] - m[0][1]) / s, (m[0][2] + m[2][0]) / s, (m[1][2] + m[2][1]) / s, 0.25 * s};
    }
    const double n = std::sqrt(q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z);
    if (n > 0.0) q = {q.w / n, q.x / n, q.y / n, q.z / n};
    return q;
}

void from_quat(const Quat& q, i16* out) {
    const double w = q.w, x = q.x, y = q.y, z = q.z;
    const double m[9] = {1 - 2 * (y * y + z * z), 2 * (x * y - z * w),     2 * (x * z + y * w),
                         2 * (x * y + z * w),     1 - 2 * (x * x + z * z), 2 * (y * z - x * w),
                         2 * (x * z - y * w),     2 * (y * z + x * w),     1 - 2 * (x * x + y * y)};
    for (int i = 0; i < 9; ++i) out[i] = round_i16(m[i] * 4096.0);
}

double quat_dot(const Quat& a, const Quat& b) { return a.w * b.w + a.x * b.x + a.y * b.y + a.z * b.z; }

void negate_third_row(i16* m) {
    for (int i = 6; i < 9; ++i) m[i] = static_cast<i16>(std::clamp(-static_cast<i32>(m[i]), -32768, 32767));
}

bool elements_close(const i16* a, const i16* b) {
    for (int i = 0; i < 9; ++i)
        if (std::abs(static_cast<i32>(a[i]) - static_cast<i32>(b[i])) > 4096) return false;
    return true;
}

// 1 when the rotation blended into out; else out keeps newer's rotation.
bool blend_rotation(const i16* older, const i16* newer, double t, double max_angle, i16* out) {
    std::memcpy(out, newer, 9 * sizeof(i16));
    if (!orthonormal(older) || !orthonormal(newer)) {
        if (!elements_close(older, newer)) return false;
        for (int i = 0; i < 9; ++i) out[i] = round_i16(lerp(older[i], newer[i], t));
        return true;
    }
    i16 a[9], b[9];
    std::memcpy(a, older, sizeof a);
    std::memcpy(b, newer, sizeof b);
    const bool ra = determinant(a) < 0.0, rb = determinant(b) < 0.0;
    if (ra != rb) return false;  // a reflection never blends into a rotation
    if (ra) negate_third_row(a), negate_third_row(b);
    const Quat qa = to_quat(a);
    Quat qb = to_quat(b);
    double dot = quat_dot(qa, qb);
    if (dot < 0.0) qb = {-qb.w, -qb.x, -qb.y, -qb.z}, dot = -dot;
    const double angle = std::acos(std::min(1.0, dot));
    const double limit = max_angle > 0.0 ? max_angle : k_pi;
    if (2.0 * angle > limit) return false;
    double wa = 1.0 - t, wb = t;
    if (angle > k_linear_angle) {
        const double s = std::sin(angle);
        wa = std::sin((1.0 - t) * angle) / s;
        wb = std::sin(t * angle) / s;
    }
    const Quat q = {wa * qa.w + wb * qb.w, wa * qa.x + wb * qb.x, wa * qa.y + wb * qb.y, wa * qa.z + wb * qb.z};
    from_quat(q, out);
    if (ra) negate_third_row(out);
    return true;
}

// The plausibility test of pairing for rotations.
bool rotation_plausible(const i16* older, const i16* newer, double max_angle) {
    if (!orthonormal(older) || !orthonormal(newer)) return elements_close(older, newer);
    i16 a[9], b[9];
    std::memcpy(a, older, sizeof a);
    std::memcpy(b, newer, sizeof b);
    const bool ra = determinant(a) < 0.0, rb = determinant(b) < 0.0;
    if (ra != rb) return max_angle > 0.0;
    if (ra) negate_third_row(a), negate_third_row(b);
    const double dot = std::fabs(quat_dot(to_quat(a), to_quat(b)));
    const double angle = 2.0 * std::acos(std::min(1.0, dot));
    return angle <= (max_angle > 0.0 ? max_angle : k_pi);
}

i32 wrap_angle(i32 d) {
    d &= 0xFFF;
    return d >= 2048 ? d - 4096 : d;
}

bool plausible(const PsxMotionEntry& o, const PsxMotionEntry& n, u32 distance, const PsxMotionLimits& lim) {
    const PsxMotionMatrix &a = o.value, &b = n.value;
    const double reach = lim.max_translation > 0.0 ? distance * lim.max_translation : -1.0;
    switch (n.type) {
        case k_motion_matrix:
        case k_motion_matrix_translate:
        case k_motion_vector:
        case k_motion_halves: {
            double sq = 0.0;
            for (int i = 0; i < 3; ++i) {
                const double d = static_cast<double>(b.translation[i]) - a.translation[i];
                sq += d * d;
            }
            if (reach >= 0.0 && std::sqrt(sq) > reach) return false;
            if (n.type == k_motion_matrix) return rotation_plausible(a.rotation, b.rotation, lim.max_angle);
            return true;
        }
        case k_motion_angles: {
            const double steps = lim.max_angle > 0.0 ? lim.max_angle * 4096.0 / (2.0 * k_pi) : 2048.0;
            for (int i = 0; i < 3; ++i)
                if (std::abs(wrap_angle(b.translation[i] - a.translation[i])) > steps) return false;
            return true;
        }
        case k_motion_word:
            return reach < 0.0 ||
                   std::fabs(static_cast<double>(b.translation[0]) - a.translation[0]) <= reach;
        case k_motion_rotation:
            return rotation_plausible(a.rotation, b.rotation, lim.max_angle);
        default:
            return false;
    }
}

// Blends two entries of one type at t; 1 when a rotation blended (or the type has none).
void blend_value(u32 type, const PsxMotionMatrix& o, const PsxMotionMatrix& n, double t, PsxMotionMatrix* out) {
    *out = n;
    switch (type) {
        case k_motion_matrix:
            psx_motion_blend_matrix(&o, &n, t, 2.0 * k_pi, out);
            break;
        case k_motion_matrix_translate:
        case k_motion_vector:
        case k_motion_word:
            for (int i = 0; i < 3; ++i) out->translation[i] = round_i32(lerp(o.translation[i], n.translation[i], t));
            break;
        case k_motion_halves:
            for (int i = 0; i < 3; ++i)
                out->translation[i] = round_i16(lerp(o.translation[i], n.translation[i], t));
            break;
        case k_motion_angles:
            for (int i = 0; i < 3; ++i) {
                const i32 d = wrap_angle(n.translation[i] - o.translation[i]);
                out->translation[i] = (o.translation[i] + round_i32(d * t)) & 0xFFF;
            }
            break;
        case k_motion_rotation:
            blend_rotation(o.rotation, n.rotation, t, 2.0 * k_pi, out->rotation);
            break;
        default:
            break;
    }
}

void read_value(u32 type, u32 address, PsxMotionMatrix* v) {
    std::memset(v, 0, sizeof *v);
    switch (type) {
        case k_motion_matrix:
        case k_motion_matrix_translate:
            psx_motion_read_matrix(address, v);
            break;
        case k_motion_vector:
            for (u32 i = 0; i < 3; ++i) v->translation[i] = static_cast<i32>(psx_mod_read_word(address + 4 * i));
            break;
        case k_motion_halves:
        case k_motion_angles:
            for (u32 i = 0; i < 3; ++i)
                v->translation[i] = static_cast<i16>(psx_mod_read_half(address + 2 * i));
            if (type == k_motion_angles)
                for (i32& a : v->translation) a &= 0xFFF;
            break;
        case k_motion_word:
            v->translation[0] = static_cast<i32>(psx_mod_read_word(address));
            break;
        case k_motion_rotation:
            for (u32 i = 0; i < 9; ++i) v->rotation[i] = static_cast<i16>(psx_mod_read_half(address + 2 * i));
            break;
        default:
            break;
    }
}

void write_value(u32 type, u32 address, const PsxMotionMatrix& v) {
    switch (type) {
        case k_motion_matrix:
        case k_motion_matrix_translate:
            psx_motion_write_matrix(address, &v, type == k_motion_matrix);
            break;
        case k_motion_vector:
            for (u32 i = 0; i < 3; ++i) psx_mod_write_word(address + 4 * i, static_cast<u32>(v.translation[i]));
            break;
        case k_motion_halves:
            for (u32 i = 0; i < 3; ++i) psx_mod_write_half(address + 2 * i, static_cast<u32>(v.translation[i]) & 0xFFFFu);
            break;
        case k_motion_angles:
            for (u32 i = 0; i < 3; ++i) psx_mod_write_half(address + 2 * i, static_cast<u32>(v.translation[i]) & 0xFFFu);
            break;
        case k_motion_word:
            psx_mod_write_word(address, static_cast<u32>(v.translation[0]));
            break;
        case k_motion_rotation:
            for (u32 i = 0; i < 9; ++i) psx_mod_write_half(address + 2 * i, static_cast<u16>(v.rotation[i]));
            break;
        default:
            break;
    }
}

bool entry_less(const PsxMotionEntry& a, const PsxMotionEntry& b) {
    if (a.address != b.address) return a.address < b.address;
    if (a.type != b.type) return a.type < b.type;
    return a.sequence < b.sequence;
}

}  // namespace

struct PsxMotionSet {
    u32 capacity = 0;
    MotionBuffer buffers[2];
    u32 current = 0;
    u32 previous_frame = 0;
    u32 distance = 0;
    MotionPair* pairs = nullptr;
    u32 pair_count = 0;
};

namespace {

// Orders a frame by address, type and sequence; of one address and type the last tracked stays.
void sort_buffer(MotionBuffer& b) {
    if (b.sorted) return;
    std::sort(b.entries, b.entries + b.count, entry_less);
    u32 kept = 0;
    for (u32 i = 0; i < b.count; ++i) {
        if (kept && b.entries[kept - 1].address == b.entries[i].address && b.entries[kept - 1].type == b.entries[i].type)
            b.entries[kept - 1] = b.entries[i];
        else
            b.entries[kept++] = b.entries[i];
    }
    b.count = kept;
    b.sorted = 1;
}

// Index of the current frame's entry of that address and type, or -1.
i64 find_newer(const MotionBuffer& b, u32 type, u32 address) {
    if (b.sorted) {
        u32 lo = 0, hi = b.count;
        while (lo < hi) {
            const u32 mid = lo + (hi - lo) / 2;
            const PsxMotionEntry& e = b.entries[mid];
            if (e.address < address || (e.address == address && e.type < type))
                lo = mid + 1;
            else
                hi = mid;
        }
        if (lo < b.count && b.entries[lo].address == address && b.entries[lo].type == type) return lo;
        return -1;
    }
    for (u32 i = b.count; i-- > 0;)
        if (b.entries[i].address == address && b.entries[i].type == type) return i;
    return -1;
}

}  // namespace

PsxMotionSet* psx_motion_set_create(u32 capacity) {
    if (capacity == 0) return nullptr;
    PsxMotionSet* set = new (std::nothrow) PsxMotionSet;
    if (!set) return nullptr;
    set->capacity = capacity;
    set->buffers[0].entries = new (std::nothrow) PsxMotionEntry[capacity];
    set->buffers[1].entries = new (std::nothrow) PsxMotionEntry[capacity];
    set->pairs = new (std::nothrow) MotionPair[capacity];
    if (!set->buffers[0].entries || !set->buffers[1].entries || !set->pairs) {
        psx_motion_set_destroy(set);
        return nullptr;
    }
    return set;
}

void psx_motion_set_destroy(PsxMotionSet* set) {
    if (!set) return;
    delete[] set->buffers[0].entries;
    delete[] set->buffers[1].entries;
    delete[] set->pairs;
    delete set;
}

void psx_motion_invalidate(PsxMotionSet* set) {
    if (!set) return;
    for (MotionBuffer& b : set->buffers) b.count = 0, b.frame = 0, b.valid = 0, b.sorted = 0;
    set->previous_frame = 0;
    set->distance = 0;
    set->pair_count = 0;
}

void psx_motion_begin(PsxMotionSet* set, u32 frame) {
    if (!set) return;
    set->previous_frame = set->buffers[set->current].frame;
    set->current ^= 1u;
    MotionBuffer& b = set->buffers[set->current];
    b.count = 0, b.frame = frame, b.valid = 1, b.sorted = 0;
    set->pair_count = 0;
    set->distance = 0;
}

u32 psx_motion_identity(u32 a, u32 b, u32 c) {
    u32 h = 0x811C9DC5u;
    for (u32 v : {a, b, c})
        for (int i = 0; i < 4; ++i) h = (h ^ ((v >> (8 * i)) & 0xFFu)) * 16777619u;
    return h;
}

int psx_motion_track(PsxMotionSet* set, u32 type, u32 key, u32 address) {
    if (!set || type < 1 || type > 7) return 0;
    MotionBuffer& b = set->buffers[set->current];
    if (!b.valid || b.count >= set->capacity) return 0;
    PsxMotionEntry& e = b.entries[b.count];
    std::memset(&e, 0, sizeof e);
    e.address = address;
    e.key = key;
    e.sequence = b.count;
    e.type = static_cast<u8>(type);
    read_value(type, address, &e.value);
    ++b.count;
    b.sorted = 0;
    return 1;
}

void psx_motion_read_matrix(u32 address, PsxMotionMatrix* out) {
    if (!out) return;
    std::memset(out, 0, sizeof *out);
    for (u32 i = 0; i < 9; ++i) out->rotation[i] = static_cast<i16>(psx_mod_read_half(address + 2 * i));
    for (u32 i = 0; i < 3; ++i) out->translation[i] = static_cast<i32>(psx_mod_read_word(address + 20 + 4 * i));
}

void psx_motion_write_matrix(u32 address, const PsxMotionMatrix* m, int with_rotation) {
    if (!m) return;
    for (u32 i = 0; i < 3; ++i) psx_mod_write_word(address + 20 + 4 * i, static_cast<u32>(m->translation[i]));
    if (with_rotation)
        for (u32 i = 0; i < 9; ++i) psx_mod_write_half(address + 2 * i, static_cast<u16>(m->rotation[i]));
}

u32 psx_motion_prepare(PsxMotionSet* set, const PsxMotionLimits* limits) {
    if (!set) return 0;
    set->pair_count = 0;
    MotionBuffer& newer = set->buffers[set->current];
    MotionBuffer& older = set->buffers[set->current ^ 1u];
    if (!newer.valid || !older.valid) return 0;
    sort_buffer(newer);
    sort_buffer(older);
    set->distance = newer.frame - older.frame;
    if (set->distance < 1 || set->distance > 8) return 0;
    const PsxMotionLimits lim = limits ? *limits : PsxMotionLimits{0.0, 0.0};
    u32 i = 0, j = 0;
    while (i < older.count && j < newer.count) {
        const PsxMotionEntry &o = older.entries[i], &n = newer.entries[j];
        if (o.address != n.address || o.type != n.type) {
            if (entry_less(o, n)) ++i;
            else ++j;
            continue;
        }
        if (o.key == n.key && plausible(o, n, set->distance, lim)) set->pairs[set->pair_count++] = {i, j};
        ++i, ++j;
    }
    return set->pair_count;
}

void psx_motion_apply(PsxMotionSet* set, double t) {
    if (!set) return;
    const MotionBuffer& newer = set->buffers[set->current];
    const MotionBuffer& older = set->buffers[set->current ^ 1u];
    for (u32 p = 0; p < set->pair_count; ++p) {
        const PsxMotionEntry &o = older.entries[set->pairs[p].older], &n = newer.entries[set->pairs[p].newer];
        PsxMotionMatrix v;
        blend_value(n.type, o.value, n.value, t, &v);
        write_value(n.type, n.address, v);
    }
}

int psx_motion_blend_at(PsxMotionSet* set, u32 type, u32 address, double t, PsxMotionMatrix* out) {
    if (!set || !out) return 0;
    const MotionBuffer& newer = set->buffers[set->current];
    if (!newer.valid) return 0;
    const i64 at = find_newer(newer, type, address);
    if (at < 0) return 0;
    const PsxMotionEntry& n = newer.entries[at];
    *out = n.value;
    // Pairs were made walking the newer frame in order.
    MotionPair* const end = set->pairs + set->pair_count;
    const MotionPair* p = std::lower_bound(set->pairs, end, static_cast<u32>(at),
                                           [](const MotionPair& a, u32 v) { return a.newer < v; });
    if (p != end && p->newer == static_cast<u32>(at))
        blend_value(n.type, set->buffers[set->current ^ 1u].entries[p->older].value, n.value, t, out);
    return 1;
}

int psx_motion_blend_matrix(const PsxMotionMatrix* older, const PsxMotionMatrix* newer, double t, double max_angle,
                            PsxMotionMatrix* out) {
    if (!older || !newer || !out) return 0;
    PsxMotionMatrix r = *newer;
    if (!blend_rotation(older->rotation, newer->rotation, t, max_angle, r.rotation)) {
        *out = *newer;
        return 0;
    }
    for (int i = 0; i < 3; ++i) r.translation[i] = round_i32(lerp(older->translation[i], newer->translation[i], t));
    *out = r;
    return 1;
}
