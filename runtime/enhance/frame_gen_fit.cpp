// The camera fit and the placement of generated frames' vertices.
#include "runtime/enhance/frame_gen_fit.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

// Finds how the camera moved between two flips' primitive lists and places vertices at moments in
// between. fg_cam_fit splits the placed list into views by draw area, pairs source points by id,
// fits one rigid motion per view and gives each vertex a verdict. fg_cam_place turns fit and
// verdicts into screen displacements, so it needs the same list the fit placed, and fg_view_affine
// expresses the same motion as a matrix. Primitives without source points are matched and
// interpolated by fg_hud_lerp. fg_cam_fit_flip chooses which list to move and checks the result.
// Fit and placement reuse static work buffers, so neither may run on two threads at once.
FgFit s_fg_fit{};

namespace {

struct FgVec {
    double x, y, z;
};
FgVec fv_sub(FgVec a, FgVec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
FgVec fv_add(FgVec a, FgVec b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
FgVec fv_scale(FgVec a, double s) { return {a.x * s, a.y * s, a.z * s}; }
double fv_len(FgVec a) { return std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z); }
FgVec fv_mul(const double m[9], FgVec a) {
    return {m[0] * a.x + m[1] * a.y + m[2] * a.z, m[3] * a.x + m[4] * a.y + m[5] * a.z,
            m[6] * a.x + m[7] * a.y + m[8] * a.z};
}
// Multiplies by the transpose, which for a rotation is its inverse.
FgVec fv_mul_t(const double m[9], FgVec a) {
    return {m[0] * a.x + m[3] * a.y + m[6] * a.z, m[1] * a.x + m[4] * a.y + m[7] * a.z,
            m[2] * a.x + m[5] * a.y + m[8] * a.z};
}
FgVec fv_point(const FgSourcePoint& p) { return {p.x, p.y, p.z}; }

// The rotation of a unit quaternion (w, x, y, z), row-major.
void q_to_m(const double q[4], double m[9]) {
    const double w = q[0], x = q[1], y = q[2], z = q[3];
    m[0] = 1 - 2 * (y * y + z * z), m[1] = 2 * (x * y - w * z), m[2] = 2 * (x * z + w * y);
    m[3] = 2 * (x * y + w * z), m[4] = 1 - 2 * (x * x + z * z), m[5] = 2 * (y * z - w * x);
    m[6] = 2 * (x * z - w * y), m[7] = 2 * (y * z + w * x), m[8] = 1 - 2 * (x * x + y * y);
}

// The quaternion turned by t times its angle about the same axis.
void q_partial(const double q[4], double t, double out[4]) {
    // q and -q are the same rotation; the absolute value picks the turn of at most 180 degrees,
    // and the limit keeps rounding above 1 from making acos return NaN.
    const double w = std::min(std::fabs(q[0]), 1.0);
    const double angle = 2 * std::acos(w);
    const double norm = std::sqrt(std::max(1 - q[0] * q[0], 0.0));
    // With no turn there is no axis to divide by, so the result is the identity.
    if (norm <= 1e-9) {
        out[0] = 1, out[1] = out[2] = out[3] = 0;
        return;
    }
    // Flips the axis to match the absolute value taken above. A 90 degree turn (w = 0.707) with t
    // = 0.5 yields 45 degrees (w = 0.924).
    const double sign = q[0] < 0 ? -1.0 : 1.0;
    const double half = 0.5 * angle * t;
    const double s = std::sin(half) * sign / norm;
    out[0] = std::cos(half), out[1] = q[1] * s, out[2] = q[2] * s, out[3] = q[3] * s;
}

// Id comes first, so one sorted list serves both searches: by id alone in fit_view and by the
// whole point in fg_cam_fit.
bool src_cmp(const FgSourcePoint& a, const FgSourcePoint& b) {
    if (a.id != b.id) return a.id < b.id;
    if (a.x != b.x) return a.x < b.x;
    if (a.y != b.y) return a.y < b.y;
    return a.z < b.z;
}
// Ignores h, as src_cmp does; the two must agree for the duplicate removal and the later search to
// work.
bool src_same(const FgSourcePoint& a, const FgSourcePoint& b) {
    return a.id == b.id && a.x == b.x && a.y == b.y && a.z == b.z;
}

// Collects one view's source points, sorted and without duplicates, so a vertex shared by many
// triangles doesn't weigh more in the fit. An id of 0 means no source.
void gather(const FgPrimSet* prims, u32 key, std::vector<FgSourcePoint>& out) {
    out.clear();
    for (u32 i = 0; i < prims->count; ++i) {
        const FgPrim& p = prims->items[i];
        if (p.area_hash != key) continue;
        for (int k = 0; k < 3; ++k)
            if (p.src_id[k]) out.push_back({p.src_id[k], p.src[k][0], p.src[k][1], p.src[k][2], p.h[k]});
    }
    std::sort(out.begin(), out.end(), [](const FgSourcePoint& a, const FgSourcePoint& b) { return src_cmp(a, b); });
    out.erase(std::unique(out.begin(), out.end(),
                          [](const FgSourcePoint& a, const FgSourcePoint& b) { return src_same(a, b); }),
              out.end());
}

// |R a + T - b| below the pair's tolerance (inlier_tol * max(|b.z|, 1) / max(H, 1)), squared.
inline bool is_inlier(const double R[9], const FgVec& T, const double* a, const double* b, double tol2) {
    // Compares squares to spare a root in the innermost loop. A tolerance of -1 can't be met,
    // which is how fit_view excludes a pair.
    const double dx = R[0] * a[0] + R[1] * a[1] + R[2] * a[2] + T.x - b[0];
    const double dy = R[3] * a[0] + R[4] * a[1] + R[5] * a[2] + T.y - b[1];
    const double dz = R[6] * a[0] + R[7] * a[1] + R[8] * a[2] + T.z - b[2];
    return dx * dx + dy * dy + dz * dz < tol2;
}

// Eigenvectors of a symmetric 4x4 matrix by cyclic Jacobi rotations; a is destroyed, its
// diagonal holds the eigenvalues, v the eigenvectors in columns.
void jacobi4(double a[4][4], double v[4][4]) {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) v[i][j] = i == j ? 1.0 : 0.0;
    // Each rotation zeroes one off-diagonal pair but disturbs others, so sweeps repeat until their
    // squared sum is negligible; 50 is a bound against endless looping.
    for (int sweep = 0; sweep < 50; ++sweep) {
        double off = 0;
        for (int p = 0; p < 4; ++p)
            for (int q = p + 1; q < 4; ++q) off += a[p][q] * a[p][q];
        if (off < 1e-30) break;
        for (int p = 0; p < 4; ++p)
            for (int q = p + 1; q < 4; ++q) {
                // Already zero in effect, and the division below would overflow.
                if (std::fabs(a[p][q]) < 1e-300) continue;
                const double theta = (a[q][q] - a[p][p]) / (2 * a[p][q]);
                // The smaller of the two possible tangents, so no rotation exceeds 45 degrees,
                // which keeps the iteration stable.
                const double t = (theta >= 0 ? 1.0 : -1.0) / (std::fabs(theta) + std::sqrt(theta * theta + 1));
                const double c = 1 / std::sqrt(t * t + 1), s = t * c;
                // Columns first, then rows: together they apply the rotation from both sides and
                // keep the matrix symmetric.
                for (int k = 0; k < 4; ++k) {
                    const double akp = a[k][p], akq = a[k][q];
                    a[k][p] = c * akp - s * akq;
                    a[k][q] = s * akp + c * akq;
                }
                for (int k = 0; k < 4; ++k) {
                    const double apk = a[p][k], aqk = a[q][k];
                    a[p][k] = c * apk - s * aqk;
                    a[q][k] = s * apk + c * aqk;
                }
                // Gathers the rotations so that the columns of v end as the eigenvectors.
                for (int k = 0; k < 4; ++k) {
                    const double vkp = v[k][p], vkq = v[k][q];
                    v[k][p] = c * vkp - s * vkq;
                    v[k][q] = s * vkp + c * vkq;
                }
            }
    }
}

// Horn's closed-form absolute orientation: the motion B = R A + T of the selected pairs.
void horn(const FgSourcePoint* A, const FgSourcePoint* B, const u32* idx, u32 count, double q[4], FgVec* T) {
    // count must be above 0. Rotation and translation separate once both point sets are taken
    // relative to their centroids.
    FgVec ca{0, 0, 0}, cb{0, 0, 0};
    for (u32 i = 0; i < count; ++i) {
        ca = fv_add(ca, fv_point(A[idx[i]]));
        cb = fv_add(cb, fv_point(B[idx[i]]));
    }
    ca = fv_scale(ca, 1.0 / count);
    cb = fv_scale(cb, 1.0 / count);
    double S[3][3] = {};
    for (u32 i = 0; i < count; ++i) {
        const FgVec a = fv_sub(fv_point(A[idx[i]]), ca), b = fv_sub(fv_point(B[idx[i]]), cb);
        const double av[3] = {a.x, a.y, a.z}, bv[3] = {b.x, b.y, b.z};
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) S[r][c] += av[r] * bv[c];
    }
    const double sxx = S[0][0], sxy = S[0][1], sxz = S[0][2], syx = S[1][0], syy = S[1][1], syz = S[1][2],
                 szx = S[2][0], szy = S[2][1], szz = S[2][2];
    // The unit eigenvector of this matrix's largest eigenvalue is the quaternion that best turns
    // the A points onto the B points.
    double N[4][4] = {{sxx + syy + szz, syz - szy, szx - sxz, sxy - syx},
                      {syz - szy, sxx - syy - szz, sxy + syx, szx + sxz},
                      {szx - sxz, sxy + syx, -sxx + syy - szz, syz + szy},
                      {sxy - syx, szx + sxz, syz + szy, -sxx - syy + szz}};
    double V[4][4];
    jacobi4(N, V);
    int best = 0;
    for (int i = 1; i < 4; ++i)
        if (N[i][i] > N[best][best]) best = i;
    double n = 0;
    for (int i = 0; i < 4; ++i) n += V[i][best] * V[i][best];
    n = std::sqrt(n);
    if (!(n > 0)) n = 1;
    // A non-negative w gives one form for each rotation.
    const double sign = V[0][best] < 0 ? -1.0 : 1.0;
    for (int i = 0; i < 4; ++i) q[i] = V[i][best] * sign / n;
    double R[9];
    q_to_m(q, R);
    *T = fv_sub(cb, fv_mul(R, ca));
}

