// The checks between a plan's contributions: the first in plan order wins, an exact duplicate is
// merged silently, agreement where two meet is allowed, anything else is reported and the later
// contribution left out.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>

#include "mod_system/mod_plan_steps.h"
#include "mod_system/mod_plan_text.h"

namespace HalcyneV4 {

namespace {

using Write = ModResolution::Write;
using Overlay = ModResolution::Overlay;

// Exclusive end, clamped instead of wrapping: a start of UINT64_MAX - 3 with length 10 gives
// UINT64_MAX. A wrapped end would make a span near the top seem to meet nothing.
std::uint64_t end_of(std::uint64_t start, std::uint64_t length) {
    return length > UINT64_MAX - start ? UINT64_MAX : start + length;
}

// (absolute start, guard bytes from there, replacement bytes, length) per owned span.
void for_each_owned_span(const Write& w,
                         const std::function<void(std::uint64_t, const std::uint8_t*, const std::uint8_t*,
                                                  std::uint64_t)>& visit) {
    // Without fields the write owns its whole replacement. With fields, the guard covers the full
    // window but only the field bytes are owned: address 0x1000 and a 2-byte field at offset 4
    // give a span at 0x1004, its guard pointer advanced by 4.
    if (w.fields.empty()) {
        visit(w.address, w.guard.data(), w.replace.data(), w.replace.size());
        return;
    }
    for (const Write::Field& f : w.fields) visit(w.address + f.offset, w.guard.data() + f.offset, f.bytes.data(), f.bytes.size());
}

// The pointers borrow from the Write, so a span is valid only while that write's guard,
// replacement and fields stay unchanged. The spans are rebuilt for each comparison and not stored.
struct Span {
    std::uint64_t start;
    const std::uint8_t* guard;
    const std::uint8_t* bytes;
    std::uint64_t length;
};

std::vector<Span> owned_spans(const Write& w) {
    std::vector<Span> spans;
    for_each_owned_span(w, [&](std::uint64_t start, const std::uint8_t* guard, const std::uint8_t* bytes,
                               std::uint64_t length) { spans.push_back({start, guard, bytes, length}); });
    return spans;
}

// Half-open ranges: [0, 4) and [4, 8) touch without overlapping.
bool spans_overlap(std::uint64_t a, std::uint64_t a_length, std::uint64_t b, std::uint64_t b_length) {
    return a < end_of(b, b_length) && b < end_of(a, a_length);
}

// Looks at owned bytes alone; guard windows that merely meet are handled in write_conflicts.
bool writes_overlap(const Write& a, const Write& b) {
    for (const Span& x : owned_spans(a)) {
        for (const Span& y : owned_spans(b)) {
            if (spans_overlap(x.start, x.length, y.start, y.length)) return true;
        }
    }
    return false;
}

// The first position, in `a`'s span order and ascending, where the two disagree on a guard or an
// owned byte.
std::optional<std::uint64_t> write_overlap_mismatch(const Write& a, const Write& b) {
    for (const Span& x : owned_spans(a)) {
        for (const Span& y : owned_spans(b)) {
            // The common part of both spans; when they are apart, lo is not below hi and the loop
            // does not run. [0x10, 0x18) and [0x14, 0x1c) are compared from 0x14 to 0x17, each
            // index taken relative to its own span.
            const std::uint64_t lo = std::max(x.start, y.start);
            const std::uint64_t hi = std::min(end_of(x.start, x.length), end_of(y.start, y.length));
            for (std::uint64_t p = lo; p < hi; ++p) {
                if (x.guard[p - x.start] != y.guard[p - y.start] || x.bytes[p - x.start] != y.bytes[p - y.start]) return p;
            }
        }
    }
    return std::nullopt;
}

// Accepts two shapes: a replacement as long as its guard, or fields inside the guard with no
// replacement. The span code indexes the guard without checks, so this must pass before a write is
// compared.
bool valid_write(const Write& w) {
    if (w.guard.empty()) return false;
    if (w.fields.empty()) return w.replace.size() == w.guard.size();
    if (!w.replace.empty()) return false;
    // Fields must ascend without overlapping, though they may touch: after a field at 0 with 4
    // bytes, the next may start at 4 but not at 3.
    std::uint64_t previous_end = 0;
    for (const Write::Field& f : w.fields) {
        // The offset is tested before it is subtracted, which would otherwise wrap. With an 8-byte
        // guard, offset 6 takes 2 bytes but not 3.
        if (f.bytes.empty() || f.offset < previous_end || f.offset > w.guard.size() ||
            f.bytes.size() > w.guard.size() - f.offset) {
            return false;
        }
        previous_end = f.offset + f.bytes.size();
    }
    return true;
}

// Package and feature are left out on purpose of the comparison's result: equal writes from two
// features count as one. The target is not compared either; the caller has matched it.
bool duplicate(const Write& a, const Write& b) {
    return a.address == b.address && a.guard == b.guard && a.replace == b.replace && a.fields == b.fields;
}

// Records the conflict twice, as a plain error and as a diagnostic with its parts. `what` must
// bring its own spaces on both sides.
void report(ModResolution& plan, const std::string& package, const std::string& feature, const char* what,
            const std::string& code, const std::string& related_package, const std::string& related_feature) {
    ModResolution::Diagnostic d;
    d.message = package + "/" + feature + what + code + " with " + related_package + "/" + related_feature;
    d.code = code;
    d.package = package;
    d.feature = feature;
    d.related_package = related_package;
    d.related_feature = related_feature;
    plan.errors.push_back(d.message);
    plan.diagnostics.push_back(std::move(d));
}

std::string byte_code(ModPatchTarget target, std::uint64_t p) { return overlap_resource(target, p, p); }

void filter_plugins(ModResolution& plan) {
    std::vector<ModResolution::Plugin> kept;
    for (ModResolution::Plugin& p : plan.plugins) {
        // Plugins collide by id alone. A repeat from the same package and feature is dropped
        // silently; from another owner it is reported, and the first stays.
        const auto k = std::find_if(kept.begin(), kept.end(), [&](const auto& k) { return k.id == p.id; });
        if (k == kept.end()) {
            kept.push_back(std::move(p));
        } else if (k->package != p.package || k->feature != p.feature) {
            report(plan, p.package, p.feature, " collides at ", "plugin:" + p.id, k->package, k->feature);
        }
    }
    plan.plugins = std::move(kept);
}

// Why `w` cannot join the kept writes, reported; false when it may.
bool write_conflicts(ModResolution& plan, const std::vector<Write>& kept, const Write& w) {
    for (const Write& k : kept) {
        if (k.target != w.target) continue;
        // True without a report: the caller drops the write, which is how an exact duplicate gets
        // merged.
        if (duplicate(k, w)) return true;
        // Guards are compared wherever the windows meet, even at bytes neither write owns, because
        // both describe the same place in the target. Windows [0, 8) and [4, 12) must agree on 4
        // to 7.
        const std::uint64_t lo = std::max(k.address, w.address);
        const std::uint64_t hi = std::min(end_of(k.address, k.guard.size()), end_of(w.address, w.guard.size()));
        for (std::uint64_t p = lo; p < hi; ++p) {
            if (k.guard[p - k.address] != w.guard[p - w.address]) {
                report(plan, w.package, w.feature, " has an incompatible guard at ", byte_code(w.target, p), k.package,
                       k.feature);
                return true;
            }
        }
        // The guards agree by now. Writes whose owned bytes stay apart can coexist, such as two
        // fields in one window.
        if (!writes_overlap(k, w)) continue;
        // With matching guards, only differing owned bytes can be found here. Overlapping writes
        // that put down the same bytes pass, and both are kept.
        if (const std::optional<std::uint64_t> p = write_overlap_mismatch(k, w)) {
            report(plan, w.package, w.feature, " collides at ", byte_code(w.target, *p), k.package, k.feature);
            return true;
        }
    }
    return false;
}

void filter_writes(ModResolution& plan) {
    std::vector<Write> kept;
    for (Write& w : plan.writes) {
        // An invalid write gets an error but no diagnostic, and is dropped before its spans are
        // used.
        if (!valid_write(w)) {
            plan.errors.push_back(w.package + "/" + w.feature + ": resolver emitted invalid write");
            continue;
        }
        // Moved only after the checks, since a report still needs its names. Each write is
        // compared with the kept ones alone, so a rejected write blocks nothing later.
        if (!write_conflicts(plan, kept, w)) kept.push_back(std::move(w));
    }
    plan.writes = std::move(kept);
}

// The first position of [start, start + length) where `bytes` and the overlay's payload differ.
std::optional<std::uint64_t> payload_mismatch(const Overlay& o, std::uint64_t start, const std::uint8_t* bytes,
                                              std::uint64_t length) {
    // Offsets and addresses are compared directly, so both must count positions in the same
    // target; the callers check that first. No common range means no mismatch.
    const std::uint64_t lo = std::max(o.offset, start);
    const std::uint64_t hi = std::min(end_of(o.offset, o.payload.size()), end_of(start, length));
    for (std::uint64_t p = lo; p < hi; ++p) {
        if (o.payload[p - o.offset] != bytes[p - start]) return p;
    }
    return std::nullopt;
}

bool overlay_conflicts(ModResolution& plan, const std::vector<Write>& writes, const std::vector<Overlay>& kept,
                       const Overlay& o) {
    for (const Write& w : writes) {
        if (w.target != o.target) continue;
        // Only owned bytes matter against an overlay: a payload may differ from a write's guard
        // where the write changes nothing.
        for (const Span& s : owned_spans(w)) {
            if (const std::optional<std::uint64_t> p = payload_mismatch(o, s.start, s.bytes, s.length)) {
                report(plan, o.package, o.feature, " collides at ", byte_code(o.target, *p), w.package, w.feature);
                return true;
            }
        }
    }
    for (const Overlay& k : kept) {
        if (k.target != o.target || !spans_overlap(k.offset, k.payload.size(), o.offset, o.payload.size())) continue;
        // An exact duplicate is dropped without a report. If only expected_sha256 differs, the
        // payloads still agree, so this pair raises no conflict.
        if (k.offset == o.offset && k.payload == o.payload && k.expected_sha256 == o.expected_sha256) return true;
        if (const std::optional<std::uint64_t> p = payload_mismatch(o, k.offset, k.payload.data(), k.payload.size())) {
            report(plan, o.package, o.feature, " collides at ", byte_code(o.target, *p), k.package, k.feature);
            return true;
        }
    }
    return false;
}

void filter_overlays(ModResolution& plan) {
    std::vector<Overlay> kept;
    for (Overlay& o : plan.overlays) {
        // Writes take precedence over overlays whatever their order in the plan; among overlays,
        // the earlier one wins.
        if (!overlay_conflicts(plan, plan.writes, kept, o)) kept.push_back(std::move(o));
    }
    plan.overlays = std::move(kept);
}

}  // namespace

// Writes must be filtered before overlays, which are checked against plan.writes: an invalid or
// rejected write must not push out an overlay.
void filter_plan_contributions(ModResolution& plan) {
    filter_plugins(plan);
    filter_writes(plan);
    filter_overlays(plan);
}

}  // namespace HalcyneV4
