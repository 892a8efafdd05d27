// The analysis: functions, labels, blocks and charges from the image and the manifest, the checks
// of the code against the manifest, and the choices the emitter reads.
#include "tools/recompiler/analysis.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "runtime/isa/digest.h"

namespace HalcyneV4::recomp_internal {

std::string strf(const char* f, ...) {
    char buf[512];
    va_list ap;
    va_start(ap, f);
    std::vsnprintf(buf, sizeof buf, f, ap);
    va_end(ap);
    return buf;
}

void fail(const std::string& msg) { throw RecompError(msg); }

namespace {

// Loads that cost 2 more than their instruction: LWC2 too in the game form.
bool costs_load(const Func& f, MipsOp op) { return mips_is_load(op) || (game(f) && op == MipsOp::Lwc2); }

// An access window reaches at most this many bytes; window_access names the accesses a window
// holds (with their width), window_step the instructions it runs past.
constexpr u32 k_window_bytes_max = 256;
bool window_access(MipsOp op, u32* n, bool* store) {
    switch (op) {
        case MipsOp::Lb: case MipsOp::Lbu: *n = 1; *store = false; return true;
        case MipsOp::Lh: case MipsOp::Lhu: *n = 2; *store = false; return true;
        case MipsOp::Lw: *n = 4; *store = false; return true;
        case MipsOp::Sb: *n = 1; *store = true; return true;
        case MipsOp::Sh: *n = 2; *store = true; return true;
        case MipsOp::Sw: *n = 4; *store = true; return true;
        default: return false;
    }
}
bool window_step(MipsOp op) {
    switch (op) {
        case MipsOp::Sll: case MipsOp::Srl: case MipsOp::Sra: case MipsOp::Sllv: case MipsOp::Srlv: case MipsOp::Srav:
        case MipsOp::Addu: case MipsOp::Subu: case MipsOp::And: case MipsOp::Or: case MipsOp::Xor: case MipsOp::Nor:
        case MipsOp::Slt: case MipsOp::Sltu: case MipsOp::Addiu: case MipsOp::Slti: case MipsOp::Sltiu:
        case MipsOp::Andi: case MipsOp::Ori: case MipsOp::Xori: case MipsOp::Lui:
            return true;
        default:
            return false;
    }
}

// The largest looping body whose registers are kept in locals.
constexpr size_t k_local_blocks_max = 16;
// The game form's drawing loops are larger (a strip builder, a face builder): their bodies keep
// the registers in locals up to this many blocks.
constexpr size_t k_local_blocks_max_game = 64;

// A packet writer's most blocks and fewest stores.
constexpr size_t k_packet_blocks_max = 4;
constexpr u32 k_packet_stores_min = 8;

}  // namespace

bool raises_trap(const Func& f, const Insn& i) {
    if (!data_words(f) || !untranslatable(i.op)) return false;
    if (f.spec->traps) return std::count(f.spec->traps->begin(), f.spec->traps->end(), i.run) != 0;
    if (i.op == MipsOp::SpecialOther && f.spec->quiet_words) return false;
    const u32 op = i.word >> 26;
    return op != 0x2F && op != 0x35 && op != 0x3C;
}

// The last word a function's code covers: its end, or past it the delay slot of its last
// transfer (a word that is also the next function's entry).
u32 code_end(const Func& f) {
    u32 e = f.end;
    for (const auto& [st, b] : f.blocks)
        if (b.has_transfer) e = std::max(e, b.transfer + 8);
    return e;
}

Analysis::Analysis(const GuestImage& img, const Manifest& m, const GenerateOptions& opt) : img_(img), m_(m), opt_(opt) {
    check_regions();
    make_functions();
    make_aliases();
    auto each = [&](auto&& fn) {
        for (auto& [entry, f] : funcs_)
            if (!f.untranslated) fn(f);
        for (auto& [entry, f] : aliases_) fn(f);
    };
    each([&](Func& f) { find_local_labels(f); });
    add_incoming_labels();
    for (auto& [entry, f] : aliases_) leave_labels_to_function(f);
    each([&](Func& f) {
        compare_resume_points(f);
        build_blocks(f);
    });
    each([&](Func& f) {
        fill_delay_charges(f);
        check_inline_charges(f);
        check_fall_through(f);
    });
    if (game_) find_drawing_callees();
}

// ---- manifest checks ----
void Analysis::check_regions() {
    if (m_.regions.empty()) fail(m_.source_name + ": no region");
    const u64 img_end = static_cast<u64>(img_.base) + img_.bytes.size();
    for (size_t i = 0; i < m_.regions.size(); ++i) {
        const Region& r = m_.regions[i];
        if (r.phys_lo < img_.base || r.phys_hi > img_end)
            fail(strf("region \"%s\" (0x%08X-0x%08X) lies outside the image (0x%08X-0x%08llX)", r.name.c_str(),
                      r.phys_lo, r.phys_hi, img_.base, static_cast<unsigned long long>(img_end)));
        for (size_t j = 0; j < i; ++j) {
            const Region& o = m_.regions[j];
            const u32 rsz = r.phys_hi - r.phys_lo, osz = o.phys_hi - o.phys_lo;
            if (r.phys_lo < o.phys_hi && o.phys_lo < r.phys_hi)
                fail("regions \"" + o.name + "\" and \"" + r.name + "\" overlap in the image");
            if (static_cast<u64>(r.run_lo) < static_cast<u64>(o.run_lo) + osz &&
                static_cast<u64>(o.run_lo) < static_cast<u64>(r.run_lo) + rsz)
                fail("regions \"" + o.name + "\" and \"" + r.name + "\" overlap in their run addresses");
        }
    }
    for (const auto& [lo, hi] : m_.patch_ranges) {
        const Region* r = region_of(lo);
        if (!r || !in_region(*r, hi - 4)) fail(strf("patch range 0x%08X-0x%08X lies in no region", lo, hi));
    }
    game_ = m_.regions.front().form->game;
    for (const Region& r : m_.regions)
        if (r.form->game != game_) fail("regions \"" + r.name + "\" and \"" + m_.regions.front().name + "\": game regions stand in a manifest of their own");
    if (game_ && m_.backend.present) fail(m_.source_name + ": a game manifest has no [backend]");
    if (game_ && !m_.patch_ranges.empty()) fail(m_.source_name + ": patch ranges are not part of the game form");
    if (!game_ && (!m_.gaps.empty() || !m_.aliases.empty())) fail(m_.source_name + ": gaps and aliases belong to the game form");
}

bool Analysis::in_gap(u32 a) const {
    for (const auto& [lo, hi] : m_.gaps)
        if (a >= lo && a < hi) return true;
    return false;
}

void Analysis::make_functions() {
    std::map<u32, const Region*> entries;
    for (const auto& spec : m_.functions) {
        const Region* r = region_of(spec.entry);
        if (!r) fail(strf("function 0x%08X lies in no region", spec.entry));
        if (!entries.emplace(spec.entry, r).second) fail(strf("function 0x%08X is listed twice", spec.entry));
    }
    for (u32 u : m_.untranslated) {
        const Region* r = region_of(u);
        if (!r) fail(strf("untranslated entry 0x%08X lies in no region", u));
        if (!entries.emplace(u, r).second) fail(strf("untranslated entry 0x%08X is also a function", u));
    }
    for (u32 e : m_.external)
        if (entries.count(e)) fail(strf("external address 0x%08X is also an entry", e));

    for (const auto& spec : m_.functions) {
        Func f;
        f.spec = &spec;
        f.region = entries.at(spec.entry);
        f.entry = spec.entry;
        const u32 key = key_of(*f.region, f.entry);
        f.name = m_.prefix + strf("func_%08X", key);
        f.code_name = spec.host_version ? "psx_lle_" + f.name : f.name;
        // The end: as given, else the next entry of the same region.
        std::optional<u32> next;
        for (auto it = entries.upper_bound(f.entry); it != entries.end(); ++it)
            if (it->second == f.region) {
                next = it->first;
                break;
            }
        if (spec.end) {
            if (*spec.end <= f.entry) fail(strf("%s: end 0x%08X does not lie above the entry", fname(f).c_str(), *spec.end));
            // Untranslated stubs own no words: a function's code may run past them. Data words
            // with their traps named may too: a block may hold the next entry's word after a trap.
            bool past_stubs_only = true;
            for (auto it = entries.upper_bound(f.entry); it != entries.end() && it->first < *spec.end; ++it)
                if (it->second == f.region && !std::count(m_.untranslated.begin(), m_.untranslated.end(), it->first))
                    past_stubs_only = false;
            if (next && *spec.end > *next && !spec.straight_run && !spec.traps && !past_stubs_only)
                fail(strf("%s: end 0x%08X runs past the next entry 0x%08X", fname(f).c_str(), *spec.end, *next));
            if (*spec.end - f.region->run_lo > f.region->phys_hi - f.region->phys_lo)
                fail(strf("%s: end 0x%08X lies outside region \"%s\"", fname(f).c_str(), *spec.end, f.region->name.c_str()));
            f.end = *spec.end;
        } else if (next) {
            f.end = *next;
        } else {
            fail(fname(f) + ": no end (give \"end\" or a following entry)");
        }
        for (u32 b : spec.bodies)
            if (std::find(spec.resume.begin(), spec.resume.end(), b) == spec.resume.end())
                fail(strf("%s: body 0x%08X is not one of its resume points", fname(f).c_str(), b));
        f.bodies.insert(spec.bodies.begin(), spec.bodies.end());
        for (const auto& jt : spec.jump_tables) {
            f.jump_tables[jt.at] = &jt;
            if (!jt.table) continue;
            const u32 lo = *jt.table, hi = lo + 4 * static_cast<u32>(jt.targets.size());
            if (lo < f.entry || hi >= f.end)
                fail(strf("%s: the table 0x%08X-0x%08X of the jump at 0x%08X does not lie inside it with code after it",
                          fname(f).c_str(), lo, hi, jt.at));
            for (u32 a = lo; a < hi; a += 4) f.data.insert(a);
        }
        f.load_delay.insert(spec.load_delay.begin(), spec.load_delay.end());
        f.restore_escape.insert(spec.restore_escape.begin(), spec.restore_escape.end());
        f.inline_charge.insert(spec.inline_charge.begin(), spec.inline_charge.end());
        // Data executed as game code keeps the processor's load delay where a manifest names it.
        if (!f.load_delay.empty() && !f.region->form->load_delay_sites && !(f.region->form->game && spec.data_words))
            fail(strf("%s: load-delay sites are not part of form \"%s\"", fname(f).c_str(), f.region->form->name));
        check_game_keys(f);
        funcs_.emplace(f.entry, std::move(f));
    }
    for (u32 u : m_.untranslated) {
        Func f;
        f.region = entries.at(u);
        f.entry = u;
        f.end = u + 4;
        f.untranslated = true;
        f.name = f.code_name = m_.prefix + strf("func_%08X", key_of(*f.region, u));
        f.file = f.region->file;
        if (game_ && f.file.empty()) fail(strf("untranslated entry 0x%08X: no file (give its region one)", u));
        funcs_.emplace(u, std::move(f));
    }
}

// The keys of the game form, and the BIOS keys it has no use for.
void Analysis::check_game_keys(Func& f) const {
    const FunctionSpec& s = *f.spec;
    if (!game(f)) {
        if (!s.file.empty() || s.hooks || !s.rowless.empty() || s.falls_into || !s.delay_blocks.empty() || s.data_words ||
            s.straight_run)
            fail(fname(f) + ": file, hooks, rowless, falls_into, delay_blocks, data_words and straight_run belong to the game form");
        return;
    }
    if (!s.bodies.empty() || s.host_version || !s.restore_escape.empty() || !s.inline_charge.empty())
        fail(fname(f) + ": bodies, host_version, restore_escape and inline_charge are not part of the game form");
    f.file = s.file.empty() ? f.region->file : s.file;
    if (f.file.empty()) fail(fname(f) + ": no file (give it or its region one)");
    for (u32 a : s.rowless)
        if (std::find(s.resume.begin(), s.resume.end(), a) == s.resume.end())
            fail(strf("%s: rowless 0x%08X is not one of its resume points", fname(f).c_str(), a));
    f.rowless.insert(s.rowless.begin(), s.rowless.end());
    f.delay_blocks.insert(s.delay_blocks.begin(), s.delay_blocks.end());
    if ((s.quiet_words || !s.no_target.empty()) && !s.data_words) fail(fname(f) + ": quiet_words and no_target need data_words");
    for (u32 a : s.no_target) {
        if (a < f.entry || a >= f.end) fail(strf("0x%08X: no_target outside %s", a, fname(f).c_str()));
        const MipsOp op = mips_decode(word_at(*f.region, a));
        if (op != MipsOp::Jr) fail(strf("0x%08X: no_target at no jr", a));
    }
    if (s.traps && !s.data_words) fail(fname(f) + ": traps need data_words");
    for (u32 a : s.traps ? *s.traps : std::vector<u32>{}) {
        if (a < f.entry || a >= f.end) fail(strf("0x%08X: trap outside %s", a, fname(f).c_str()));
        const u32 w = word_at(*f.region, a), op = w >> 26;
        if (!untranslatable(mips_decode(w)) || op == 0x2F || op == 0x35 || op == 0x3C)
            fail(strf("0x%08X: trap at the word 0x%08X, which is no word without an instruction", a, w));
    }
}

// Each alias family is one more function over its routine's code: its blocks start at the
// alias entries and the resume points, and it holds no block at the routine's first word.
void Analysis::make_aliases() {
    for (const AliasSpec& a : m_.aliases) {
        const Region* r = region_of(a.routine);
        if (!r || !in_region(*r, a.end - 4)) fail(strf("alias family 0x%08X lies in no region", a.routine));
        auto spec = std::make_unique<FunctionSpec>();
        spec->entry = a.routine;
        spec->end = a.end;
        spec->resume = a.resume;
        Func f;
        f.spec = spec.get();
        f.alias = &a;
        f.region = r;
        f.entry = a.routine;
        f.end = a.end;
        f.name = f.code_name = m_.prefix + strf("psx_alias_body_%08X", key_of(*r, a.routine));
        f.file = a.file.empty() ? r->file : a.file;
        if (f.file.empty()) fail(strf("alias family 0x%08X: no file (give it or its region one)", a.routine));
        for (size_t i = 0; i < a.entries.size(); ++i) {
            if (i && a.entries[i] <= a.entries[i - 1]) fail(strf("alias family 0x%08X: entries must rise", a.routine));
            if (funcs_.count(a.entries[i])) fail(strf("alias entry 0x%08X is also a function", a.entries[i]));
            f.alias_entries.insert(a.entries[i]);
        }
        if (!aliases_.emplace(a.routine, std::move(f)).second) fail(strf("alias family 0x%08X is listed twice", a.routine));
        alias_specs_.push_back(std::move(spec));
    }
}
// A word of the routine past the body's start that only the function translates.
bool Analysis::function_only(const AliasSpec& a, u32 w) {
    for (const auto& [lo, hi] : a.function_only)
        if (w >= lo && w < hi) return true;
    return false;
}
bool Analysis::is_alias_entry(u32 a) const {
    for (const auto& [r, f] : aliases_)
        if (f.alias_entries.count(a)) return true;
    return false;
}

// The function whose code holds `a` (entry <= a < end), or null.
Func* Analysis::owner_of(u32 a) {
    auto it = funcs_.upper_bound(a);
    if (it == funcs_.begin()) return nullptr;
    --it;
    Func& f = it->second;
    return (a >= f.entry && a < f.end) ? &f : nullptr;
}
bool Analysis::is_external(u32 a) const { return std::find(m_.external.begin(), m_.external.end(), a) != m_.external.end(); }

// ---- labels ----
void Analysis::add_label(Func& f, u32 a, std::string why) {
    if (a == f.entry || f.alias_entries.count(a)) return;
    if (f.alias && (a < f.alias->start || function_only(*f.alias, a))) return;  // the function's alone
    // Inside a patch range every instruction starts a guarded block, a resume-switch case
    // without a continuation or key: a transfer there needs no resume point of its own.
    if (patch_range_of(a) >= 0) return;
    f.labels.emplace(a, std::move(why));
}

// A transfer word in the delay slot of another transfer (data words only): on that path it has
// no effect; it decides only where it is a block of its own.
bool Analysis::in_delay_slot(const Func& f, u32 a) const {
    return a > f.entry && !f.data.count(a - 4) && mips_is_transfer(insn_at(f, a - 4).op);
}

void Analysis::find_local_labels(Func& f) {
    for (u32 a = f.entry; a < f.end; a += 4) {
        if (f.data.count(a)) continue;
        const Insn i = insn_at(f, a);
        if (untranslatable(i.op) && !data_words(f))
            fail(strf("0x%08X: word 0x%08X in %s is no instruction the generator translates", a, i.word, fname(f).c_str()));
        const Kind k = kind_of(i.op, i.word);
        if (k == Kind::None) continue;
        if (data_words(f) && in_delay_slot(f, a) && !f.delay_blocks.count(a)) continue;
        if (f.spec->straight_run) fail(strf("0x%08X: a transfer in the straight run %s", a, fname(f).c_str()));
        const u32 d = a + 4;
        // Data words with their traps named may end at a stub's word: the stub owns no words.
        const bool delay_at_next =
            d == f.end && ((is_entry(d) && (!funcs_.at(d).untranslated || f.spec->traps)) || (game(f) && in_gap(d)));
        if (d >= f.end && !delay_at_next)
            fail(strf("0x%08X: the delay slot of the transfer in %s lies past its end 0x%08X", a, fname(f).c_str(), f.end));
        if (f.data.count(d)) fail(strf("0x%08X: the delay slot of 0x%08X is a table word", d, a));
        const Insn ds = insn_at(f, d);
        if (mips_is_transfer(ds.op) && !data_words(f)) fail(strf("0x%08X: a transfer in the delay slot of 0x%08X", d, a));
        if ((k == Kind::JumpReg || k == Kind::CallReg) && mips_dest_reg(ds.op, ds.word) == mips_rs(i.word) && mips_rs(i.word) != 0)
            fail(strf("0x%08X: the delay slot writes the jump register of 0x%08X", d, a));
        if (k == Kind::CallReg && mips_rd(i.word) == mips_rs(i.word))
            fail(strf("0x%08X: jalr links into its own jump register", a));
        const u32 n = a + 8;
        auto fixed = [&](u32 t, const char* what) {
            if (t >= f.entry && t < f.end)
                add_label(f, t, strf("%s of 0x%08X", what, a));
            else
                f.outgoing.emplace_back(t, a);
        };
        switch (k) {
            case Kind::Cond:
                fixed(mips_branch_target(a, i.word), "branch target");
                fixed(n, "not-taken successor");
                break;
            case Kind::CondCall:
                f.outgoing.emplace_back(mips_branch_target(a, i.word), a);
                fixed(n, "return address");
                break;
            case Kind::Always:
                fixed(mips_branch_target(a, i.word), "branch target");
                break;
            case Kind::Jump:
                fixed(mips_jump_target(a, i.word), "jump target");
                break;
            case Kind::Call:
                f.outgoing.emplace_back(mips_jump_target(a, i.word), a);
                if (n < f.end) add_label(f, n, strf("return address of 0x%08X", a));
                break;
            case Kind::CallReg:
                if (n < f.end) add_label(f, n, strf("return address of 0x%08X", a));
                break;
            case Kind::JumpReg:
                break;
            case Kind::None:
                break;
        }
        if (auto jt = f.jump_tables.find(a); jt != f.jump_tables.end()) {
            if (k != Kind::JumpReg) fail(strf("0x%08X: jump table at an instruction that is no jr", a));
            for (u32 t : jt->second->targets) {
                if (t < f.entry || t >= f.end)
                    fail(strf("0x%08X: jump-table target 0x%08X lies outside %s", a, t, fname(f).c_str()));
                add_label(f, t, strf("jump-table target of 0x%08X", a));
            }
        }
    }
    // The way back into compiled code after the interpreter ran a changed patch range: the
    // first word after the range, unless it is the delay slot of the range's last word.
    for (const auto& [lo, hi] : m_.patch_ranges)
        if (lo >= f.entry && hi < f.end && !mips_is_transfer(insn_at(f, hi - 4).op))
            add_label(f, hi, strf("end of the patch range 0x%08X-0x%08X", lo, hi));
    for (u32 a : f.spec->incoming) {
        if (a <= f.entry || a >= f.end) fail(strf("0x%08X: incoming label outside %s (or at its entry)", a, fname(f).c_str()));
        add_label(f, a, "incoming from code not in the image");
    }
    for (u32 a : f.delay_blocks) {
        if (a <= f.entry || a >= f.end || !in_delay_slot(f, a))
            fail(strf("0x%08X: delay-slot block of %s at no delay slot of its own code", a, fname(f).c_str()));
        add_label(f, a, "delay-slot block");
    }
    // Straight-line code that reaches the end leaves for the next address.
    const u32 last = f.end - 4;
    bool leaves = mips_is_transfer(insn_at(f, last).op);
    if (!leaves && last > f.entry && !f.data.count(last - 4)) {
        const Insn p = insn_at(f, last - 4);
        const Kind pk = kind_of(p.op, p.word);
        leaves = pk != Kind::None;  // a conditional branch's not-taken edge was added above
    }
    if (!leaves) f.outgoing.emplace_back(f.end, last);
    check_sites(f);
}

void Analysis::check_sites(const Func& f) {
    for (const auto& [at, jt] : f.jump_tables)
        if (at < f.entry || at >= f.end) fail(strf("0x%08X: jump table outside %s", at, fname(f).c_str()));
    for (u32 a : f.load_delay) {
        if (a < f.entry || a + 4 >= f.end) fail(strf("0x%08X: load-delay site outside %s", a, fname(f).c_str()));
        const Insn l = insn_at(f, a), n = insn_at(f, a + 4);
        if (!mips_is_load(l.op) || l.op == MipsOp::Lwl || l.op == MipsOp::Lwr)
            fail(strf("0x%08X: load-delay site is no plain load", a));
        const u32 rt = mips_rt(l.word);
        if (rt == 0 || !(mips_source_mask(n.op, n.word) & (1u << rt)))
            fail(strf("0x%08X: the instruction after the load-delay site does not read its register", a));
        if (mips_dest_reg(n.op, n.word) == rt || mips_is_transfer(n.op) || n.op == MipsOp::Syscall || n.op == MipsOp::Break ||
            f.labels.count(a + 4) || f.load_delay.count(a + 4))
            fail(strf("0x%08X: the instruction after the load-delay site cannot run in the load's shadow", a));
    }
    for (u32 a : f.restore_escape) {
        if (a < f.entry || a >= f.end) fail(strf("0x%08X: restore-escape site outside %s", a, fname(f).c_str()));
        const Kind k = kind_of(insn_at(f, a).op, insn_at(f, a).word);
        if (k != Kind::JumpReg && k != Kind::CallReg && k != Kind::Call && k != Kind::Jump)
            fail(strf("0x%08X: restore-escape site is no jump", a));
    }
}

void Analysis::add_incoming_labels() {
    auto incoming = [&](const Func& f) {
        for (const auto& [t, from] : f.outgoing) {
            if (t & 3u) fail(strf("0x%08X: transfer to the misaligned address 0x%08X", from, t));
            if (is_alias_entry(t)) continue;
            Func* g = owner_of(t);
            if (g && !g->untranslated) {
                if (t != g->entry) add_label(*g, t, strf("target of 0x%08X in %s", from, fname(f).c_str()));
                continue;
            }
            if (is_entry(t) || is_external(t) || in_gap(t)) continue;
            fail(strf("0x%08X: transfer target 0x%08X is no entry, no code of a function and not listed as external",
                      from, t));
        }
    };
    for (auto& [entry, f] : funcs_) incoming(f);
    for (auto& [entry, f] : aliases_) incoming(f);
}

// A label of the alias routine's own function that the function gives a row (it is not rowless
// there) is the function's alone: the body keeps it as a block start, so its blocks are the
// function's, but gives it no row and no resume case, and must never reach it.
void Analysis::leave_labels_to_function(Func& alias) {
    const auto it = funcs_.find(alias.entry);
    if (it == funcs_.end() || it->second.untranslated) return;
    const Func& fn = it->second;
    for (auto l = alias.labels.begin(); l != alias.labels.end();) {
        if (fn.labels.count(l->first) && !fn.rowless.count(l->first)) {
            alias.function_labels.insert(l->first);
            l = alias.labels.erase(l);
        } else {
            ++l;
        }
    }
}

void Analysis::compare_resume_points(Func& f) {
    std::set<u32> expected(f.spec->resume.begin(), f.spec->resume.end());
    for (const auto& [a, why] : f.labels)
        if (f.data.count(a)) fail(strf("0x%08X: a table word of %s is a resume point (%s)", a, fname(f).c_str(), why.c_str()));
    // A shard has no manifest of its own to check against: its resume points are the code's.
    if (opt_.shard) return;
    std::string problems;
    for (u32 e : expected)
        if (!f.labels.count(e))
            problems += strf("\n  0x%08X: expected by the manifest, but the code makes no resume point there", e);
    for (const auto& [a, why] : f.labels)
        if (!expected.count(a))
            problems += strf("\n  0x%08X: resume point (%s) missing from the manifest", a, why.c_str());
    if (!problems.empty()) fail(fname(f) + ": resume points differ from the manifest:" + problems);
}

int Analysis::patch_range_of(u32 a) const {
    for (size_t i = 0; i < m_.patch_ranges.size(); ++i)
        if (a >= m_.patch_ranges[i].first && a < m_.patch_ranges[i].second) return static_cast<int>(i);
    return -1;
}

void Analysis::build_blocks(Func& f) {
    const FormRules& form = *f.region->form;
    std::set<u32> starts{f.entry};
    for (const auto& [a, why] : f.labels) starts.insert(a);
    f.switch_cases.insert(starts.begin(), starts.end());
    f.switch_cases.erase(f.entry);
    starts.insert(f.alias_entries.begin(), f.alias_entries.end());  // selected by the entry argument
    starts.insert(f.function_labels.begin(), f.function_labels.end());  // blocks as in the function
    // Inside a patch range every instruction is a block of its own, except a delay slot, and
    // the code after the range starts a new block.
    auto is_delay = [&](u32 a) { return a > f.entry && !f.data.count(a - 4) && mips_is_transfer(insn_at(f, a - 4).op); };
    for (u32 a = f.entry; a < f.end; a += 4) {
        if (patch_range_of(a) < 0) continue;
        if (!(is_delay(a) && patch_range_of(a - 4) >= 0)) {
            starts.insert(a);
            if (a != f.entry) f.switch_cases.insert(a);
        }
        const u32 next = a + 4;
        if (next < f.end && patch_range_of(next) < 0 && !is_delay(next)) starts.insert(next);
    }
    u32 pos = f.entry;
    while (pos < f.end) {
        if (f.data.count(pos)) {  // reached only past an unconditional transfer (checked below)
            pos += 4;
            continue;
        }
        Block b;
        b.start = pos;
        b.guard = patch_range_of(pos);
        u32 n = 0, loads = 0;
        u32 a = pos;
        for (;;) {
            if (a >= f.end) {
                b.stop = a;
                b.falls_off = true;
                pos = a;
                break;
            }
            if (a != b.start && starts.count(a)) {
                b.stop = a;
                b.falls_through = true;
                pos = a;
                break;
            }
            if (f.data.count(a)) fail(strf("0x%08X: code runs into the table at 0x%08X", a - 4, a));
            const Insn i = insn_at(f, a);
            ++n;
            loads += costs_load(f, i.op);
            b.writes_sr = b.writes_sr || (i.op == MipsOp::Mtc0 && mips_rd(i.word) == 12);
            if (f.spec && f.spec->traps && raises_trap(f, i)) b.traps = true;
            if (mips_is_transfer(i.op) && !b.traps) {
                b.has_transfer = true;
                b.transfer = a;
                const u32 d = a + 4;
                if (d >= f.end || starts.count(d)) {
                    const Insn ds = form.game || form.delay_label_single ? insn_at(f, d) : Insn{};
                    b.delay_inline = true;
                    b.stop = d;
                    if (form.game) {  // the delay slot stays in the block, charged with it
                        ++n;
                        loads += costs_load(f, ds.op);
                        b.writes_sr = b.writes_sr || (ds.op == MipsOp::Mtc0 && mips_rd(ds.word) == 12);
                    } else if (form.delay_label_single) {
                        b.delay_charge = form.insn_cost + 2 * mips_is_load(ds.op);
                    }
                    pos = d;
                } else {
                    const Insn ds = insn_at(f, d);
                    ++n;
                    loads += costs_load(f, ds.op);
                    b.writes_sr = b.writes_sr || (ds.op == MipsOp::Mtc0 && mips_rd(ds.word) == 12);
                    b.stop = d + 4;
                    pos = d + 4;
                    if (pos < f.end) starts.insert(pos);  // not reached by falling through
                }
                break;
            }
            a += 4;
        }
        b.words = n;
        b.charge = form.insn_cost * n + 2 * loads;
        f.blocks.emplace(b.start, b);
    }
}

// Blocks with inline charges join the batch until their transfer commits it: they must make
// no access that could see the uncommitted cycles.
void Analysis::check_inline_charges(const Func& f) const {
    if (f.spec->resume_compare && f.switch_cases.empty())
        fail(fname(f) + ": resume_compare without resume points");
    for (u32 a : f.inline_charge) {
        auto it = f.blocks.find(a);
        if (it == f.blocks.end()) fail(strf("0x%08X: inline charge at no block start of %s", a, fname(f).c_str()));
        const Block& b = it->second;
        for (u32 x = b.start; x < b.stop || (b.delay_inline && x == b.stop); x += 4) {
            const MipsOp op = insn_at(f, x).op;
            if (mips_accesses_memory(op) || op == MipsOp::Syscall || op == MipsOp::Break || op == MipsOp::Mfhi ||
                op == MipsOp::Mflo)
                fail(strf("0x%08X: the block at 0x%08X with an inline charge accesses memory or the runtime", x, a));
            if (b.delay_inline && x == b.stop) break;
        }
    }
}

void Analysis::fill_delay_charges(Func& f) {
    if (f.region->form->delay_label_single || game(f)) return;
    for (auto& [start, b] : f.blocks) {
        if (!b.delay_inline) continue;
        const u32 d = b.transfer + 4;
        if (d < f.end) {
            b.delay_charge = f.blocks.at(d).charge;
        } else {
            const Func& next = funcs_.at(d);
            b.delay_charge = next.blocks.at(d).charge;
        }
    }
}

// Game form: a function whose code runs off its end names the entry it runs into (falls_into).
void Analysis::check_fall_through(const Func& f) const {
    if (!game(f)) return;
    bool off = false;
    for (const auto& [st, b] : f.blocks) off = off || (b.falls_off && !b.has_transfer && !b.traps);
    if (f.alias) {
        if (off) fail(strf("alias family 0x%08X runs off its end 0x%08X", f.entry, f.end));
        // The blocks that run from an alias entry or a resume case (the game form has no patch
        // ranges, so its resume cases are its labels).
        std::set<u32> from(f.alias_entries);
        for (const auto& [a, why] : f.labels) from.insert(a);
        const bool bounded = f.alias->start || !f.alias->function_only.empty();
        // Every word a reachable block runs and every address of the routine it goes on at: a
        // transfer into the function's own words need not meet a block start of the body.
        auto check = [&](u32 w) {
            if (w < f.entry || w >= f.end) return;  // another routine's code
            if (w < f.alias->start)
                fail(strf("alias family 0x%08X reaches 0x%08X before its start 0x%08X", f.entry, w, f.alias->start));
            if (function_only(*f.alias, w))
                fail(strf("alias family 0x%08X reaches 0x%08X, which is the function's alone", f.entry, w));
        };
        for (u32 st : from)
            for (u32 b : reachable(f, st)) {
                const Block& bl = f.blocks.at(b);
                if (bounded) {
                    for (u32 w = b; w < bl.stop; w += 4) check(w);
                    if (bl.falls_through) check(bl.stop);
                    if (bl.has_transfer) {
                        const Insn t = insn_at(f, bl.transfer);
                        const Kind k = kind_of(t.op, t.word);
                        if (k == Kind::Cond || k == Kind::Always) check(mips_branch_target(t.run, t.word));
                        if (k == Kind::Jump) check(mips_jump_target(t.run, t.word));
                    }
                }
                if (f.function_labels.count(b))
                    fail(strf("alias family 0x%08X reaches 0x%08X, whose row its function's keeps", f.entry, b));
            }
        return;
    }
    if (f.spec->straight_run) return;  // the end-of-text exit
    const auto& into = f.spec->falls_into;
    if (off && !into) fail(strf("%s runs off its end into 0x%08X: give falls_into", fname(f).c_str(), f.end));
    if (!off && into) fail(strf("%s: falls_into 0x%08X, but its code never runs off its end", fname(f).c_str(), *into));
    if (off && *into != f.end) fail(strf("%s runs into 0x%08X, not falls_into 0x%08X", fname(f).c_str(), f.end, *into));
}

// ---- access windows ----
// The access windows of a game body's block: runs of two or more loads and stores through one
// base register, with only ALU steps between them and the base unchanged, each tested once.
// Anything else in the block (a GTE access, a multiply, a load's delay pair, a call out) ends
// every run: only out-of-line code changes what the test reads.
void Analysis::plan_windows(const Func& f, const Block& b, u32 body_end, std::vector<Window>& windows,
                            std::map<u32, u32>& window_at) const {
    if (!f.region->form->game || named_traps(f)) return;
    struct Run {
        std::vector<std::pair<u32, bool>> at;  // access address, store
        i32 lo = 0, hi = 0;
    };
    std::map<u32, Run> open;  // by base register
    auto close = [&](u32 base) {
        auto it = open.find(base);
        if (it == open.end()) return;
        const Run& r = it->second;
        if (r.at.size() >= 2 && static_cast<u32>(r.hi - r.lo) <= k_window_bytes_max) {
            Window w;
            w.index = static_cast<u32>(windows.size());
            w.base = base;
            w.lo = r.lo;
            w.len = static_cast<u32>(r.hi - r.lo);
            w.first = r.at.front().first;
            for (const auto& [a, st] : r.at) {
                (st ? w.stores : w.loads) = true;
                window_at[a] = w.index;
            }
            windows.push_back(w);
        }
        open.erase(it);
    };
    auto close_all = [&] {
        while (!open.empty()) close(open.begin()->first);
    };
    for (u32 a = b.start; a < body_end; a += 4) {
        const Insn i = insn_at(f, a);
        u32 n = 0;
        bool store = false;
        const bool storage = f.spec && f.spec->straight_run && i.word == 0;
        if (f.data.count(a) || f.load_delay.count(a) || storage) {
            close_all();
            if (f.load_delay.count(a)) a += 4;
            continue;
        }
        if (window_access(i.op, &n, &store) && mips_rs(i.word) != 0) {
            const u32 base = mips_rs(i.word);
            const i32 off = static_cast<i32>(mips_simm(i.word));
            auto [it, fresh] = open.try_emplace(base);
            Run& r = it->second;
            if (fresh) {
                r.lo = off;
                r.hi = off + static_cast<i32>(n);
            } else {
                r.lo = std::min(r.lo, off);
                r.hi = std::max(r.hi, off + static_cast<i32>(n));
            }
            r.at.push_back({a, store});
            if (!store && mips_rt(i.word) != 0) close(mips_rt(i.word));
            continue;
        }
        if (window_step(i.op)) {
            const bool r_type = mips_op(i.word) == 0;
            const u32 d = r_type ? mips_rd(i.word) : mips_rt(i.word);
            if (d != 0) close(d);
            continue;
        }
        if (i.word == 0) continue;  // nop
        close_all();
    }
    close_all();
}

// ---- the bodies with locals ----
// The game form's drawing code: a block of `blocks` runs a GTE command.
bool Analysis::draws(const Func& f, const std::set<u32>& blocks) const {
    if (!game(f)) return false;
    for (u32 s : blocks) {
        const Block& b = f.blocks.at(s);
        for (u32 a = b.start; a < b.stop; a += 4)
            if (!f.data.count(a) && insn_at(f, a).op == MipsOp::Cop2Cmd) return true;
    }
    return false;
}

// The game form's packet writers: a short body (a few blocks) that makes many stores, run per
// drawn triangle; in locals their stores are made in line through the switch word.
bool Analysis::writes_packet(const Func& f, const std::set<u32>& blocks) const {
    if (!game(f) || blocks.size() > k_packet_blocks_max) return false;
    u32 stores = 0;
    for (u32 s : blocks) {
        const Block& b = f.blocks.at(s);
        for (u32 a = b.start; a < b.stop; a += 4) {
            if (f.data.count(a)) continue;
            const MipsOp op = insn_at(f, a).op;
            if (op == MipsOp::Sw || op == MipsOp::Sh || op == MipsOp::Sb) ++stores;
        }
    }
    return stores >= k_packet_stores_min;
}

// The game form's routines a drawing body calls: they run per drawn triangle too (a screen
// test, a depth key), so their bodies keep the registers in locals as the caller's do.
void Analysis::find_drawing_callees() {
    std::vector<const Func*> todo;
    auto note = [&](const Func& g) {
        for (const auto& [s, b] : g.blocks) {
            if (!b.has_transfer) continue;
            const Insn t = insn_at(g, b.transfer);
            const Kind k = kind_of(t.op, t.word);
            u32 to = 0;
            if (k == Kind::Call || k == Kind::Jump) to = mips_jump_target(t.run, t.word);
            else if (k == Kind::Cond || k == Kind::CondCall || k == Kind::Always) to = mips_branch_target(t.run, t.word);
            else continue;
            if (to >= g.entry && to < g.end) continue;
            const auto it = funcs_.find(to);
            if (it != funcs_.end() && game(it->second) && drawing_callees_.insert(to).second) todo.push_back(&it->second);
        }
    };
    auto drawing = [&](const Func& g) {
        if (!game(g)) return;
        std::set<u32> all;
        for (const auto& [s, b] : g.blocks) all.insert(s);
        if (draws(g, all)) note(g);
    };
    for (const auto& [e, g] : funcs_) drawing(g);
    for (const auto& [e, g] : aliases_) drawing(g);
    while (!todo.empty()) {
        const Func* g = todo.back();
        todo.pop_back();
        note(*g);
    }
}

// A transfer from one of `blocks` back to one of them at or before itself.
bool Analysis::loops(const Func& f, const std::set<u32>& blocks) const {
    for (u32 s : blocks) {
        const Block& b = f.blocks.at(s);
        if (!b.has_transfer) continue;
        const Insn t = insn_at(f, b.transfer);
        auto back = [&](u32 x) { return x <= s && blocks.count(x); };
        switch (kind_of(t.op, t.word)) {
            case Kind::Cond:
            case Kind::Always:
                if (back(mips_branch_target(t.run, t.word))) return true;
                break;
            case Kind::Jump:
                if (back(mips_jump_target(t.run, t.word))) return true;
                break;
            case Kind::JumpReg:
                if (auto jt = f.jump_tables.find(t.run); jt != f.jump_tables.end())
                    for (u32 x : jt->second->targets)
                        if (back(x)) return true;
                break;
            default: break;
        }
    }
    return false;
}

bool Analysis::waits_on_memory(const Func& f, u32 branch, u32 target) const {
    if (!game(f) || opt_.shard || data_words(f) || target > branch || target < f.entry || !f.blocks.count(target))
        return false;
    // What the round writes, then each read against what was written before it in the round.
    u32 writes = 0;
    std::vector<Insn> round;
    for (u32 a = target; a <= branch + 4; a += 4) {
        const Insn i = insn_at(f, a);
        const MipsRoles& r = mips_roles(i.op);
        if (f.load_delay.count(a) || untranslatable(i.op)) return false;
        if (a == branch ? r.branch != MipsBranch::Cond : r.branch != MipsBranch::None) return false;
        if (r.access != MipsAccess::None && r.access != MipsAccess::Load) return false;
        // Only the general registers: no coprocessor, no HI/LO, no system call or trap.
        switch (i.op) {
            case MipsOp::Syscall: case MipsOp::Break: case MipsOp::Mfhi: case MipsOp::Mthi: case MipsOp::Mflo:
            case MipsOp::Mtlo: case MipsOp::Mult: case MipsOp::Multu: case MipsOp::Div: case MipsOp::Divu:
            case MipsOp::Mfc0: case MipsOp::Mtc0: case MipsOp::Rfe: case MipsOp::Mfc2: case MipsOp::Cfc2:
            case MipsOp::Mtc2: case MipsOp::Ctc2: case MipsOp::Cop2Cmd:
                return false;
            default: break;
        }
        writes |= 1u << mips_dest_reg(i.op, i.word);
        round.push_back(i);
    }
    writes &= ~1u;
    u32 written = 0;
    for (const Insn& i : round) {
        if (mips_source_mask(i.op, i.word) & writes & ~written) return false;  // carried from the last round
        written |= 1u << mips_dest_reg(i.op, i.word);
    }
    return true;
}

std::set<u32> Analysis::reachable(const Func& f, u32 from) const {
    std::set<u32> seen;
    std::vector<u32> todo{from};
    while (!todo.empty()) {
        const u32 s = todo.back();
        todo.pop_back();
        if (!seen.insert(s).second) continue;
        const Block& b = f.blocks.at(s);
        auto add = [&](u32 t) {
            if (t >= f.entry && t < f.end && f.blocks.count(t)) todo.push_back(t);
        };
        if (b.falls_through) add(b.stop);
        if (!b.has_transfer) continue;
        const Insn t = insn_at(f, b.transfer);
        switch (kind_of(t.op, t.word)) {
            case Kind::Cond: add(mips_branch_target(t.run, t.word)); add(t.run + 8); break;
            case Kind::CondCall: add(t.run + 8); break;
            case Kind::Always: add(mips_branch_target(t.run, t.word)); break;
            case Kind::Jump: add(mips_jump_target(t.run, t.word)); break;
            case Kind::JumpReg:
                if (auto jt = f.jump_tables.find(t.run); jt != f.jump_tables.end())
                    for (u32 x : jt->second->targets) add(x);
                break;
            default: break;
        }
    }
    return seen;
}

bool Analysis::keeps_locals(const Func& f, const std::set<u32>& blocks) const {
    // Locals pay only where the body runs its blocks again, and most in a tight loop, or where
    // it is run per drawn triangle (the game's straight drawing code, which runs GTE commands or
    // writes packets);
    // elsewhere they cost the compiler far more than they save (three times the time for the
    // BIOS), so any other straight or a large body keeps the registers in cpu->gpr.
    const bool called_by_drawing = game(f) && drawing_callees_.count(f.entry) != 0;
    return (loops(f, blocks) || draws(f, blocks) || writes_packet(f, blocks) || called_by_drawing) &&
           blocks.size() <= (game(f) ? k_local_blocks_max_game : k_local_blocks_max);
}

// ---- the dispatch tables ----
std::vector<TableEntry> Analysis::bios_table() const {
    std::vector<TableEntry> t;
    for (const auto& [e, f] : funcs_) {
        t.push_back({key_of(*f.region, f.entry), f.name, f.entry});
        for (const auto& [a, why] : f.labels) t.push_back({key_of(*f.region, a), cont_name(f, a), a});
    }
    std::sort(t.begin(), t.end(), [](const TableEntry& a, const TableEntry& b) { return a.key < b.key; });
    for (size_t i = 1; i < t.size(); ++i)
        if (t[i].key == t[i - 1].key)
            fail(strf("0x%08X and 0x%08X share the dispatch key 0x%08X", t[i - 1].run, t[i].run, t[i].key));
    return t;
}

std::vector<KernelBody> Analysis::kernel_bodies() const {
    std::vector<KernelBody> kb;
    for (const auto& [e, f] : funcs_) {
        if (f.region->key != KeyForm::Run) continue;
        kb.push_back({key_of(*f.region, f.entry), f.entry, f.end});
        for (const auto& [a, why] : f.labels) kb.push_back({key_of(*f.region, a), f.entry, f.end});
    }
    std::sort(kb.begin(), kb.end(), [](const KernelBody& a, const KernelBody& b) { return a.key < b.key; });
    return kb;
}

// Rows sorted by address, one code range per function entry row, and an index cell (row + 1) per
// text word; beside the ranges, the CRC-32 of the bytes each was made from.
GameTables Analysis::game_tables() const {
    GameTables out;
    std::vector<GameRow>& rows = out.rows;
    for (const auto& [e, f] : funcs_) {
        if (f.untranslated) continue;  // stubs have no row
        const u32 len = code_end(f) - f.entry;
        rows.push_back({f.entry, 0, f.name, f.entry, len});
        for (const auto& [a, why] : f.labels)
            if (!f.rowless.count(a)) rows.push_back({a, a, f.name, f.entry, len});
    }
    for (const auto& [r, f] : aliases_) {
        const u32 len = f.end - f.entry;
        for (u32 e : f.alias->entries) rows.push_back({e, 0, entry_name(e), f.entry, len});
        for (const auto& [a, why] : f.labels) rows.push_back({a, a, entry_name(f.alias->entries.front()), f.entry, len});
    }
    if (rows.empty()) fail(m_.source_name + ": no dispatch rows");
    std::sort(rows.begin(), rows.end(), [](const GameRow& a, const GameRow& b) { return a.address < b.address; });
    for (size_t i = 1; i < rows.size(); ++i)
        if (rows[i].address == rows[i - 1].address)
            fail(strf("0x%08X has two dispatch rows (%s and %s): list it in rowless of one", rows[i].address, rows[i - 1].fn.c_str(),
                      rows[i].fn.c_str()));
    // Ranges in the order of the entry rows; a resume row carries its function's.
    std::vector<std::pair<u32, u32>>& ranges = out.ranges;
    std::map<std::string, u32> range_of;
    for (GameRow& r : rows)
        if (r.resume == 0) {
            r.range = static_cast<u32>(ranges.size());
            range_of[r.fn] = r.range;
            ranges.emplace_back(r.range_start, r.range_len);
        }
    for (GameRow& r : rows)
        if (r.resume != 0) r.range = range_of.at(r.fn);
    if (rows.size() > 0xFFFEu) fail("more dispatch rows than the u16 index holds");
    u32 cells = 0;
    for (const GameRow& r : rows) {
        const u32 off = (r.address & 0x1FFFFFFFu) - 0x10000u;
        if (off > 0x2B7B4u) fail(strf("0x%08X: a dispatch row outside the game text 0x80010000-0x8003B7B4", r.address));
        cells = std::max(cells, off / 4 + 1);
    }
    std::vector<u32>& index = out.index;
    index.assign(cells, 0);
    for (size_t i = 0; i < rows.size(); ++i) index[((rows[i].address & 0x1FFFFFFFu) - 0x10000u) / 4] = static_cast<u32>(i + 1);
    for (const auto& [lo, len] : ranges) out.crcs.push_back(range_crc(lo, len));
    return out;
}

u32 Analysis::range_crc(u32 lo, u32 len) const {
    const Region* r = region_of(lo);
    if (!r || !in_region(*r, lo + len - 4)) fail(strf("code range 0x%08X+0x%X lies in no region", lo, len));
    return crc32_compute(img_.bytes.data() + (phys(*r, lo) - img_.base), len);
}

}  // namespace HalcyneV4::recomp_internal