// The working arrays of one view's fit (grown, never shrunk).
struct FitWork {
    std::vector<FgSourcePoint> a, b;
    std::vector<FgSourcePoint> pair_b;  // paired points of the placed list, in pair order
    std::vector<FgSourcePoint> pair_a;  // their partners in the other list
    // One flag per pair, read by fg_cam_fit after fit_view returns.
    std::vector<u8> inlier;
    // Inlier pair numbers of the last full count; horn refits on them.
    std::vector<u32> idx;
    std::vector<double> pa, pb, tol2;  // the pairs as doubles, and each one's squared tolerance
};

// Inliers of a motion; stops early (returning at most `beat`) once the pairs left cannot bring
// the count above `beat`.
u32 count_inliers(const FitWork& w, const double q[4], const FgVec& T, std::vector<u32>* out, u32 beat = 0) {
    double R[9];
    q_to_m(q, R);
    u32 n = 0;
    if (out) out->clear();
    const size_t pairs = w.tol2.size();
    const double* a = w.pa.data();
    const double* b = w.pb.data();
    for (size_t i = 0; i < pairs; ++i) {
        // With beat 50, 20 found and 30 left, the best possible is 50, which wouldn't win, so the
        // rest is skipped. A beat of 0 counts everything.
        if (beat && n + (pairs - i) <= beat) return n;
        if (is_inlier(R, T, a + 3 * i, b + 3 * i, w.tol2[i])) {
            ++n;
            if (out) out->push_back(static_cast<u32>(i));
        }
    }
    return n;
}

// Approximates the median with 64 bins instead of sorting. Depths from 100 to 740 make bins 10
// wide; if half the points are reached in bin 12, the answer is that bin's centre, 225.
double median_depth(const std::vector<FgSourcePoint>& b) {
    if (b.empty()) return 0.0;
    double lo = b[0].z, hi = b[0].z;
    for (const FgSourcePoint& p : b) lo = std::min<double>(lo, p.z), hi = std::max<double>(hi, p.z);
    // All depths equal: the bin formula would divide by zero.
    if (!(hi > lo)) return lo;
    u32 bins[64] = {};
    for (const FgSourcePoint& p : b) {
        // A factor just under 64 puts the largest depth into bin 63 instead of one past the end.
        const int bin = static_cast<int>(std::floor((p.z - lo) / (hi - lo) * 63.999));
        ++bins[std::clamp(bin, 0, 63)];
    }
    u32 run = 0;
    for (int i = 0; i < 64; ++i) {
        run += bins[i];
        if (2 * static_cast<u64>(run) >= b.size()) return lo + (i + 0.5) * (hi - lo) / 64;
    }
    return hi;
}

// Fits the motion placed = R other + T for one view. Counts and reason are filled in on failure
// too, and w keeps the pairs and inlier flags that fg_cam_fit reads next.
bool fit_view(const FgPrimSet* other, const FgPrimSet* placed, const FgCamParams* params, FgFitView* view,
              FitWork& w) {
    gather(other, view->key, w.a);
    gather(placed, view->key, w.b);
    view->points = static_cast<u32>(w.b.size());
    // Pairing by id: the nearest point of the same id, unless a second one is nearly as near.
    w.pair_a.clear();
    w.pair_b.clear();
    // Walks w.b in sorted order, so pair_b stays sorted; fg_cam_fit's binary search relies on
    // that.
    for (const FgSourcePoint& b : w.b) {
        auto it = std::lower_bound(w.a.begin(), w.a.end(), b.id,
                                   [](const FgSourcePoint& p, u32 id) { return p.id < id; });
        double d1 = -1, d2 = -1;
        const FgSourcePoint* nearest = nullptr;
        // Keeps the nearest and second-nearest distance; -1 in d2 means that there is a single
        // candidate.
        for (; it != w.a.end() && it->id == b.id; ++it) {
            const double d = fv_len(fv_sub(fv_point(*it), fv_point(b)));
            if (!nearest || d < d1) {
                d2 = d1;
                d1 = d;
                nearest = &*it;
            } else if (d2 < 0 || d < d2) {
                d2 = d;
            }
        }
        if (!nearest) continue;
        // Distances 3 and 5 are ambiguous (3 > 2.5) and drop the point, 2 and 5 keep it. A lone
        // candidate is accepted at any distance, and a wrong one is left for the inlier test.
        if (d2 >= 0 && d1 > 0.5 * d2) continue;
        w.pair_a.push_back(*nearest);
        w.pair_b.push_back(b);
    }
    const u32 pairs = static_cast<u32>(w.pair_b.size());
    view->pairs = pairs;
    // The inlier test: within inlier_tol pixels of the projection at b's depth.
    w.pa.resize(3 * static_cast<size_t>(pairs));
    w.pb.resize(3 * static_cast<size_t>(pairs));
    w.tol2.resize(pairs);
    for (u32 i = 0; i < pairs; ++i) {
        const FgSourcePoint &a = w.pair_a[i], &b = w.pair_b[i];
        w.pa[3 * i] = a.x, w.pa[3 * i + 1] = a.y, w.pa[3 * i + 2] = a.z;
        w.pb[3 * i] = b.x, w.pb[3 * i + 1] = b.y, w.pb[3 * i + 2] = b.z;
        // Converts pixels into view units at the point's depth: 1 pixel at z = 2000 with h = 500
        // is 4 units.
        const double tol = params->inlier_tol * std::max(std::fabs(static_cast<double>(b.z)), 1.0) /
                           std::max(static_cast<double>(b.h), 1.0);
        // Squaring a negative tolerance would make it positive, so a useless one, NaN included,
        // becomes -1 and matches nothing.
        w.tol2[i] = tol > 0 ? tol * tol : -1.0;
    }
    w.inlier.assign(pairs, 0);
    // Three pairs are the least that fix a rigid motion, whatever min_count says. The test also
    // keeps the modulo in draw from dividing by zero.
    if (pairs < static_cast<u32>(std::max(params->min_count, 0)) || pairs < 3) {
        view->reason = "few pairs";
        return false;
    }
    // RANSAC over triples of pairs.
    u32 x = pairs ^ 0x9E3779B9u;
    auto draw = [&] {
        // Seeded by the pair count alone, so the same lists give the same fit on each run.
        x = x * 1664525u + 1013904223u;
        // The low bits of such a generator repeat quickly, so they are shifted away.
        return (x >> 8) % pairs;
    };
    double best_q[4] = {1, 0, 0, 0};
    FgVec best_t{0, 0, 0};
    u32 best = 0;
    for (int it = 0; it < params->iterations; ++it) {
        const u32 i0 = draw(), i1 = draw(), i2 = draw();
        // A repeated pair uses up the iteration without a try, so very small sets get fewer real
        // attempts.
        if (i0 == i1 || i1 == i2 || i0 == i2) continue;
        const u32 sel[3] = {i0, i1, i2};
        double q[4];
        FgVec T;
        horn(w.pair_a.data(), w.pair_b.data(), sel, 3, q, &T);
        // Passing the best count so far lets hopeless motions stop early. Their partial count is
        // at most best, so it can't win below.
        const u32 n = count_inliers(w, q, T, nullptr, best);
        if (n > best) {
            best = n;
            std::memcpy(best_q, q, sizeof q);
            best_t = T;
        }
    }
    if (best <= 2) {
        view->reason = "no consistent camera";
        return false;
    }
    // A motion from three pairs carries their noise. Refitting twice on all current inliers
    // averages it out, and the second round profits from the better inlier set of the first.
    for (int r = 0; r < 2; ++r) {
        count_inliers(w, best_q, best_t, &w.idx);
        if (w.idx.size() > 2)
            horn(w.pair_a.data(), w.pair_b.data(), w.idx.data(), static_cast<u32>(w.idx.size()), best_q, &best_t);
    }
    // Counted again because the last refit moved the motion, so the list in idx no longer belongs
    // to it.
    const u32 inliers = count_inliers(w, best_q, best_t, &w.idx);
    for (u32 i : w.idx) w.inlier[i] = 1;
    view->inliers = inliers;
    // Stored before the checks below, so a rejected view still shows the motion that was found; ok
    // tells whether it may be used.
    std::memcpy(view->q, best_q, sizeof best_q);
    view->t[0] = best_t.x, view->t[1] = best_t.y, view->t[2] = best_t.z;
    const double median = median_depth(w.b);
    // Both limits must hold: with 100 pairs, a share of 0.35 and a minimum of 24, at least 35
    // inliers are needed.
    if (inliers < pairs * static_cast<double>(params->min_inlier_share) ||
        inliers < static_cast<u32>(std::max(params->min_count, 0))) {
        view->reason = "few inliers";
        return false;
    }
    // Twice the arc cosine of |w| is the turn angle in radians.
    if (2 * std::acos(std::min(std::fabs(best_q[0]), 1.0)) > params->max_turn) {
        view->reason = "camera turned too far";
        return false;
    }
    // The move is judged against the scene's typical depth, as the same step matters less when
    // everything is far away. A median of 0 or less skips the test.
    if (median > 0 && fv_len(best_t) > median * params->max_move) {
        view->reason = "camera moved too far";
        return false;
    }
    view->ok = 1;
    view->reason = "";
    return true;
}