namespace HalcyneV4::recomp_internal {

namespace {

// The addresses control reaches from a word of code, a call continuing at its return address.
std::vector<u32> successors(const Insn& i, u32 a) {
    switch (kind_of(i.op, i.word)) {
        case Kind::None: return {a + 4};
        case Kind::Cond: return {mips_branch_target(a, i.word), a + 8};
        case Kind::Always: return {mips_branch_target(a, i.word)};
        case Kind::Jump: return {mips_jump_target(a, i.word)};
        case Kind::Call:
        case Kind::CallReg:
        case Kind::CondCall: return {a + 8};
        case Kind::JumpReg: return {};
    }
    return {};
}

}  // namespace

std::vector<SplitLoop> Analysis::split_loops() const {
    // Where each translated routine's entry is entered from: (entry, (from, its routine)).
    std::multimap<u32, std::pair<u32, const Func*>> entered;
    for (const auto& [e, f] : funcs_)
        for (const auto& [t, from] : f.outgoing) entered.emplace(t, std::make_pair(from, &f));
    std::vector<SplitLoop> found;
    for (auto it = funcs_.begin(); it != funcs_.end(); ++it) {
        const Func& f = it->second;
        if (f.untranslated || f.spec->straight_run || data_words(f)) continue;
        for (u32 a = f.entry; a < f.end; a += 4) {
            if (f.data.count(a)) continue;
            const Insn i = insn_at(f, a);
            const Kind k = kind_of(i.op, i.word);
            if (k != Kind::Cond && k != Kind::Always && k != Kind::Jump) continue;
            const u32 t = k == Kind::Jump ? mips_jump_target(a, i.word) : mips_branch_target(a, i.word);
            if (t >= f.entry || !in_region(*f.region, t)) continue;
            // The routines from the one holding the head up to this one, without a gap.
            auto head = funcs_.upper_bound(t);
            if (head == funcs_.begin()) continue;
            --head;
            const Func& g = head->second;
            if (g.untranslated || t >= g.end || g.region != f.region) continue;
            bool contiguous = true;
            for (auto m = head; m != it && contiguous; ++m) contiguous = m->second.end == std::next(m)->first;
            if (!contiguous) continue;
            // A loop: the back edge is reached again from the head inside those routines.
            std::set<u32> seen;
            std::vector<u32> todo = {t};
            bool again = false;
            while (!todo.empty() && !again) {
                const u32 w = todo.back();
                todo.pop_back();
                if (w < g.entry || w >= f.end || !seen.insert(w).second) continue;
                if (w == a) {
                    again = true;
                    break;
                }
                const Func& owner = std::prev(funcs_.upper_bound(w))->second;
                if (owner.untranslated || owner.data.count(w)) continue;
                for (u32 n : successors(insn_at(owner, w), w)) todo.push_back(n);
            }
            if (!again) continue;
            SplitLoop l;
            l.branch = a;
            l.target = t;
            l.tail_entry = f.entry;
            // A head at a routine's entry is one routine's label only together with the routines
            // before it that jump, branch or run on into it, when nothing else enters it.
            auto first = head;
            if (t == g.entry) {
                u32 lowest = t;
                for (auto [lo, hi] = entered.equal_range(t); lo != hi && l.left.empty(); ++lo) {
                    const u32 from = lo->second.first;
                    if (from >= t && from < f.end) continue;
                    const Insn by = insn_at(*lo->second.second, from);
                    const Kind bk = kind_of(by.op, by.word);
                    if (from > t)
                        l.left = strf("the head 0x%08X is a routine's entry, entered from 0x%08X after the loop", t, from);
                    else if (bk == Kind::Call || bk == Kind::CondCall)
                        l.left = strf("the head 0x%08X is a routine's entry, called from 0x%08X", t, from);
                    else
                        lowest = std::min(lowest, from);
                }
                if (l.left.empty() && lowest < t) {
                    auto p = std::prev(funcs_.upper_bound(lowest));
                    bool joined = p->second.region == f.region;
                    for (auto m = p; m != head && joined; ++m) joined = m->second.end == std::next(m)->first;
                    if (joined) first = p;
                }
                if (l.left.empty() && first == head)
                    l.left = strf("the head 0x%08X is a routine's entry: a transfer there is the dispatcher's", t);
            }
            const u32 lo_end = first->second.entry;
            l.head_entry = lo_end;
            for (auto m = std::next(first); m != std::next(it) && l.left.empty(); ++m) {
                const Func& r = m->second;
                if (r.untranslated) l.left = strf("0x%08X is an untranslated entry", r.entry);
                else if (r.spec->hooks) l.left = strf("0x%08X is a hook entry", r.entry);
                else if (r.spec->straight_run || data_words(r) || r.alias) l.left = strf("0x%08X is of a form of its own", r.entry);
                for (auto [lo, hi] = entered.equal_range(r.entry); lo != hi && l.left.empty(); ++lo)
                    if (lo->second.first < lo_end || lo->second.first >= f.end)
                        l.left = strf("0x%08X is entered from 0x%08X, outside the loop's routines", r.entry, lo->second.first);
            }
            found.push_back(std::move(l));
        }
    }
    return found;
}

}  // namespace HalcyneV4::recomp_internal