// Holds the view fitted last; fg_cam_fit must read it before fitting the next one.
FitWork s_fg_work;

// ---- Placement helpers: open-addressing tables keyed by 1/16-pixel positions ----

struct FgAccum {
    u32 kx, ky;
    i32 used;
    double sx, sy;
    u32 n;
};

u32 fg_pos_hash(u32 kx, u32 ky) { return (kx * 73856093u) ^ (ky * 19349663u); }

// The size is a power of two, so the mask can replace a modulo, and at least twice the entries, so
// a free slot exists and find ends. For 100 entries it is 256.
struct FgTable {
    std::vector<FgAccum> slots;
    u32 mask = 0;
    void reset(size_t entries) {
        size_t size = 64;
        while (size < 2 * entries) size *= 2;
        slots.assign(size, FgAccum{});
        mask = static_cast<u32>(size - 1);
    }
    // A miss inserts an empty record, so the result isn't null and n == 0 marks a new key.
    // Distinct keys must not outnumber the entries given to reset, which also invalidates returned
    // pointers.
    FgAccum* find(u32 kx, u32 ky) {
        u32 i = fg_pos_hash(kx, ky) & mask;
        for (;;) {
            FgAccum& a = slots[i];
            if (!a.used) {
                a = FgAccum{kx, ky, 1, 0, 0, 0};
                return &a;
            }
            if (a.kx == kx && a.ky == ky) return &a;
            i = (i + 1) & mask;
        }
    }
};

// The 1/16-pixel key of a position; false for a position that is not finite or out of range.
bool fg_pos_key(float x, float y, u32* kx, u32* ky) {
    if (!std::isfinite(x) || !std::isfinite(y)) return false;
    // 1e8 times 16 is 1.6e9, which still fits a signed 32-bit integer; a larger position could
    // overflow the cast.
    if (std::fabs(x) > 1e8f || std::fabs(y) > 1e8f) return false;
    *kx = static_cast<u32>(static_cast<i32>(std::lrintf(16 * x)));
    *ky = static_cast<u32>(static_cast<i32>(std::lrintf(16 * y)));
    return true;
}

// The displacement, anchor and distance arrays are indexed by vertex, 3 * primitive + corner, like
// the verdicts.
struct PlaceWork {
    std::vector<double> dx, dy;
    std::vector<u8> anchored;
    std::vector<float> best;
    std::vector<std::vector<u32>> cells;
    FgTable avg, weld;
};
PlaceWork s_fg_place;

// Cells are 16 pixels wide and limited to -64..128, so far-off geometry shares the border cells
// and the grid stays at 193 by 193 at most.
int fg_cell(float v) { return std::clamp(static_cast<int>(std::floor(v / 16.0f)), -64, 128); }

}  // namespace

// ---- Primitive sets ----

void fg_prims_reset(FgPrimSet* s) { s->count = 0; }

void fg_prims_free(FgPrimSet* s) {
    std::free(s->items);
    *s = FgPrimSet{};
}

// p must not refer to an item of s itself, since growing may move the array.
bool fg_prims_add(FgPrimSet* s, const FgPrim& p) {
    if (s->count == s->cap) {
        const u32 cap = s->cap ? s->cap * 2 : 1024;
        // Doubling 2^31 wraps to 0 in 32 bits; this catches it before the array would shrink.
        if (cap <= s->cap) return false;
        // The old pointer is kept until success, so after a failed allocation the list is still
        // whole and usable.
        FgPrim* items = static_cast<FgPrim*>(std::realloc(s->items, sizeof(FgPrim) * cap));
        if (!items) return false;
        s->items = items;
        s->cap = cap;
    }
    s->items[s->count++] = p;
    return true;
}

void fg_cam_defaults(FgCamParams* p) { *p = FgCamParams{64, 1.0f, 0.5f, 24, 0.35f, 0.5f, 0.25f, 0, 0}; }

// ---- The fit ----

bool fg_cam_fit(const FgPrimSet* other, const FgPrimSet* placed, const FgCamParams* params, FgFit* fit,
                FgVertexVerdict* verdicts) {
    *fit = FgFit{};
    fit->reason = "";
    fit->reprojection = params->reprojection;
    fit->prims = placed->count;
    const u32 nv = placed->count * 3;
    // Needs room for three verdicts per placed primitive. State 0 with view -1 means unchanged,
    // which fg_cam_place leaves in position.
    for (u32 i = 0; i < nv; ++i) verdicts[i] = FgVertexVerdict{0, -1, 0, 0, 0, 0};
    // Views: one per draw area with source points, in order of first appearance.
    u32 per_view[k_fg_max_views] = {};
    for (u32 i = 0; i < placed->count; ++i) {
        const FgPrim& p = placed->items[i];
        // Primitives without any source point don't open a view; they are left to the neighbour
        // pass or fg_hud_lerp.
        if (!p.src_id[0] && !p.src_id[1] && !p.src_id[2]) continue;
        u32 v = 0;
        while (v < fit->views && fit->view[v].key != p.area_hash) ++v;
        if (v == fit->views) {
            if (fit->views == k_fg_max_views) {
                fit->reason = "too many views";
                return false;
            }
            FgFitView& fv = fit->view[fit->views++];
            fv.key = p.area_hash;
            std::memcpy(fv.area, p.area, sizeof fv.area);
            fv.reason = "";
        }
        // Counts primitives, not vertices; compared with min_count below to decide whether a view
        // matters.
        ++per_view[v];
    }
    if (!fit->views) {
        fit->reason = "no projections";
        return false;
    }
    bool failed = false;
    int ok_views = 0;
    for (u32 v = 0; v < fit->views; ++v) {
        FgFitView& fv = fit->view[v];
        bool good;
        // Caught per view, so running out of memory counts as a failure of that view alone.
        try {
            good = fit_view(other, placed, params, &fv, s_fg_work);
        } catch (const std::bad_alloc&) {
            fv.reason = "out of memory";
            good = false;
        }
        if (!good) {
            // A failed view with few primitives is tolerated and its vertices stay unchanged; a
            // larger one fails the fit, with the first such reason reported.
            if (per_view[v] >= static_cast<u32>(std::max(params->min_count, 0)) && !failed) {
                failed = true;
                fit->reason = fv.reason;
            }
            continue;
        }
        ++ok_views;
        const FitWork& w = s_fg_work;
        for (u32 i = 0; i < placed->count; ++i) {
            const FgPrim& p = placed->items[i];
            if (p.area_hash != fv.key) continue;
            for (int k = 0; k < 3; ++k) {
                if (!p.src_id[k]) continue;
                FgVertexVerdict& vd = verdicts[3 * i + k];
                // Camera is the starting verdict for each vertex with a source; the tests below
                // can change it to object.
                vd.state = k_fg_v_camera;
                vd.view = static_cast<i8>(v);
                const FgSourcePoint sp{p.src_id[k], p.src[k][0], p.src[k][1], p.src[k][2], p.h[k]};
                auto it = std::lower_bound(w.pair_b.begin(), w.pair_b.end(), sp,
                                           [](const FgSourcePoint& a, const FgSourcePoint& b) { return src_cmp(a, b); });
                // No partner was found in the other list: the vertex follows the camera but
                // remains unmatched, which lets the neighbour pass below override it.
                if (it == w.pair_b.end() || !src_same(*it, sp)) continue;
                vd.matched = 1;
                const size_t pi = static_cast<size_t>(it - w.pair_b.begin());
                if (w.inlier[pi]) continue;
                const FgSourcePoint& a = w.pair_a[pi];
                const double d = fv_len(fv_sub(fv_point(a), fv_point(sp)));
                // An outlier close to its partner is taken as moving by itself. The limit grows
                // with depth: z = 1000 and a tolerance of 0.1 allow 101 units. Beyond it the
                // pairing isn't believed, and the vertex stays with the camera.
                if (d <= std::fabs(sp.z) * params->object_tol + 1) {
                    vd.state = k_fg_v_object;
                    // Keeps the partner's position, from which fg_cam_place interpolates.
                    vd.x = a.x, vd.y = a.y, vd.z = a.z;
                }
            }
        }
    }
    if (failed) {
        if (!(params->allow_partial && ok_views > 0)) {
            // Views fitted before the failure have already written verdicts, so these are cleared
            // again.
            for (u32 i = 0; i < nv; ++i) verdicts[i] = FgVertexVerdict{0, -1, 0, 0, 0, 0};
            return false;
        }
        // Partial: the failed views' vertices were never classified.
        fit->reason = "";
    }
    fit->ok = 1;
    // Neighbours: a primitive's unmatched camera vertices follow its object vertex; source-less
    // vertices of a partly classified primitive follow its classified ones.
    for (u32 i = 0; i < placed->count; ++i) {
        FgVertexVerdict* v = verdicts + 3 * i;
        const FgPrim& p = placed->items[i];
        // Otherwise one corner would move with the object and another with the camera, stretching
        // the triangle.
        if (v[0].state == k_fg_v_object || v[1].state == k_fg_v_object || v[2].state == k_fg_v_object)
            for (int k = 0; k < 3; ++k)
                if (v[k].state == k_fg_v_camera && !v[k].matched) v[k].state = k_fg_v_neighbour;
        const int set = (v[0].state != 0) + (v[1].state != 0) + (v[2].state != 0);
        if (set == 1 || set == 2) {
            // Takes the last corner that has a view; welding and the final move both need a
            // neighbour to belong to one.
            int from = 2;
            while (from >= 0 && v[from].view < 0) --from;
            if (from < 0) continue;
            for (int k = 0; k < 3; ++k)
                if (v[k].state == k_fg_v_unchanged && !p.src_id[k]) {
                    v[k].state = k_fg_v_neighbour;
                    v[k].view = v[from].view;
                }
        }
    }
    for (u32 i = 0; i < nv; ++i) switch (verdicts[i].state) {
            case k_fg_v_camera: ++fit->camera; break;
            case k_fg_v_object: ++fit->object; break;
            case k_fg_v_neighbour: ++fit->neighbour; break;
            default: ++fit->unchanged; break;
        }
    return true;
}

// ---- Placement ----

void fg_cam_place(const FgPrimSet* prims, FgFit* fit, const FgVertexVerdict* verdicts, double t, float* out_x,
                  float* out_y, float* margins) {
    // t runs from the other list's moment at 0 to this list's own at 1. The positions are copied
    // first, so each early return leaves the unmoved picture in the output.
    const u32 np = prims->count, nv = np * 3;
    for (u32 i = 0; i < np; ++i)
        for (int k = 0; k < 3; ++k) {
            out_x[3 * i + k] = prims->items[i].x[k];
            out_y[3 * i + k] = prims->items[i].y[k];
        }
    if (margins) std::memset(margins, 0, sizeof(float) * 4 * k_fg_max_views);
    if (!fit->ok || t >= 1) return;
    if (t < 0) t = 0;
    PlaceWork& w = s_fg_place;
    u32 clamped = 0, guessed = 0;
    try {
        w.dx.assign(nv, 0.0);
        w.dy.assign(nv, 0.0);
        w.anchored.assign(nv, 0);
        double R[k_fg_max_views][9], Rt[k_fg_max_views][9];
        FgVec T[k_fg_max_views], tT[k_fg_max_views];
        for (u32 v = 0; v < fit->views && v < static_cast<u32>(k_fg_max_views); ++v) {
            const FgFitView& fv = fit->view[v];
            double qt[4];
            q_to_m(fv.q, R[v]);
            q_partial(fv.q, t, qt);
            q_to_m(qt, Rt[v]);
            T[v] = {fv.t[0], fv.t[1], fv.t[2]};
            tT[v] = fv_scale(T[v], t);
        }
        // Camera and object vertices: their own displacement.
        for (u32 i = 0; i < np; ++i) {
            const FgPrim& p = prims->items[i];
            for (int k = 0; k < 3; ++k) {
                const FgVertexVerdict& vd = verdicts[3 * i + k];
                // Neighbours get their displacement further down, from the vertices placed here.
                if ((vd.state != k_fg_v_camera && vd.state != k_fg_v_object) || vd.view < 0 ||
                    vd.view >= static_cast<int>(fit->views))
                    continue;
                const FgVec pt{p.src[k][0], p.src[k][1], p.src[k][2]};
                // Too near to project reliably: such a vertex keeps a displacement of 0.
                if (!(pt.z >= 1)) continue;
                const double H = p.h[k];
                FgVec q;
                // An object vertex travels in a straight line from its partner's position to its
                // own.
                if (vd.state == k_fg_v_object) {
                    const FgVec m{vd.x, vd.y, vd.z};
                    q = fv_add(m, fv_scale(fv_sub(pt, m), t));
                } else {
                    // Undoes the full motion to reach the other list's space, then applies the
                    // part for t. At t = 1 this gives pt back.
                    q = fv_add(fv_mul(Rt[vd.view], fv_mul_t(R[vd.view], fv_sub(pt, T[vd.view]))), tT[vd.view]);
                }
                // Dividing by a tiny or negative depth would throw the vertex across the screen.
                // For z = 1000 the floor is 250, for z = 40 it is 16. fg_cam_fit_flip rejects a
                // fit in which this happened.
                const double floor_z = std::max(0.25 * pt.z, 16.0);
                if (q.z < floor_z) {
                    q.z = floor_z;
                    ++clamped;
                }
                // Taking the difference of two projections cancels the screen centre and leaves
                // the list's own position as the base.
                w.dx[3 * i + k] = q.x * H / q.z - pt.x * H / pt.z;
                w.dy[3 * i + k] = q.y * H / q.z - pt.y * H / pt.z;
            }
        }
        // Edge anchoring: a neighbour lying on an edge between two placed vertices moves with it.
        u32 neighbours = 0;
        float bx0 = 0, by0 = 0, bx1 = 0, by1 = 0;
        bool any = false;
        for (u32 j = 0; j < nv; ++j) {
            const float x = out_x[j], y = out_y[j];
            if (!std::isfinite(x) || !std::isfinite(y)) continue;
            if (!any) bx0 = bx1 = x, by0 = by1 = y, any = true;
            bx0 = std::min(bx0, x), bx1 = std::max(bx1, x), by0 = std::min(by0, y), by1 = std::max(by1, y);
            if (verdicts[j].state == k_fg_v_neighbour) ++neighbours;
        }
        // The grid exists to find neighbours near an edge without testing each edge against each
        // vertex.
        if (neighbours && any) {
            const int cx0 = fg_cell(bx0), cy0 = fg_cell(by0), cx1 = fg_cell(bx1), cy1 = fg_cell(by1);
            const int gw = cx1 - cx0 + 1, gh = cy1 - cy0 + 1;
            w.cells.resize(static_cast<size_t>(gw) * gh);
            // Cleared one by one, so the inner lists keep their memory from frame to frame.
            for (auto& c : w.cells) c.clear();
            // Starts as the anchoring limit of 0.75 pixel and then shrinks to the nearest edge
            // found for that vertex.
            w.best.assign(nv, 0.75f);
            for (u32 j = 0; j < nv; ++j) {
                if (verdicts[j].state != k_fg_v_neighbour || !std::isfinite(out_x[j]) || !std::isfinite(out_y[j]))
                    continue;
                w.cells[static_cast<size_t>(fg_cell(out_y[j]) - cy0) * gw + (fg_cell(out_x[j]) - cx0)].push_back(j);
            }
            for (u32 i = 0; i < np; ++i)
                for (int e = 0; e < 3; ++e) {
                    const u32 a = 3 * i + e, b = 3 * i + (e + 1) % 3;
                    const u8 sa = verdicts[a].state, sb = verdicts[b].state;
                    if ((sa != k_fg_v_camera && sa != k_fg_v_object) || (sb != k_fg_v_camera && sb != k_fg_v_object))
                        continue;
                    const double ax = out_x[a], ay = out_y[a], ex = out_x[b] - ax, ey = out_y[b] - ay;
                    const double len2 = ex * ex + ey * ey;
                    // An edge under one pixel has no dependable direction.
                    if (!std::isfinite(len2) || len2 < 1.0) continue;
                    const int ex0 = fg_cell(std::min(out_x[a], out_x[b])), ex1 = fg_cell(std::max(out_x[a], out_x[b]));
                    const int ey0 = fg_cell(std::min(out_y[a], out_y[b])), ey1 = fg_cell(std::max(out_y[a], out_y[b]));
                    // Leaves out edges whose box covers more than 4096 cells, bounding the work
                    // for huge triangles.
                    if (static_cast<long>(ex1 - ex0 + 1) * (ey1 - ey0 + 1) > 4096) continue;
                    const double len = std::sqrt(len2);
                    for (int cy = ey0; cy <= ey1; ++cy)
                        for (int cx = ex0; cx <= ex1; ++cx)
                            for (u32 j : w.cells[static_cast<size_t>(cy - cy0) * gw + (cx - cx0)]) {
                                const double px = out_x[j] - ax, py = out_y[j] - ay;
                                // The position along the edge, 0 at a and 1 at b; the end points
                                // themselves are excluded.
                                const double u = (px * ex + py * ey) / len2;
                                if (!(u > 0 && u < 1)) continue;
                                const double dist = std::fabs(px * ey - py * ex) / len;
                                if (!(dist < w.best[j])) continue;
                                w.best[j] = static_cast<float>(dist);
                                // Interpolated along the edge: displacements 2 and 6 at u = 0.25
                                // give 3, so the vertex stays on the moving edge and no gap opens
                                // there.
                                w.dx[j] = w.dx[a] + (w.dx[b] - w.dx[a]) * u;
                                w.dy[j] = w.dy[a] + (w.dy[b] - w.dy[a]) * u;
                                w.anchored[j] = 1;
                            }
                }
        }
        // The other neighbours: the mean of the placed vertices of every primitive they belong to.
        if (neighbours) {
            // Each neighbour adds at most one key, so their count is a sufficient size.
            w.avg.reset(neighbours);
            // Every camera and object vertex counts, one too near to have moved with its own 0.
            const auto placed = [&](u32 j) {
                const u8 st = verdicts[j].state;
                return (st == k_fg_v_camera || st == k_fg_v_object) && std::isfinite(w.dx[j]) && std::isfinite(w.dy[j]);
            };
            for (u32 i = 0; i < np; ++i) {
                double sx = 0, sy = 0;
                int n = 0;
                for (int k = 0; k < 3; ++k)
                    if (placed(3 * i + k)) sx += w.dx[3 * i + k], sy += w.dy[3 * i + k], ++n;
                if (!n) continue;
                sx /= n, sy /= n;
                // The largest squared distance from the mean. Above one pixel the corners
                // disagree, and the mean is counted as a guess.
                double spread = 0;
                for (int k = 0; k < 3; ++k)
                    if (placed(3 * i + k)) {
                        const double ddx = w.dx[3 * i + k] - sx, ddy = w.dy[3 * i + k] - sy;
                        spread = std::max(spread, ddx * ddx + ddy * ddy);
                    }
                for (int k = 0; k < 3; ++k) {
                    const u32 j = 3 * i + k;
                    u32 kx, ky;
                    if (verdicts[j].state != k_fg_v_neighbour || w.anchored[j] || !fg_pos_key(out_x[j], out_y[j], &kx, &ky))
                        continue;
                    // Keyed by position, so the same corner in several primitives collects all of
                    // their means.
                    FgAccum* e = w.avg.find(kx, ky);
                    e->sx += sx, e->sy += sy, ++e->n;
                    if (spread > 1) ++guessed;
                }
            }
            // A second pass, because a mean is complete only after all primitives have
            // contributed.
            for (u32 j = 0; j < nv; ++j) {
                u32 kx, ky;
                if (verdicts[j].state != k_fg_v_neighbour || w.anchored[j] || !fg_pos_key(out_x[j], out_y[j], &kx, &ky))
                    continue;
                const FgAccum* e = w.avg.find(kx, ky);
                // Without any contribution the displacement stays 0.
                if (e->n) w.dx[j] = e->sx / e->n, w.dy[j] = e->sy / e->n;
            }
        }
        // Welding: vertices at one position of one view move identically.
        w.weld.reset(nv);
        for (u32 j = 0; j < nv; ++j) {
            u32 kx, ky;
            if (!verdicts[j].state || !fg_pos_key(out_x[j], out_y[j], &kx, &ky)) continue;
            // Mixing the view into the top byte keeps views that touch on screen from being welded
            // together.
            FgAccum* e = w.weld.find(kx ^ (static_cast<u32>(static_cast<u8>(verdicts[j].view)) << 24), ky);
            e->sx += w.dx[j], e->sy += w.dy[j], ++e->n;
        }
        for (u32 j = 0; j < nv; ++j) {
            u32 kx, ky;
            if (!verdicts[j].state || !fg_pos_key(out_x[j], out_y[j], &kx, &ky)) continue;
            const FgAccum* e = w.weld.find(kx ^ (static_cast<u32>(static_cast<u8>(verdicts[j].view)) << 24), ky);
            // Two copies displaced by 2 and 4 both move by 3. Unequal moves would tear a crack
            // between adjoining triangles.
            w.dx[j] = e->sx / e->n, w.dy[j] = e->sy / e->n;
        }
        // Small views under reprojection stay where they are.
        bool cut[k_fg_max_views] = {};
        if (fit->reprojection) {
            double largest = 0, area[k_fg_max_views] = {};
            for (u32 v = 0; v < fit->views; ++v) {
                const float* a = fit->view[v].area;
                // An empty or inverted rectangle counts as 0 instead of producing a false positive
                // area.
                area[v] = std::max(0.0, double(a[2]) - a[0]) * std::max(0.0, double(a[3]) - a[1]);
                largest = std::max(largest, area[v]);
            }
            // Beside a 320 by 240 view the limit is 11520 pixels, so one of 100 by 100 stays
            // still.
            for (u32 v = 0; v < fit->views; ++v) cut[v] = area[v] < 0.15 * largest;
        }
        for (u32 j = 0; j < nv; ++j) {
            const int v = verdicts[j].view;
            if (!verdicts[j].state || v < 0 || v >= static_cast<int>(fit->views)) continue;
            const double dx = cut[v] ? 0.0 : w.dx[j], dy = cut[v] ? 0.0 : w.dy[j];
            // The edge tests below need the position from before the move.
            const float x0 = out_x[j], y0 = out_y[j];
            out_x[j] = static_cast<float>(x0 + dx);
            out_y[j] = static_cast<float>(y0 + dy);
            if (!margins) continue;
            // Strips the moved geometry uncovers at the view's edges.
            const float* a = fit->view[v].area;
            float* m = margins + 4 * v;
            // Left, top, right, bottom. Geometry that began 2 pixels outside the left edge and
            // moves 5 to the right uncovers 3. Vertices that start well inside the view don't
            // count.
            if (x0 <= a[0] + 1) m[0] = std::max(m[0], static_cast<float>(dx + (x0 - a[0])));
            if (y0 <= a[1] + 1) m[1] = std::max(m[1], static_cast<float>(dy + (y0 - a[1])));
            if (x0 >= a[2] - 1) m[2] = std::max(m[2], a[2] - out_x[j]);
            if (y0 >= a[3] - 1) m[3] = std::max(m[3], a[3] - out_y[j]);
        }
    } catch (const std::bad_alloc&) {
        // Falls back to the unmoved picture. The allocations precede the final move, so the
        // margins are still zero here.
        for (u32 i = 0; i < np; ++i)
            for (int k = 0; k < 3; ++k) {
                out_x[3 * i + k] = prims->items[i].x[k];
                out_y[3 * i + k] = prims->items[i].y[k];
            }
    }
    fit->clamped = clamped;
    fit->guessed = guessed;
}

// ---- Matrices for reprojection ----

namespace {
// Gives the matrix and offset that carry a point to moment t: from the other list's space when
// older is set, otherwise from the placed list's. On false, M and o are left unwritten.
bool fg_affine(const FgFit* fit, int view, double t, bool older, float M[9], float o[3]) {
    if (!fit || view < 0 || view >= static_cast<int>(fit->views) || view >= k_fg_max_views) return false;
    const FgFitView& fv = fit->view[view];
    double R[9], qt[4], Rt[9];
    q_to_m(fv.q, R);
    q_partial(fv.q, t, qt);
    q_to_m(qt, Rt);
    const FgVec T{fv.t[0], fv.t[1], fv.t[2]};
    double m[9];
    FgVec off;
    if (older) {
        // A point of the other list just needs the partial motion, so t = 0 gives the identity.
        std::memcpy(m, Rt, sizeof m);
        off = fv_scale(T, t);
    } else {
        // M = R_t R^T, o = t T - M T
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                m[3 * r + c] = Rt[3 * r] * R[3 * c] + Rt[3 * r + 1] * R[3 * c + 1] + Rt[3 * r + 2] * R[3 * c + 2];
        // The same mapping as the camera case in fg_cam_place, multiplied out; here t = 1 gives
        // the identity.
        off = fv_sub(fv_scale(T, t), fv_mul(m, T));
    }
    for (int i = 0; i < 9; ++i) M[i] = static_cast<float>(m[i]);
    o[0] = static_cast<float>(off.x), o[1] = static_cast<float>(off.y), o[2] = static_cast<float>(off.z);
    return true;
}

bool fg_sourceless(const FgPrim& p) { return !p.src_id[0] && !p.src_id[1] && !p.src_id[2]; }
}  // namespace

bool fg_view_affine(const FgFit* fit, int view, double t, float M[9], float o[3]) {
    return fg_affine(fit, view, t, false, M, o);
}
bool fg_view_affine_older(const FgFit* fit, int view, double t, float M[9], float o[3]) {
    return fg_affine(fit, view, t, true, M, o);
}

// ---- Source-less primitives ----

void fg_hud_lerp(const FgPrimSet* prims, const FgPrimSet* other, double s, float* x, float* y, float tolerance) {
    // x and y must already hold the positions of prims, as only moved primitives are written.
    if (!prims || !other || !prims->count || !other->count || !(s > 0 && s < 1)) return;
    // Searching resumes behind the last match, so matches keep the draw order and no primitive of
    // the other list is used twice.
    u32 from = 0;
    for (u32 i = 0; i < prims->count; ++i) {
        const FgPrim& p = prims->items[i];
        if (!fg_sourceless(p)) continue;
        int compared = 0;
        // Looks at no more than 8 source-less candidates for each primitive, which keeps long
        // lists from costing quadratic time.
        for (u32 j = from; j < other->count && compared < 8; ++j) {
            const FgPrim& o = other->items[j];
            if (!fg_sourceless(o)) continue;
            ++compared;
            if (o.key_hash != p.key_hash || o.area_hash != p.area_hash) continue;
            // The candidate is used up even if it proves too far away to interpolate.
            from = j + 1;
            bool near = true, same = true;
            for (int k = 0; k < 3; ++k) {
                near = near && std::fabs(o.x[k] - p.x[k]) <= tolerance && std::fabs(o.y[k] - p.y[k]) <= tolerance;
                same = same && o.x[k] == p.x[k] && o.y[k] == p.y[k];
            }
            // A larger jump is taken as a change of place rather than a movement, so the primitive
            // stays where it is.
            if (near && !same)
                for (int k = 0; k < 3; ++k) {
                    // From 100 towards 108 with s = 0.25 gives 102.
                    x[3 * i + k] = static_cast<float>(p.x[k] + (o.x[k] - p.x[k]) * s);
                    y[3 * i + k] = static_cast<float>(p.y[k] + (o.y[k] - p.y[k]) * s);
                }
            break;
        }
    }
}

void fg_hud_match(const FgPrimSet* prims, const FgPrimSet* other, float tolerance, u8* flags) {
    if (!prims) return;
    // flags needs one byte per primitive; with a null list it is left untouched.
    std::memset(flags, 0, prims->count);
    std::vector<float> x(3 * static_cast<size_t>(prims->count)), y(x.size());
    for (u32 i = 0; i < prims->count; ++i)
        for (int k = 0; k < 3; ++k) x[3 * i + k] = prims->items[i].x[k], y[3 * i + k] = prims->items[i].y[k];
    // Lets the interpolation itself decide: whatever it moves at the halfway point has a moving
    // match.
    fg_hud_lerp(prims, other, 0.5, x.data(), y.data(), tolerance);
    for (u32 i = 0; i < prims->count; ++i) {
        const FgPrim& p = prims->items[i];
        if (!fg_sourceless(p)) continue;
        const float w = std::max({p.x[0], p.x[1], p.x[2]}) - std::min({p.x[0], p.x[1], p.x[2]});
        const float h = std::max({p.y[0], p.y[1], p.y[2]}) - std::min({p.y[0], p.y[1], p.y[2]});
        // Flags small elements alone, at most 48 pixels on either side.
        if (w > 48 || h > 48) continue;
        for (int k = 0; k < 3; ++k)
            if (x[3 * i + k] != p.x[k] || y[3 * i + k] != p.y[k]) flags[i] = 1;
    }
}

// ---- The fit at a flip ----

bool fg_cam_fit_flip(const FgFlipFit* in, FgFit* fit, FgVertexVerdict* verdicts, float* x, float* y,
                     int* source_is_older) {
    // Either list may end up as the source, so verdicts, x and y need room for three entries per
    // primitive of the larger one.
    FgCamParams params;
    fg_cam_defaults(&params);
    const FgPrimSet* source = in->newer;
    bool ok;
    // Reprojection moves the newer picture, accepts fewer inliers and goes on with the views that
    // did fit.
    if (in->method == 1) {
        params.min_inlier_share = 0.3f;
        params.allow_partial = 1;
        params.reprojection = 1;
        ok = fg_cam_fit(in->older, in->newer, &params, fit, verdicts);
    } else {
        ok = fg_cam_fit(in->newer, in->older, &params, fit, verdicts);
        // The view with the most source points speaks for the whole picture.
        int most = -1;
        for (u32 v = 0; v < fit->views; ++v)
            if (most < 0 || fit->view[v].points > fit->view[most].points) most = static_cast<int>(v);
        // This fit maps newer points to older ones, so a positive z shift means that things were
        // farther away before: the camera moved forward. The older picture then spreads outwards,
        // while the newer one would have to shrink and bare its borders.
        if (ok && most >= 0 && fit->view[most].t[2] > 0) {
            source = in->older;
        } else {
            // Fits again in the other direction, overwriting fit and verdicts so that both belong
            // to the newer list.
            ok = fg_cam_fit(in->older, in->newer, &params, fit, verdicts);
        }
    }
    *source_is_older = source == in->older ? 1 : 0;
    // Uses the offset of the chosen source, as the two flips can differ.
    const int wide_off = source == in->older ? in->older_wide_off : in->newer_wide_off;
    if (wide_off > 0)
        for (u32 v = 0; v < fit->views; ++v) {
            float* a = fit->view[v].area;
            // A view spanning the whole display is widened on both sides: with a width of 320 and
            // an offset of 53, 0..319 becomes -53..372. This must precede the placement, which
            // compares view areas.
            if (a[0] <= 0 && a[2] >= in->display_w - 1) a[0] -= wide_off, a[2] += wide_off;
        }
    if (!ok) return false;
    // For n = 3 this is t = 0.25, the generated moment farthest from the source list and so the
    // one with the largest displacements.
    fg_cam_place(source, fit, verdicts, 1.0 / (in->n + 1), x, y, nullptr);
    // A single vertex held at the depth floor is enough to give up the fit.
    if (fit->clamped) {
        fit->ok = 0;
        fit->reason = "camera passes through geometry";
        return false;
    }
    return true;
}
