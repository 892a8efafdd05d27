// Analysis and emission: functions, labels, blocks and charges from the image and the manifest,
// then the C++ of the generated-code contract.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <set>

#include "runtime/isa/digest.h"
#include "runtime/isa/mips_decode.h"
#include "tools/recompiler/disasm.h"
#include "tools/recompiler/recompiler.h"

namespace HalcyneV4 {

const std::vector<FormRules>& recomp_forms() {
    // name, cost, stall first, SLTIU zero-extended, delay slot single, fall-off checks twice,
    // jump register before delay, overflow sets pc, guard before charge, load-delay sites, game
    static const std::vector<FormRules> forms = {
        {"rom-boot", 5, true, false, false, false, false, false, false, false},
        {"rom-fs", 5, false, false, false, true, false, false, false, false},
        {"kernel-low", 1, false, false, false, true, false, false, false, false},
        {"kernel-high", 1, false, false, true, false, true, false, true, true},
        {"rom-lib", 5, false, false, true, false, true, false, true, false},
        {"rom-lib-late", 5, false, true, false, false, false, true, false, false},
        {"shell", 1, false, true, false, false, false, true, false, false},
        {"game", 1, false, false, false, false, true, false, false, false, true},
    };
    return forms;
}

const FormRules* recomp_find_form(std::string_view name) {
    for (const auto& f : recomp_forms())
        if (name == f.name) return &f;
    return nullptr;
}

namespace {

std::string strf(const char* f, ...) __attribute__((format(printf, 1, 2)));
std::string strf(const char* f, ...) {
    char buf[512];
    va_list ap;
    va_start(ap, f);
    std::vsnprintf(buf, sizeof buf, f, ap);
    va_end(ap);
    return buf;
}

std::string hx(u32 v) { return strf("0x%08X", v); }
std::string lit(u32 v) { return strf("0x%08Xu", v); }

[[noreturn]] void fail(const std::string& msg) { throw RecompError(msg); }

// How a transfer leaves its block: the table's branch kind, with the branches that always go.
enum class Kind { None, Cond, Always, Jump, Call, CallReg, JumpReg, CondCall };

Kind kind_of(MipsOp op, u32 w) {
    switch (mips_roles(op).branch) {
        case MipsBranch::Cond:
            if (op == MipsOp::Beq) return mips_rs(w) == mips_rt(w) ? Kind::Always : Kind::Cond;
            if (op == MipsOp::Bgez || op == MipsOp::Blez) return mips_rs(w) == 0 ? Kind::Always : Kind::Cond;
            return Kind::Cond;
        case MipsBranch::CondLink: return Kind::CondCall;
        case MipsBranch::Jump: return Kind::Jump;
        case MipsBranch::Call: return Kind::Call;
        case MipsBranch::CallReg: return Kind::CallReg;
        case MipsBranch::JumpReg: return Kind::JumpReg;
        case MipsBranch::None: return Kind::None;
    }
    return Kind::None;
}

struct Insn {
    u32 run = 0;
    u32 word = 0;
    MipsOp op = MipsOp::Invalid;
};

struct Block {
    u32 start = 0;
    u32 stop = 0;          // first address after the instructions the block runs itself
    u32 charge = 0;
    bool has_transfer = false;
    u32 transfer = 0;      // address of the closing transfer
    bool delay_inline = false;
    u32 delay_charge = 0;
    int guard = -1;        // index of the patch range guarding the block
    bool falls_through = false;  // runs on into the block at `stop`
    bool falls_off = false;      // runs on past the function's end
    bool traps = false;          // data words: a word raises the reserved-instruction trap, the
                                 // words after it (up to the next block) never run
    u32 words = 0;               // instruction words, for the precise slice (game form)
    bool writes_sr = false;      // an MTC0 to SR: the slice takes such a block over (game form)
};

struct Func {
    const FunctionSpec* spec = nullptr;
    const Region* region = nullptr;
    u32 entry = 0;
    u32 end = 0;
    bool untranslated = false;
    std::string name;          // C++ name of the function that holds the table slot
    std::string code_name;     // C++ name of the translation (differs for a host version)
    std::map<u32, std::string> labels;  // resume point -> why it is one
    std::set<u32> switch_cases;         // labels and patch-range block starts
    std::map<u32, Block> blocks;
    std::set<u32> bodies;
    std::map<u32, const JumpTable*> jump_tables;
    std::set<u32> load_delay;
    std::set<u32> restore_escape;
    std::set<u32> inline_charge;
    std::set<u32> data;                         // words of jump tables inside the function
    std::vector<std::pair<u32, u32>> outgoing;  // (target, from)
    // Game form:
    const AliasSpec* alias = nullptr;  // an alias body over the routine at `entry`
    std::string file;
    std::set<u32> rowless;
    std::set<u32> delay_blocks;
    std::set<u32> alias_entries;       // block starts of an alias body that are no resume points
};

class Generator {
public:
    Generator(const GuestImage& img, const Manifest& m, const GenerateOptions& opt) : img_(img), m_(m), opt_(opt) {}

    GeneratedSources run() {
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
        each([&](Func& f) {
            compare_resume_points(f);
            build_blocks(f);
        });
        each([&](Func& f) {
            fill_delay_charges(f);
            check_inline_charges(f);
            check_fall_through(f);
        });
        GeneratedSources out;
        if (game_) {
            out.files = emit_game_files();
            // A shard's functions are found by their exports, not through the game's tables.
            if (!opt_.shard) out.dispatch = emit_game_dispatch_file();
        } else {
            out.functions = emit_functions_file();
            if (m_.backend.present) out.dispatch = emit_dispatch_file();
        }
        return out;
    }

private:
    const GuestImage& img_;
    const Manifest& m_;
    const GenerateOptions& opt_;
    // Emission state of the function body being written (see R and W).
    mutable bool in_memory_ = false;
    mutable bool wrapped_ = false;  // the instruction emit_insn wrote last went to cpu->gpr
    mutable std::optional<std::set<u32>> drawing_callees_;  // called_by_drawing's answer, found once
    mutable bool game_body_ = false;  // the body emit_body writes is of the game form
    mutable bool counted_ = false;  // a game body with its registers in locals: the check's repeats counted locally
    mutable std::set<u32> regs_used_, regs_written_;
    mutable std::set<u32> regs_kept_;  // registers a body with locals keeps in cpu->gpr (its least used)
    // A run of loads and stores through one base register in a block (plan_windows): one test of
    // the bytes they reach gives a host pointer, and each access is made through it.
    struct Window {
        u32 index = 0;       // the local win_<index>
        u32 base = 0;        // guest register
        i32 lo = 0;          // lowest offset, the pointer's
        u32 len = 0;         // bytes from lo the run reaches
        bool loads = false, stores = false;
        u32 first = 0;       // the access that finds the pointer
    };
    mutable std::vector<Window> windows_;        // the body's, by index
    mutable std::map<u32, u32> window_at_;       // access address -> window index, this block's

    mutable std::map<u32, u32> reg_uses_;  // how often the body names each register in a local
    mutable std::string regs_macros_;  // of the body emit_body wrote last

    // A function: the register macros of its body around it.
    std::string function_text(const std::string& signature, const std::string& body) const {
        return regs_macros_ + signature + " {\n" + body + "}\n#undef REGS_OUT\n#undef REGS_IN\n\n";
    }
    std::map<u32, Func> funcs_;  // by entry (run address)
    std::map<u32, Func> aliases_;  // alias bodies, by routine address
    std::vector<std::unique_ptr<FunctionSpec>> alias_specs_;
    bool game_ = false;  // the manifest's regions are of the game form

    // ---- addresses ----
    const Region* region_of(u32 run) const {
        for (const auto& r : m_.regions)
            if (run >= r.run_lo && run - r.run_lo < r.phys_hi - r.phys_lo) return &r;
        return nullptr;
    }
    static u32 phys(const Region& r, u32 run) { return r.phys_lo + (run - r.run_lo); }
    static u32 label_of(const Region& r, u32 run) { return r.key == KeyForm::Guest ? run : phys(r, run) | 0xA0000000u; }
    static u32 key_of(const Region& r, u32 run) {
        return r.key == KeyForm::Rom ? phys(r, run) : r.key == KeyForm::Guest ? run : run & 0x1FFFFFFFu;
    }
    static bool game(const Func& f) { return f.region->form->game; }
    // Loads that cost 2 more than their instruction: LWC2 too in the game form.
    static bool costs_load(const Func& f, MipsOp op) { return mips_is_load(op) || (game(f) && op == MipsOp::Lwc2); }
    bool in_region(const Region& r, u32 run) const { return run >= r.run_lo && run - r.run_lo < r.phys_hi - r.phys_lo; }

    u32 word_at(const Region& r, u32 run) const {
        if (!in_region(r, run)) fail(strf("0x%08X: outside region \"%s\"", run, r.name.c_str()));
        const u32 off = phys(r, run) - img_.base;
        u32 w = 0;
        for (int i = 3; i >= 0; --i) w = (w << 8) | img_.bytes[off + static_cast<u32>(i)];
        return w;
    }
    Insn insn_at(const Func& f, u32 run) const {
        Insn i;
        i.run = run;
        i.word = word_at(*f.region, run);
        i.op = mips_decode(i.word);
        // The processor tells REGIMM words apart by bit 0 of rt and, for the links, bits 1-4.
        if (i.op == MipsOp::Invalid && mips_op(i.word) == 1 && f.spec && f.spec->quiet_words) {
            const u32 rt = mips_rt(i.word);
            const bool link = (rt & 0x1Eu) == 0x10u;
            i.op = (rt & 1u) ? (link ? MipsOp::Bgezal : MipsOp::Bgez) : (link ? MipsOp::Bltzal : MipsOp::Bltz);
        }
        return i;
    }
    std::string fname(const Func& f) const { return strf("function 0x%08X", f.entry); }

    // ---- manifest checks ----
    void check_regions() {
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

    bool in_gap(u32 a) const {
        for (const auto& [lo, hi] : m_.gaps)
            if (a >= lo && a < hi) return true;
        return false;
    }

    void make_functions() {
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
    void check_game_keys(Func& f) const {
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
    void make_aliases() {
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
    bool is_alias_entry(u32 a) const {
        for (const auto& [r, f] : aliases_)
            if (f.alias_entries.count(a)) return true;
        return false;
    }

    // The function whose code holds `a` (entry <= a < end), or null.
    Func* owner_of(u32 a) {
        auto it = funcs_.upper_bound(a);
        if (it == funcs_.begin()) return nullptr;
        --it;
        Func& f = it->second;
        return (a >= f.entry && a < f.end) ? &f : nullptr;
    }
    bool is_entry(u32 a) const { return funcs_.count(a) != 0; }
    bool is_external(u32 a) const { return std::find(m_.external.begin(), m_.external.end(), a) != m_.external.end(); }

    // ---- labels ----
    void add_label(Func& f, u32 a, std::string why) {
        if (a == f.entry || f.alias_entries.count(a)) return;
        // Inside a patch range every instruction starts a guarded block, a resume-switch case
        // without a continuation or key: a transfer there needs no resume point of its own.
        if (patch_range_of(a) >= 0) return;
        f.labels.emplace(a, std::move(why));
    }

    static bool untranslatable(MipsOp op) {
        return op == MipsOp::Invalid || op == MipsOp::SpecialOther || op == MipsOp::Cfc0 || op == MipsOp::Ctc0;
    }
    static bool data_words(const Func& f) { return f.spec && f.spec->data_words; }
    // Data words whose traps are named: only those words raise an exception (no address errors),
    // and a transfer in another's delay slot does nothing at all.
    static bool named_traps(const Func& f) { return data_words(f) && f.spec->traps.has_value(); }
    // A data word that is no instruction and not one the processor ignores.
    static bool raises_trap(const Func& f, const Insn& i) {
        if (!data_words(f) || !untranslatable(i.op)) return false;
        if (f.spec->traps) return std::count(f.spec->traps->begin(), f.spec->traps->end(), i.run) != 0;
        if (i.op == MipsOp::SpecialOther && f.spec->quiet_words) return false;
        const u32 op = i.word >> 26;
        return op != 0x2F && op != 0x35 && op != 0x3C;
    }
    // A transfer word in the delay slot of another transfer (data words only): on that path it has
    // no effect; it decides only where it is a block of its own.
    bool in_delay_slot(const Func& f, u32 a) const {
        return a > f.entry && !f.data.count(a - 4) && mips_is_transfer(insn_at(f, a - 4).op);
    }

    void find_local_labels(Func& f) {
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

    void check_sites(const Func& f) {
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

    void add_incoming_labels() {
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

    void compare_resume_points(Func& f) {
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

    int patch_range_of(u32 a) const {
        for (size_t i = 0; i < m_.patch_ranges.size(); ++i)
            if (a >= m_.patch_ranges[i].first && a < m_.patch_ranges[i].second) return static_cast<int>(i);
        return -1;
    }

    void build_blocks(Func& f) {
        const FormRules& form = *f.region->form;
        std::set<u32> starts{f.entry};
        for (const auto& [a, why] : f.labels) starts.insert(a);
        f.switch_cases.insert(starts.begin(), starts.end());
        f.switch_cases.erase(f.entry);
        starts.insert(f.alias_entries.begin(), f.alias_entries.end());  // selected by the entry argument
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
    void check_inline_charges(const Func& f) const {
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

    void fill_delay_charges(Func& f) {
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

    // ---- emission of one function body ----
    struct Out {
        std::string text;
        std::set<u32> refs;  // labels jumped to
        bool exits = false;
        bool inline_charge = false;  // the block charges and flushes through the inline helpers
        void line(const std::string& s, int indent = 1) {
            text.append(static_cast<size_t>(indent) * 4, ' ');
            text += s;
            text += '\n';
        }
    };

    // Guest registers live in host locals (rN) inside a function body, and in cpu->gpr around every
    // call out of line: "@OUT@" writes the locals the body writes back, "@IN@" reads every local
    // again after the call (and clears the interrupt check's note that nothing ran). The body's
    // text names them by these marks, which emit_body replaces once it knows the registers.
    // In_memory_ is set while an instruction is emitted with the registers in cpu->gpr (between
    // an @OUT@ and an @IN@).
    // A register of regs_kept_ stays in cpu->gpr throughout the body.
    std::string R(u32 n) const {
        if (n == 0) return "0u";
        if (in_memory_ || regs_kept_.count(n)) return strf("cpu->gpr[%u]", n);
        regs_used_.insert(n);
        ++reg_uses_[n];
        return strf("r%u", n);
    }
    std::string W(u32 n) const {
        if (in_memory_ || regs_kept_.count(n)) return strf("cpu->gpr[%u]", n);
        regs_used_.insert(n);
        regs_written_.insert(n);
        ++reg_uses_[n];
        return strf("r%u", n);
    }
    static constexpr const char* k_out = "@OUT@";
    // The game form's bodies with the registers in locals keep the switches their loads, stores and
    // precision hooks test in this local, read at the start and again with the registers (REGS_IN),
    // after a coprocessor 0 write and after a GTE command whose wait stepped devices.
    static constexpr const char* k_switches = "bus_sw";
    static constexpr const char* k_in = "@IN@";
    static constexpr const char* k_gte_known = "gte_known";
    std::string out_() const { return in_memory_ ? "" : std::string(k_out) + " "; }

    // Emits what `emit` writes with the registers in cpu->gpr: written back before, read after.
    template <class F>
    void in_memory(Out& o, int ind, F&& emit) const {
        if (in_memory_) return emit();
        o.line(k_out, ind);
        in_memory_ = true;
        emit();
        in_memory_ = false;
        wrapped_ = true;
        o.line(k_in, ind);
    }

    // The block charge, the flush before a transfer and the interrupt check at it: the quick way
    // inline; anything else with the registers written back around the full call.
    std::string charge_stmt(const Out& o, u32 n) const {
        const std::string full = strf(o.inline_charge ? "psx_cyc_charge(%uu);" : "psx_cpu_charge(%uu);", n);
        // With the registers in cpu->gpr no note of the last check is kept: the quick way asks
        // everything, and only what it cannot answer calls out.
        if (in_memory_ && o.inline_charge) return strf("if (!psx_cyc_charge_quick(%uu)) { %s }", n, full.c_str());
        if (in_memory_) return strf("if (!psx_cpu_charge_quick(%uu, false)) { %s }", n, full.c_str());
        if (o.inline_charge)  // a batched charge: the next check asks everything
            return strf("if (!psx_cyc_charge_quick(%uu)) { %s %s %s } irq_again = false;", n, k_out, full.c_str(), k_in);
        return strf("if (!psx_cpu_charge_quick(%uu, irq_again)) { %s %s %s }", n, k_out, full.c_str(), k_in);
    }
    std::string flush_stmt(const Out& o) const {
        const std::string full = o.inline_charge ? "psx_cyc_batch_flush_inline();" : "psx_cyc_batch_flush();";
        if (in_memory_) return "if (!psx_cyc_batch_flush_quick(false)) { " + full + " }";
        return strf("if (!psx_cyc_batch_flush_quick(irq_again)) { %s %s %s }", k_out, full.c_str(), k_in);
    }
    std::string check_stmt(const std::string& target) const {
        if (in_memory_) return strf("psx_check_interrupts_at_quick(cpu, %s);", target.c_str());
        if (counted_)
            return strf("if (!psx_check_interrupts_at_fast_counted(cpu, irq_again, irq_budget, irq_mark)) { %s psx_check_interrupts_at(cpu, "
                        "%s); %s }",
                        k_out, target.c_str(), k_in);
        return strf("if (!psx_check_interrupts_at_fast(cpu, irq_again)) { %s psx_check_interrupts_at(cpu, %s); %s }", k_out,
                    target.c_str(), k_in);
    }

    std::string comment(const Insn& i) const { return strf("// %08X  %08X  %s", i.run, i.word, recomp_disasm(i.run, i.word).c_str()); }

    // Leaves by the exit path, the registers written back first.
    std::string exit_stmt(Out& o) const {
        o.exits = true;
        return in_memory_ ? "goto exit_;" : strf("{ %s goto exit_; }", k_out);
    }
    // Leaves right after a call out of line: cpu->gpr holds the registers already.
    std::string exit_after_call(Out& o) const {
        o.exits = true;
        return "goto exit_;";
    }

    // Effective address of a load or store.
    std::string ea_expr(u32 w) const {
        if (mips_rs(w) == 0) return lit(mips_simm(w));
        if (mips_imm(w) == 0) return R(mips_rs(w));
        return R(mips_rs(w)) + " + " + lit(mips_simm(w));
    }

    void emit_alignment(Out& o, const Insn& i, u32 mask, int ind) const {
        o.line(strf("if (ea & %uu) { %spsx_unaligned_access(cpu, ea, %s); %s }", mask, out_().c_str(), lit(i.run).c_str(),
                    exit_after_call(o).c_str()),
               ind);
    }

    // Instructions whose translation calls nothing out of line that could see or change the guest
    // registers (the precision hooks never read them); the loads and stores reach plain RAM
    // inline and write the registers back only for the bus. The others are emitted with the
    // registers in cpu->gpr.
    static bool with_locals(MipsOp op) {
        switch (op) {
            case MipsOp::Sll: case MipsOp::Srl: case MipsOp::Sra: case MipsOp::Sllv: case MipsOp::Srlv: case MipsOp::Srav:
            case MipsOp::Addu: case MipsOp::Subu: case MipsOp::And: case MipsOp::Or: case MipsOp::Xor: case MipsOp::Nor:
            case MipsOp::Slt: case MipsOp::Sltu: case MipsOp::Add: case MipsOp::Sub: case MipsOp::Addi: case MipsOp::Addiu:
            case MipsOp::Slti: case MipsOp::Sltiu: case MipsOp::Andi: case MipsOp::Ori: case MipsOp::Xori: case MipsOp::Lui:
            case MipsOp::Mthi: case MipsOp::Mtlo: case MipsOp::Mfc0: case MipsOp::Mtc0:
            case MipsOp::Lb: case MipsOp::Lh: case MipsOp::Lw: case MipsOp::Lbu: case MipsOp::Lhu:
            case MipsOp::Sb: case MipsOp::Sh: case MipsOp::Sw:
                return true;
            default:
                return false;
        }
    }
    // The game form's GTE and multiply/divide instructions keep the registers in locals too: the
    // GTE and the units' timing never read or write the guest registers, so only their waits'
    // slow ways (which step devices) write them back and read them again; a projection writes
    // them back first (its frame-generation note reads ra, and a projection hook sees the CPU).
    static bool with_locals_game(MipsOp op) {
        switch (op) {
            case MipsOp::Lwc2: case MipsOp::Swc2: case MipsOp::Mfc2: case MipsOp::Mtc2: case MipsOp::Cfc2: case MipsOp::Ctc2:
            case MipsOp::Cop2Cmd: case MipsOp::Mult: case MipsOp::Multu: case MipsOp::Div: case MipsOp::Divu:
            case MipsOp::Mfhi: case MipsOp::Mflo:
                return true;
            default:
                return false;
        }
    }

    // One non-transfer instruction. `shadow` is the instruction run in a load's delay (or null).
    // The game form calls the ALU hook that tests the layer's flag inline (psx_pgxp_alu_op).
    // With the registers in locals the game form's precision hooks test the body's switch word
    // (psx_generated_switches) instead of the layer's flag.
    void emit_insn(Out& o, const Func& f, const Insn& i, int ind, const Insn* shadow = nullptr, bool commented = true) const {
        const size_t from = o.text.size();
        const bool locals = !in_memory_;
        wrapped_ = false;
        emit_insn_text(o, f, i, ind, shadow, commented);
        if (!f.region->form->game) return;
        auto replace = [&](const std::string& a, const std::string& b) {
            for (size_t at = from; (at = o.text.find(a, at)) != std::string::npos; at += b.size()) o.text.replace(at, a.size(), b);
        };
        replace("psx_pgxp_alu(cpu, ", "psx_pgxp_alu_op(cpu, ");
        if (!locals || wrapped_) return;
        for (const char* hook : {"alu_op", "load", "store", "cop2", "muldiv"})
            replace(strf("psx_pgxp_%s(cpu, ", hook), strf("psx_pgxp_%s_sw(%s, cpu, ", hook, k_switches));
    }
    void emit_insn_text(Out& o, const Func& f, const Insn& i, int ind, const Insn* shadow, bool commented) const {
        const FormRules& form = *f.region->form;
        const u32 w = i.word;
        const u32 rs = mips_rs(w), rt = mips_rt(w), rd = mips_rd(w);
        const std::string wl = lit(w);
        if (commented) o.line(comment(i), ind);
        const bool other = (data_words(f) && (untranslatable(i.op) || mips_is_transfer(i.op))) || w == 0;
        if (!in_memory_ && !with_locals(i.op) && !(form.game && with_locals_game(i.op)) && !other) {
            in_memory(o, ind, [&] { emit_insn(o, f, i, ind, shadow, false); });
            return;
        }
        auto alu3 = [&](const char* expr) {
            if (rd == 0) return;
            o.line(strf("{ const u32 a = %s, b = %s; const u32 r = %s; %s = r; psx_pgxp_alu(cpu, %s, r, a, b); }",
                        R(rs).c_str(), R(rt).c_str(), expr, W(rd).c_str(), wl.c_str()),
                   ind);
        };
        auto alui = [&](u32 b, const char* expr, u32 hook_b) {
            if (rt == 0) return;
            o.line(strf("{ const u32 a = %s, b = %s; const u32 r = %s; %s = r; psx_pgxp_alu(cpu, %s, r, a, %s); }",
                        R(rs).c_str(), lit(b).c_str(), expr, W(rt).c_str(), wl.c_str(),
                        hook_b == b ? "b" : lit(hook_b).c_str()),
                   ind);
        };
        auto shift = [&](const char* expr) {
            if (rd == 0) return;
            o.line(strf("{ const u32 a = %s, b = %uu; const u32 r = %s; %s = r; psx_pgxp_alu(cpu, %s, r, a, b); }",
                        R(rt).c_str(), mips_shamt(w), expr, W(rd).c_str(), wl.c_str()),
                   ind);
        };
        auto shiftv = [&](const char* expr) {
            if (rd == 0) return;
            o.line(strf("{ const u32 a = %s, b = %s; const u32 r = %s; %s = r; psx_pgxp_alu(cpu, %s, r, a, b); }",
                        R(rt).c_str(), R(rs).c_str(), expr, W(rd).c_str(), wl.c_str()),
                   ind);
        };
        auto overflow = [&](const std::string& b, const char* sum, const char* test, u32 dst, const std::string& hook_b) {
            if (dst == 0) return;
            o.line("{", ind);
            o.line(strf("const u32 a = %s, b = %s; const u32 r = %s;", R(rs).c_str(), b.c_str(), sum), ind + 1);
            o.line(strf("if (%s) { %s%spsx_arith_overflow(cpu); %s }", test, out_().c_str(),
                        form.overflow_sets_pc ? ("cpu->pc = " + lit(i.run) + "; ").c_str() : "", exit_after_call(o).c_str()),
                   ind + 1);
            o.line(strf("%s = r; psx_pgxp_alu(cpu, %s, r, a, %s);", W(dst).c_str(), wl.c_str(), hook_b.c_str()), ind + 1);
            o.line("}", ind);
        };
        const Window* win = window_of(i);
        if (win && win->first == i.run) emit_window_open(o, *win, ind);
        // The access at the window's pointer: its offset from the window's lowest.
        auto win_at = [&] { return strf("win_%u + %u", win->index, static_cast<u32>(static_cast<i32>(mips_simm(w)) - win->lo)); };
        auto load = [&](const char* span, u32 align, const char* extend) {
            o.line("{", ind);
            o.line("const u32 ea = " + ea_expr(w) + ";", ind + 1);
            if (align && !named_traps(f)) emit_alignment(o, i, align, ind + 1);
            std::string read = strf("%s(cpu, ea)", span);
            if (win) {  // through the window when its test passed, else as below
                o.line(strf("u32 m; if (win_%u) m = psx_get_bytes<%u>(%s); else if (!%s_sw(%s, ea, m)) { %s m = %s; %s }",
                            win->index, align + 1, win_at().c_str(), span, k_switches, k_out, read.c_str(), k_in),
                       ind + 1);
                read = "m";
            } else if (!in_memory_ && form.game) {  // RAM and the scratchpad inline, the switches from the body's word
                o.line(strf("u32 m; if (!%s_sw(%s, ea, m)) { %s m = %s; %s }", span, k_switches, k_out, read.c_str(), k_in), ind + 1);
                read = "m";
            } else if (!in_memory_) {  // RAM inline; anything else through the bus with the registers written back
                o.line(strf("u32 m; if (!%s_quick(ea, m)) { %s m = %s; %s }", span, k_out, read.c_str(), k_in), ind + 1);
                read = "m";
            }
            o.line("const u32 v = " + (*extend ? strf(extend, read.c_str()) : read) + ";", ind + 1);
            if (shadow) {
                emit_insn(o, f, *shadow, ind + 1);
                o.line(strf("%s = v;", W(rt).c_str()), ind + 1);
            } else if (rt != 0) {
                o.line(strf("%s = v;", W(rt).c_str()), ind + 1);
            } else if (form.game) {  // the access is made, the value dropped, nothing reported
                o.line("(void)v;", ind + 1);
                o.line("}", ind);
                return;
            }
            o.line(strf("psx_pgxp_load(cpu, %s, ea, v);", wl.c_str()), ind + 1);
            o.line("}", ind);
        };
        auto store = [&](const char* cb, u32 align, const char* value) {
            o.line("{", ind);
            o.line("const u32 ea = " + ea_expr(w) + ";", ind + 1);
            if (align && !named_traps(f)) emit_alignment(o, i, align, ind + 1);
            o.line(strf("const u32 v = %s;", R(rt).c_str()), ind + 1);
            o.line(strf("g_debug_last_store_pc = %s;", lit(i.run).c_str()), ind + 1);
            // Plain RAM the quick way; anything else through the bus with the registers in cpu->gpr.
            if (in_memory_)
                o.line(strf("if (!psx_store_%s_quick(cpu, ea, v)) { cpu->%s(ea, %s); }", cb + 6, cb, value), ind + 1);
            else if (win)  // through the window when its test passed
                o.line(strf("if (win_%u) psx_window_store<%u>(%s, v); else if (!psx_store_%s_sw(%s, cpu, ea, v)) { %s cpu->%s(ea, %s); %s }",
                            win->index, align + 1, win_at().c_str(), cb + 6, k_switches, k_out, cb, value, k_in),
                       ind + 1);
            else if (form.game)  // the switches from the body's word
                o.line(strf("if (!psx_store_%s_sw(%s, cpu, ea, v)) { %s cpu->%s(ea, %s); %s }", cb + 6, k_switches, k_out, cb, value, k_in),
                       ind + 1);
            else
                o.line(strf("if (!psx_store_%s_quick(cpu, ea, v)) { %s cpu->%s(ea, %s); %s }", cb + 6, k_out, cb, value, k_in),
                       ind + 1);
            o.line(strf("psx_pgxp_store(cpu, %s, ea, v);", wl.c_str()), ind + 1);
            o.line("}", ind);
        };
        // A wait of the multiplier or the GTE: in the game form the quick way inline first (these
        // instructions run with the registers in cpu->gpr).
        auto wait = [&](const std::string& quick, const std::string& full) {
            if (!form.game) return full + ";";
            if (!in_memory_) return strf("if (!%s) { %s %s; %s }", quick.c_str(), k_out, full.c_str(), k_in);
            return strf("if (!%s) %s;", quick.c_str(), full.c_str());
        };
        auto muldiv = [&](const std::string& body, const std::string& latency) {
            o.line("{", ind);
            o.line(strf("const u32 a = %s, b = %s;", R(rs).c_str(), R(rt).c_str()), ind + 1);
            o.line(body, ind + 1);
            if (!form.game) {
                o.line(strf("psx_muldiv_set(cpu, %s);", latency.c_str()), ind + 1);
            } else {
                o.line(strf("const u32 l = %s;", latency.c_str()), ind + 1);
                o.line(wait("psx_muldiv_set_quick(cpu, l)", "psx_muldiv_set(cpu, l)"), ind + 1);
            }
            o.line(strf("psx_pgxp_muldiv(cpu, %s, cpu->hi, cpu->lo, a, b);", wl.c_str()), ind + 1);
            o.line("}", ind);
        };
        auto move_from = [&](const char* reg) {
            const std::string stall = wait("psx_muldiv_stall_quick(cpu)", "psx_muldiv_stall(cpu)");
            if (rd == 0) {
                if (form.game) o.line(stall, ind);  // only the wait
                return;
            }
            if (form.stall_before_hilo_read)
                o.line(strf("{ %s const u32 v = cpu->%s; %s = v; psx_pgxp_alu(cpu, %s, v, v, 0u); }", stall.c_str(), reg,
                            W(rd).c_str(), wl.c_str()),
                       ind);
            else
                o.line(strf("{ const u32 v = cpu->%s; %s = v; %s psx_pgxp_alu(cpu, %s, v, v, 0u); }", reg, W(rd).c_str(),
                            stall.c_str(), wl.c_str()),
                       ind);
        };
        const u32 simm = mips_simm(w), imm = mips_imm(w);
        switch (i.op) {
            case MipsOp::Sll:
                if (w == 0) return;  // nop: only its share of the charge
                return shift("a << b");
            case MipsOp::Srl: return shift("a >> b");
            case MipsOp::Sra: return shift("static_cast<u32>(static_cast<i32>(a) >> b)");
            case MipsOp::Sllv: return shiftv("a << (b & 31u)");
            case MipsOp::Srlv: return shiftv("a >> (b & 31u)");
            case MipsOp::Srav: return shiftv("static_cast<u32>(static_cast<i32>(a) >> (b & 31u))");
            case MipsOp::Addu: return alu3("a + b");
            case MipsOp::Subu: return alu3("a - b");
            case MipsOp::And: return alu3("a & b");
            case MipsOp::Or: return alu3("a | b");
            case MipsOp::Xor: return alu3("a ^ b");
            case MipsOp::Nor: return alu3("~(a | b)");
            case MipsOp::Slt: return alu3("static_cast<i32>(a) < static_cast<i32>(b) ? 1u : 0u");
            case MipsOp::Sltu: return alu3("a < b ? 1u : 0u");
            // The game form wraps ADD, ADDI and SUB like their unsigned forms.
            case MipsOp::Add:
                if (form.game) return alu3("a + b");
                return overflow(R(rt), "a + b", "((a ^ r) & (b ^ r)) >> 31", rd, "b");
            case MipsOp::Sub:
                if (form.game) return alu3("a - b");
                return overflow(R(rt), "a - b", "((a ^ b) & (a ^ r)) >> 31", rd, "b");
            case MipsOp::Addi:
                if (form.game) return alui(simm, "a + b", simm);
                return overflow(lit(simm), "a + b", "((a ^ r) & (b ^ r)) >> 31", rt, "b");
            case MipsOp::Addiu: return alui(simm, "a + b", simm);
            case MipsOp::Slti: return alui(simm, "static_cast<i32>(a) < static_cast<i32>(b) ? 1u : 0u", simm);
            case MipsOp::Sltiu: return alui(simm, "a < b ? 1u : 0u", form.sltiu_hook_zero_extended ? imm : simm);
            case MipsOp::Andi: return alui(imm, "a & b", imm);
            case MipsOp::Ori: return alui(imm, "a | b", imm);
            case MipsOp::Xori: return alui(imm, "a ^ b", imm);
            case MipsOp::Lui:
                if (rt == 0) return;
                o.line(strf("%s = %s; psx_pgxp_alu(cpu, %s, %s, 0u, 0u);", W(rt).c_str(), lit(imm << 16).c_str(), wl.c_str(),
                            lit(imm << 16).c_str()),
                       ind);
                return;
            case MipsOp::Mfhi: return move_from("hi");
            case MipsOp::Mflo: return move_from("lo");
            case MipsOp::Mthi:
                o.line(strf("{ const u32 v = %s; cpu->hi = v; psx_pgxp_alu(cpu, %s, v, v, 0u); }", R(rs).c_str(), wl.c_str()), ind);
                return;
            case MipsOp::Mtlo:
                o.line(strf("{ const u32 v = %s; cpu->lo = v; psx_pgxp_alu(cpu, %s, v, v, 0u); }", R(rs).c_str(), wl.c_str()), ind);
                return;
            case MipsOp::Mult:
                return muldiv(
                    "const u64 p = static_cast<u64>(static_cast<i64>(static_cast<i32>(a)) * static_cast<i32>(b)); "
                    "cpu->hi = static_cast<u32>(p >> 32); cpu->lo = static_cast<u32>(p);",
                    "psx_mult_latency_s(static_cast<i32>(a))");
            case MipsOp::Multu:
                return muldiv("const u64 p = static_cast<u64>(a) * b; cpu->hi = static_cast<u32>(p >> 32); cpu->lo = static_cast<u32>(p);",
                              "psx_mult_latency_u(a)");
            case MipsOp::Div:
                if (rt == 0)  // a divisor of r0: the zero-divisor results only
                    return muldiv("cpu->lo = static_cast<i32>(a) < 0 ? 1u : 0xFFFFFFFFu; cpu->hi = a; (void)b;", "37u");
                return muldiv(
                    "if (b == 0) { cpu->lo = static_cast<i32>(a) < 0 ? 1u : 0xFFFFFFFFu; cpu->hi = a; } "
                    "else if (a == 0x80000000u && b == 0xFFFFFFFFu) { cpu->lo = 0x80000000u; cpu->hi = 0; } "
                    "else { cpu->lo = static_cast<u32>(static_cast<i32>(a) / static_cast<i32>(b)); "
                    "cpu->hi = static_cast<u32>(static_cast<i32>(a) % static_cast<i32>(b)); }",
                    "37u");
            case MipsOp::Divu:
                if (rt == 0) return muldiv("cpu->lo = 0xFFFFFFFFu; cpu->hi = a; (void)b;", "37u");
                return muldiv("if (b == 0) { cpu->lo = 0xFFFFFFFFu; cpu->hi = a; } else { cpu->lo = a / b; cpu->hi = a % b; }", "37u");
            case MipsOp::Lb: return load("psx_native_span_byte", 0, "static_cast<u32>(static_cast<i32>(static_cast<i8>(%s)))");
            case MipsOp::Lh: return load("psx_native_span_half", 1, "static_cast<u32>(static_cast<i32>(static_cast<i16>(%s)))");
            case MipsOp::Lw: return load("psx_native_span_word", 3, "");
            case MipsOp::Lbu: return load("psx_native_span_byte", 0, "");
            case MipsOp::Lhu: return load("psx_native_span_half", 1, "");
            case MipsOp::Lwl:
            case MipsOp::Lwr: {
                o.line("{", ind);
                o.line("const u32 ea = " + ea_expr(w) + ";", ind + 1);
                if (form.game)  // the timed load of the load-delay model
                    o.line(strf("const u32 m = psx_cyc_load_word<%uu, 0x%Xu>(cpu, ea & ~3u);", rt, mips_source_mask(i.op, w)), ind + 1);
                else
                    o.line("const u32 m = psx_native_span_word(cpu, ea & ~3u);", ind + 1);
                if (i.op == MipsOp::Lwl)
                    o.line(strf("const u32 s = (3u - (ea & 3u)) * 8u; const u32 v = (m << s) | (%s & ~(0xFFFFFFFFu << s));",
                                R(rt).c_str()),
                           ind + 1);
                else
                    o.line(strf("const u32 s = (ea & 3u) * 8u; const u32 v = (m >> s) | (%s & ~(0xFFFFFFFFu >> s));", R(rt).c_str()),
                           ind + 1);
                if (rt != 0) o.line(strf("%s = v;", W(rt).c_str()), ind + 1);
                o.line(strf("psx_pgxp_load(cpu, %s, ea, v);", wl.c_str()), ind + 1);
                o.line("}", ind);
                return;
            }
            case MipsOp::Sb: return store("write_byte", 0, "v & 0xFFu");
            case MipsOp::Sh: return store("write_half", 1, "v & 0xFFFFu");
            case MipsOp::Sw: return store("write_word", 3, "v");
            case MipsOp::Swl:
            case MipsOp::Swr: {
                o.line("{", ind);
                o.line("const u32 ea = " + ea_expr(w) + ";", ind + 1);
                o.line(strf("const u32 v = %s; const u32 m = psx_native_span_word(cpu, ea & ~3u);", R(rt).c_str()), ind + 1);
                if (i.op == MipsOp::Swl)
                    o.line("const u32 s = (3u - (ea & 3u)) * 8u; const u32 x = (m & ~(0xFFFFFFFFu >> s)) | (v >> s);", ind + 1);
                else
                    o.line("const u32 s = (ea & 3u) * 8u; const u32 x = (m & ~(0xFFFFFFFFu << s)) | (v << s);", ind + 1);
                o.line(strf("g_debug_last_store_pc = %s;", lit(i.run).c_str()), ind + 1);
                o.line("cpu->write_word(ea & ~3u, x);", ind + 1);
                o.line(strf("psx_pgxp_store(cpu, %s, ea, v);", wl.c_str()), ind + 1);
                o.line("}", ind);
                return;
            }
            case MipsOp::Mfc0:
                if (rt == 0) return;
                o.line(strf("{ const u32 v = cpu->cop0[%u]; %s = v; cpu->pending_load_reg = %u; cpu->pending_load_latency = 0; "
                            "psx_pgxp_alu(cpu, %s, v, 0u, 0u); }",
                            rd, W(rt).c_str(), rt, wl.c_str()),
                       ind);
                return;
            case MipsOp::Mtc0:  // the interrupt lines may change: the next check asks everything
                // (cache isolation is a store switch: a game body's switch word is read again)
                o.line(strf("cpu->cop0[%u] = %s;%s%s", rd, R(rt).c_str(), in_memory_ ? "" : " irq_again = false;",
                            in_memory_ || !form.game ? "" : strf(" %s = psx_generated_switches(cpu);", k_switches).c_str()),
                       ind);
                return;
            case MipsOp::Rfe:
                o.line("{ const u32 sr = cpu->cop0[12]; cpu->cop0[12] = (sr & ~0xFu) | ((sr >> 2) & 0xFu); psx_rfe_mark_escape(); }", ind);
                return;
            case MipsOp::Mtc2:
            case MipsOp::Ctc2:
                if (form.game && (i.op == MipsOp::Mtc2 ? gte_plain_data_write(rd) : gte_plain_ctrl_write(rd))) {
                    o.line(strf("{ %s const u32 v = %s; cpu->cop2_%s[%u] = v; psx_pgxp_cop2(cpu, %s, v, 0u); }",
                                wait("psx_gte_stall_quick(cpu)", "psx_gte_stall(cpu)").c_str(), R(rt).c_str(),
                                i.op == MipsOp::Mtc2 ? "data" : "ctrl", rd, wl.c_str()),
                           ind);
                    return;
                }
                o.line(strf("{ %s const u32 v = %s; %s psx_pgxp_cop2(cpu, %s, v, 0u); }",
                            wait("psx_gte_stall_quick(cpu)", "psx_gte_stall(cpu)").c_str(), R(rt).c_str(),
                            gte_write(i.op == MipsOp::Mtc2 ? "data" : "ctrl", rd, form.game).c_str(), wl.c_str()),
                       ind);
                return;
            case MipsOp::Mfc2:
            case MipsOp::Cfc2:
                if (form.game && (i.op == MipsOp::Mfc2 ? gte_plain_data_read(rd) : gte_plain_ctrl_read(rd))) {
                    o.line(strf("{ %s const u32 v = cpu->cop2_%s[%u]; %s%s psx_pgxp_cop2(cpu, %s, v, 0u); }",
                                wait(strf("psx_gte_read_quick(cpu, %uu)", rt), strf("psx_gte_read(cpu, %uu)", rt)).c_str(),
                                i.op == MipsOp::Mfc2 ? "data" : "ctrl", rd, rt ? W(rt).c_str() : "(void)v", rt ? " = v;" : ";",
                                wl.c_str()),
                           ind);
                    return;
                }
                o.line(strf("{ %s const u32 v = gte_read_%s(cpu, %uu); %s%s psx_pgxp_cop2(cpu, %s, v, 0u); }",
                            wait(strf("psx_gte_read_quick(cpu, %uu)", rt), strf("psx_gte_read(cpu, %uu)", rt)).c_str(),
                            i.op == MipsOp::Mfc2 ? "data" : "ctrl", rd, rt ? W(rt).c_str() : "(void)v",
                            rt ? " = v;" : ";", wl.c_str()),
                       ind);
                return;
            case MipsOp::Cop2Cmd:
                if (!in_memory_) {
                    // The command's wait moves guest time short of the deadline, or steps devices: then
                    // the switch word is read again and the next check asks everything.
                    const u32 op = w & 0x3Fu;
                    const std::string again =
                        form.game ? strf("if (psx_generated_switches_stale(%s)) { irq_again = false; %s = psx_generated_switches(cpu); }",
                                         k_switches, k_switches)
                                  : "irq_again = false;";
                    const bool projection = op == 0x01 || op == 0x30;
                    std::string run = strf("gte_execute(cpu, %s);", lit(w & 0x1FFFFFFu).c_str());
                    if (form.game && gte_narrow_command(op))
                        run = strf("if (%s) gte_execute_canonical(cpu, %s); else gte_execute(cpu, %s); %s = true;", k_gte_known,
                                   lit(w & 0x1FFFFFFu).c_str(), lit(w & 0x1FFFFFFu).c_str(), k_gte_known);
                    else if (form.game && !projection && gte_whole_frame_command(op))
                        run += strf(" %s = true;", k_gte_known);  // the whole write-back leaves every word canonical
                    // A projection reads ra (its frame-generation note) and an installed projection hook
                    // sees the CPU: ra is written back, the others only for a hook.
                    std::string before;
                    if (projection && form.game)
                        before = strf("cpu->gpr[31] = %s; if (psx_gte_projection_hooked()) { %s } ", R(31).c_str(), k_out);
                    else if (projection)
                        before = out_();
                    o.line(before + run + " " + again, ind);
                    return;
                }
                o.line(strf("gte_execute(cpu, %s);", lit(w & 0x1FFFFFFu).c_str()), ind);
                return;
            case MipsOp::Lwc2:
                o.line("{", ind);
                o.line("const u32 ea = " + ea_expr(w) + ";", ind + 1);
                emit_alignment(o, i, 3, ind + 1);
                if (!in_memory_) {
                    o.line(wait("psx_gte_stall_quick(cpu)", "psx_gte_stall(cpu)"), ind + 1);
                    o.line(strf("u32 v; if (!psx_native_span_word_sw(%s, ea, v)) { %s v = psx_native_span_word(cpu, ea); %s }",
                                k_switches, k_out, k_in),
                           ind + 1);
                    o.line(gte_plain_data_write(rt) ? strf("cpu->cop2_data[%u] = v;", rt) : gte_write("data", rt, form.game), ind + 1);
                } else if (form.game && gte_plain_data_write(rt))
                    o.line(strf("%s const u32 v = psx_native_span_word(cpu, ea); cpu->cop2_data[%u] = v;",
                                wait("psx_gte_stall_quick(cpu)", "psx_gte_stall(cpu)").c_str(), rt),
                           ind + 1);
                else
                    o.line(strf("%s const u32 v = psx_native_span_word(cpu, ea); gte_write_data(cpu, %uu, v);",
                                wait("psx_gte_stall_quick(cpu)", "psx_gte_stall(cpu)").c_str(), rt),
                           ind + 1);
                o.line(strf("psx_pgxp_cop2(cpu, %s, v, ea);", wl.c_str()), ind + 1);
                o.line("}", ind);
                return;
            case MipsOp::Swc2:
                o.line("{", ind);
                o.line("const u32 ea = " + ea_expr(w) + ";", ind + 1);
                emit_alignment(o, i, 3, ind + 1);
                if (form.game) o.line(wait("psx_gte_stall_quick(cpu)", "psx_gte_stall(cpu)"), ind + 1);
                o.line(strf("const u32 v = gte_read_data(cpu, %uu);", rt), ind + 1);
                o.line(strf("g_debug_last_store_pc = %s;", lit(i.run).c_str()), ind + 1);
                if (!form.game)
                    o.line("cpu->write_word(ea, v);", ind + 1);
                else if (in_memory_)
                    o.line("if (!psx_store_word_quick(cpu, ea, v)) { cpu->write_word(ea, v); }", ind + 1);
                else
                    o.line(strf("if (!psx_store_word_sw(%s, cpu, ea, v)) { %s cpu->write_word(ea, v); %s }", k_switches, k_out, k_in),
                           ind + 1);
                o.line(strf("psx_pgxp_store(cpu, %s, ea, v);", wl.c_str()), ind + 1);
                o.line(strf("gte_precision_store_word(ea, %uu);", rt), ind + 1);
                o.line(strf("psx_pgxp_cop2(cpu, %s, v, ea);", wl.c_str()), ind + 1);
                o.line("}", ind);
                return;
            case MipsOp::Syscall:
                if (form.game) {  // no resume word: the block goes on when the call returns
                    o.line(strf("psx_syscall(cpu, 0x%05Xu);", mips_code20(w)), ind);
                    return;
                }
                o.line(strf("cpu->pc = %s;", lit(i.run).c_str()), ind);
                o.line(strf("if (psx_syscall(cpu, cpu->gpr[2]) != 0) %s", exit_stmt(o).c_str()), ind);
                return;
            case MipsOp::Break:
                if (form.game) return;  // the divide checks do nothing but count
                o.line(strf("psx_break(cpu, 0x%05Xu, %s);", mips_code20(w), lit(i.run).c_str()), ind);
                o.line(exit_stmt(o), ind);
                return;
            default:
                if (data_words(f) && untranslatable(i.op)) {  // a trap, or no effect
                    if (raises_trap(f, i)) emit_reserved(o, i, ind);
                    return;
                }
                if (named_traps(f) && mips_is_transfer(i.op)) return;  // in another's delay slot
                if (data_words(f) && mips_is_transfer(i.op)) {
                    // In another transfer's delay slot: only a link is written.
                    const Kind k = kind_of(i.op, w);
                    const u32 link = k == Kind::CallReg ? rd : (k == Kind::Call || k == Kind::CondCall) ? 31u : 0u;
                    if (link) o.line(strf("%s = %s;", W(link).c_str(), lit(i.run + 8).c_str()), ind);
                    return;
                }
                fail(strf("0x%08X: word 0x%08X cannot be translated here", i.run, w));
        }
    }

    // A word that is no instruction: the reserved-instruction exception, or nothing for the
    // primary opcodes the processor ignores.
    void emit_reserved(Out& o, const Insn& i, int ind) const {
        const u32 op = i.word >> 26;
        if (op == 0x2F || op == 0x35 || op == 0x3C) return;
        o.line("{", ind);
        o.line("const u32 sr = cpu->cop0[12];", ind + 1);
        o.line(strf("cpu->cop0[14] = %s;", lit(i.run).c_str()), ind + 1);
        o.line("cpu->cop0[12] = (sr & 0xFFFFFFC0u) | ((sr << 2) & 0x3Cu);", ind + 1);
        o.line("cpu->cop0[13] = (cpu->cop0[13] & 0x7FFFFF83u) | 0x28u;", ind + 1);
        o.line("cpu->pc = (sr & 0x400000u) ? 0xBFC00180u : 0x80000080u;", ind + 1);
        o.line(exit_stmt(o), ind + 1);
        o.line("}", ind);
    }

    // GTE registers the hardware moves as plain words: copied between the register files.
    // A write through the GTE's entry. A game body that keeps its registers in locals knows the
    // words canonical after its own GTE calls (k_gte_known, cleared wherever it reads its registers
    // back after a call out): it then skips the entry's canonicalisation, which would change nothing.
    std::string gte_write(const char* bank, u32 r, bool game_form) const {
        if (in_memory_ || !game_form) return strf("gte_write_%s(cpu, %uu, v);", bank, r);
        return strf("if (%s) gte_write_%s_canonical(cpu, %uu, v); else gte_write_%s(cpu, %uu, v); %s = true;", k_gte_known, bank,
                    r, bank, r, k_gte_known);
    }
    // The commands whose frame canonicalises first and writes back only what they write.
    static bool gte_narrow_command(u32 op) { return op == 0x06 || op == 0x10 || op == 0x2A || op == 0x2D || op == 0x2E; }
    // The other commands the GTE knows (the projections apart): their frame writes every word back.
    static bool gte_whole_frame_command(u32 op) {
        switch (op) {
            case 0x0C: case 0x11: case 0x12: case 0x13: case 0x14: case 0x16: case 0x1B: case 0x1C: case 0x1E:
            case 0x20: case 0x28: case 0x29: case 0x3D: case 0x3E: case 0x3F: return true;
            default: return false;
        }
    }
    static bool gte_plain_data_write(u32 r) { return r == 0 || r == 2 || r == 4 || r == 6 || (r >= 20 && r <= 22); }
    static bool gte_plain_ctrl_write(u32 r) { return r <= 3 || (r >= 5 && r <= 7); }
    static bool gte_plain_data_read(u32 r) { return (r >= 12 && r <= 14) || (r >= 20 && r <= 22) || (r >= 24 && r <= 27); }
    static bool gte_plain_ctrl_read(u32 r) { return r == 0 || r == 2; }

    void emit_guard(Out& o, const Func& f, const Block& b) const {
        if (b.guard < 0) return;
        if (!in_memory_) return in_memory(o, 1, [&] { emit_guard(o, f, b); });
        const auto& [lo, hi] = m_.patch_ranges[static_cast<size_t>(b.guard)];
        std::string cond;
        for (u32 a = lo; a < hi; a += 4) {
            if (!cond.empty()) cond += " ||\n" + std::string(12, ' ');
            cond += strf("cpu->read_word(%s) != %s", lit(a).c_str(), lit(word_at(*f.region, a)).c_str());
        }
        o.line("if (" + cond + ") {");
        o.line(strf("psx_cyc_batch_flush(); psx_check_interrupts_at_quick(cpu, %s); cpu->pc = %s; %s", lit(b.start).c_str(),
                    lit(b.start).c_str(), exit_stmt(o).c_str()),
               2);
        o.line("}");
    }

    static std::string label_name(u32 a) { return strf("L_%08X", a); }

    // An edge to t: inside the function a goto, else a trampolined exit. `internal` is the set of
    // blocks the emitted function holds.
    void emit_edge(Out& o, const Func& f, u32 t, int ind, bool flush, const std::set<u32>& internal, u32 next_emitted,
                   bool fall_off_branch) const {
        std::string s;
        if (flush) s += flush_stmt(o) + " ";
        s += check_stmt(lit(t));
        // Game form: a transfer to the function's own entry is entered afresh by the dispatcher.
        if (internal.count(t) && !(game(f) && t == f.entry)) {
            if (t != next_emitted) {
                s += " goto " + label_name(t) + ";";
                o.refs.insert(t);
            }
            o.line(s, ind);
            return;
        }
        (void)f;
        if (fall_off_branch) {
            o.line(s, ind);
            s = flush_stmt(o) + " " + check_stmt(lit(t)) + " ";
            o.line(s + strf("cpu->pc = %s; %s", lit(t).c_str(), exit_stmt(o).c_str()), ind);
            return;
        }
        o.line(s + strf(" cpu->pc = %s; %s", lit(t).c_str(), exit_stmt(o).c_str()), ind);
    }

    std::string cond_expr(const Insn& t) const {
        const u32 w = t.word;
        const std::string a = R(mips_rs(w)), b = R(mips_rt(w));
        switch (t.op) {
            case MipsOp::Beq: return a + " == " + b;
            case MipsOp::Bne: return a + " != " + b;
            case MipsOp::Blez: return "static_cast<i32>(" + a + ") <= 0";
            case MipsOp::Bgtz: return "static_cast<i32>(" + a + ") > 0";
            case MipsOp::Bltz: case MipsOp::Bltzal: return "static_cast<i32>(" + a + ") < 0";
            case MipsOp::Bgez: case MipsOp::Bgezal: return "static_cast<i32>(" + a + ") >= 0";
            default: return "true";
        }
    }

    // The access windows of a game body's block: runs of two or more loads and stores through one
    // base register, with only ALU steps between them and the base unchanged, each tested once.
    // Anything else in the block (a GTE access, a multiply, a load's delay pair, a call out) ends
    // every run: only out-of-line code changes what the test reads.
    static constexpr u32 k_window_bytes_max = 256;
    static bool window_access(MipsOp op, u32* n, bool* store) {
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
    static bool window_step(MipsOp op) {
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
    void plan_windows(const Func& f, const Block& b, u32 body_end) const {
        window_at_.clear();
        if (!f.region->form->game || in_memory_ || named_traps(f)) return;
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
                w.index = static_cast<u32>(windows_.size());
                w.base = base;
                w.lo = r.lo;
                w.len = static_cast<u32>(r.hi - r.lo);
                w.first = r.at.front().first;
                for (const auto& [a, st] : r.at) {
                    (st ? w.stores : w.loads) = true;
                    window_at_[a] = w.index;
                }
                windows_.push_back(w);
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
    // The window an access of this block is made through, or null.
    const Window* window_of(const Insn& i) const {
        const auto it = window_at_.find(i.run);
        return it == window_at_.end() ? nullptr : &windows_[it->second];
    }
    // The window's test, before its first access.
    void emit_window_open(Out& o, const Window& w, int ind) const {
        const std::string a = w.lo == 0 ? R(w.base) : R(w.base) + " + " + lit(static_cast<u32>(w.lo));
        o.line(strf("win_%u = psx_window_sw<%s>(%s, %s, %uu);", w.index,
                    w.loads && w.stores ? "k_psx_window_both" : w.stores ? "k_psx_window_stores" : "k_psx_window_loads",
                    k_switches, a.c_str(), w.len),
               ind);
    }

    void emit_block(Out& o, const Func& f, const Block& b, const std::set<u32>& internal, u32 next_emitted) const {
        const FormRules& form = *f.region->form;
        o.inline_charge = f.inline_charge.count(b.start) != 0;
        if (form.guard_before_charge) emit_guard(o, f, b);
        // A block the slicer ran itself is neither charged nor run again. Under the check's note the
        // slicer is off (psx_check_interrupts_at_fast_counted): the charge alone, short of the deadline.
        const std::string slice =
            !form.game ? std::string()
                       : strf("if (g_psx_precise_slice) { %s const int ran = psx_slice_block_impl(cpu, %s, %uu, %d); %s if (ran) %s }", k_out,
                 lit(b.start).c_str(), b.words, b.writes_sr ? 1 : 0, k_in, exit_after_call(o).c_str());
        if (form.game && counted_ && !in_memory_ && !o.inline_charge) {
            o.line(strf("if (!psx_cpu_charge_again(%uu, irq_again)) {", b.charge));
            o.line(slice, 2);
            o.line(charge_stmt(o, b.charge), 2);
            o.line("}");
        } else {
            if (form.game) o.line(slice);
            o.line(charge_stmt(o, b.charge));
        }
        if (!form.guard_before_charge) emit_guard(o, f, b);
        const u32 body_end = b.has_transfer ? b.transfer : b.stop;
        plan_windows(f, b, body_end);
        for (u32 a = b.start; a < body_end; a += 4) {
            const Insn i = insn_at(f, a);
            if (f.spec && f.spec->straight_run && i.word == 0) {  // storage: one comment per run of zero words
                u32 z = a;
                while (z + 4 < body_end && insn_at(f, z + 4).word == 0) z += 4;
                o.line(z == a ? comment(i) : strf("// %08X-%08X  00000000  nop x %u", a, z, (z - a) / 4 + 1));
                a = z;
                continue;
            }
            if (f.load_delay.count(a)) {
                const Insn n = insn_at(f, a + 4);
                emit_insn(o, f, i, 1, &n);
                a += 4;
                continue;
            }
            emit_insn(o, f, i, 1);
            if (b.traps && raises_trap(f, i)) break;  // the words after it never run
        }
        if (b.has_transfer) {
            emit_transfer(o, f, b, internal, next_emitted);
        } else if (b.traps) {  // left through the trap
        } else if (b.falls_off && form.game && !f.spec->straight_run) {
            emit_link(o, f.end);
        } else if (b.falls_off) {
            o.line(flush_stmt(o) + " " + check_stmt(lit(f.end)) + strf(" cpu->pc = %s; %s", lit(f.end).c_str(), exit_stmt(o).c_str()));
        } else if (b.falls_through && b.stop != next_emitted) {
            o.line("goto " + label_name(b.stop) + ";");
            o.refs.insert(b.stop);
        }
    }

    // The function a fall-through link calls when the next entry's code is unchanged, or null when
    // the address has no generated code (the test could never hold).
    const Func* link_target(u32 next) const {
        auto it = funcs_.find(next);
        return it == funcs_.end() ? nullptr : &it->second;
    }

    // A fall-through link: no flush and no interrupt check before it.
    void emit_link(Out& o, u32 next) const {
        o.line(k_out);
        if (const Func* g = link_target(next))
            o.line(strf("if (psx_game_text_native_ok(%s)) %s(cpu); else cpu->pc = %s;", lit(next).c_str(), g->name.c_str(),
                        lit(next).c_str()));
        else
            o.line(strf("cpu->pc = %s;  // no generated code there", lit(next).c_str()));
        o.line(exit_after_call(o));
    }

    void emit_transfer(Out& o, const Func& f, const Block& b, const std::set<u32>& internal, u32 next_emitted) const {
        const FormRules& form = *f.region->form;
        const Insn t = insn_at(f, b.transfer);
        const Insn d = insn_at(f, b.transfer + 4);
        const Kind k = kind_of(t.op, t.word);
        const u32 ret = t.run + 8;
        o.line(comment(t));
        o.line("{");
        if (k == Kind::Cond || k == Kind::CondCall) o.line("const bool taken = " + cond_expr(t) + ";", 2);
        const bool reg_jump = k == Kind::JumpReg || k == Kind::CallReg;
        if (reg_jump && form.jump_register_before_delay) o.line("const u32 target = " + R(mips_rs(t.word)) + ";", 2);
        const u32 link = k == Kind::CallReg ? mips_rd(t.word) : 31;
        const bool links = k == Kind::Call || k == Kind::CallReg || k == Kind::CondCall;
        if (links && link != 0) o.line(strf("%s = %s;", W(link).c_str(), lit(ret).c_str()), 2);
        if (b.delay_inline && !form.game) o.line(charge_stmt(o, b.delay_charge), 2);
        if (d.word != 0) {
            emit_insn(o, f, d, 2);
            if (links && link != 0 && !form.game) o.line(strf("%s = %s;", W(link).c_str(), lit(ret).c_str()), 2);
        } else {
            o.line(strf("// %08X  00000000  nop", d.run), 2);
        }
        if (reg_jump && !form.jump_register_before_delay) o.line("const u32 target = " + R(mips_rs(t.word)) + ";", 2);
        auto trampoline = [&](const std::string& target) {
            o.line(check_stmt(target) + strf(" cpu->pc = %s;", target.c_str()), 2);
            if (f.restore_escape.count(t.run)) {
                o.line(std::string(k_out) + " psx_restore_state_escape();", 2);
                o.line(exit_after_call(o), 2);
            } else {
                o.line(exit_stmt(o), 2);
            }
        };
        switch (k) {
            case Kind::Cond: {
                const u32 tt = mips_branch_target(t.run, t.word);
                o.line(flush_stmt(o), 2);
                o.line("if (taken) {", 2);
                emit_edge(o, f, tt == f.entry ? f.entry : tt, 3, false, internal, 0xFFFFFFFFu, false);
                o.line("}", 2);
                const bool off = ret >= f.end;
                emit_edge(o, f, ret, 2, false, internal, next_emitted, off && form.fall_off_branch_checks_twice);
                break;
            }
            case Kind::CondCall: {
                const u32 tt = mips_branch_target(t.run, t.word);
                o.line(flush_stmt(o), 2);
                o.line(strf("if (taken) { %s cpu->pc = %s; %s }", check_stmt(lit(tt)).c_str(), lit(tt).c_str(), exit_stmt(o).c_str()),
                       2);
                emit_edge(o, f, ret, 2, false, internal, next_emitted, ret >= f.end && form.fall_off_branch_checks_twice);
                break;
            }
            case Kind::Always:
            case Kind::Jump: {
                const u32 tt = k == Kind::Jump ? mips_jump_target(t.run, t.word) : mips_branch_target(t.run, t.word);
                if (!internal.count(tt) && f.restore_escape.count(t.run)) {
                    o.line(flush_stmt(o), 2);
                    trampoline(lit(tt));
                } else {
                    emit_edge(o, f, tt, 2, true, internal, next_emitted, false);
                }
                break;
            }
            case Kind::Call: {
                const u32 tt = mips_jump_target(t.run, t.word);
                o.line(flush_stmt(o), 2);
                trampoline(lit(tt));
                break;
            }
            case Kind::CallReg:
            case Kind::JumpReg: {
                o.line(flush_stmt(o), 2);
                if (std::count(f.spec->no_target.begin(), f.spec->no_target.end(), t.run)) {  // leaves with no target
                    o.line(strf("(void)target; cpu->pc = 0u; %s", exit_stmt(o).c_str()), 2);
                    break;
                }
                if (auto jt = f.jump_tables.find(t.run); jt != f.jump_tables.end()) {
                    o.line("switch (target) {", 2);
                    for (u32 tgt : jt->second->targets) {
                        if (internal.count(tgt)) {
                            o.line(strf("case %s: %s goto %s;", lit(tgt).c_str(), check_stmt(lit(tgt)).c_str(), label_name(tgt).c_str()),
                                   2);
                            o.refs.insert(tgt);
                        }
                    }
                    o.line("default: break;", 2);
                    o.line("}", 2);
                }
                trampoline("target");
                break;
            }
            case Kind::None:
                break;
        }
        o.line("}");
    }

    // The largest looping body whose registers are kept in locals.
    static constexpr size_t k_local_blocks_max = 16;
    // The game form's drawing loops are larger (a strip builder, a face builder): their bodies keep
    // the registers in locals up to this many blocks.
    static constexpr size_t k_local_blocks_max_game = 64;
    // The most guest registers a game body keeps in locals.
    static constexpr size_t k_local_regs_max_game = 8;

    // The game form's drawing code: a block of `blocks` runs a GTE command.
    bool draws(const Func& f, const std::set<u32>& blocks) const {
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
    static constexpr size_t k_packet_blocks_max = 4;
    static constexpr u32 k_packet_stores_min = 8;
    bool writes_packet(const Func& f, const std::set<u32>& blocks) const {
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
    bool called_by_drawing(const Func& f) const {
        if (!game(f)) return false;
        if (!drawing_callees_) {
            drawing_callees_.emplace();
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
                    if (it != funcs_.end() && game(it->second) && drawing_callees_->insert(to).second) todo.push_back(&it->second);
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
        return drawing_callees_->count(f.entry) != 0;
    }

    // A transfer from one of `blocks` back to one of them at or before itself.
    bool loops(const Func& f, const std::set<u32>& blocks) const {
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

    // Blocks reachable from `from` inside the function.
    std::set<u32> reachable(const Func& f, u32 from) const {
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

    // Emits the blocks (in address order), the exit, and wraps the labels.
    // `nests`: the exit lowers the generated-function depth (alias bodies leave it alone).
    std::string emit_body(const Func& f, const std::set<u32>& blocks, u32 first, const std::string& prologue,
                          const std::set<u32>& prologue_refs, bool prologue_exits = false, bool nests = true) const {
        std::vector<u32> order(blocks.begin(), blocks.end());
        // Locals pay only where the body runs its blocks again, and most in a tight loop, or where
        // it is run per drawn triangle (the game's straight drawing code, which runs GTE commands or
        // writes packets);
        // elsewhere they cost the compiler far more than they save (three times the time for the
        // BIOS), so any other straight or a large body keeps the registers in cpu->gpr.
        in_memory_ = !(loops(f, blocks) || draws(f, blocks) || writes_packet(f, blocks) || called_by_drawing(f)) ||
                     blocks.size() > (game(f) ? k_local_blocks_max_game : k_local_blocks_max);
        counted_ = game(f) && !in_memory_;
        game_body_ = game(f);
        regs_kept_.clear();
        for (;;) {
            std::string s = emit_blocks(f, order, blocks, first, prologue, prologue_refs, prologue_exits, nests);
            // The host has registers for about as many locals as k_local_regs_max_game: beyond that the
            // compiler spills the locals anyway, so the least used guest registers stay in cpu->gpr
            // (no write-back, no read-back) and the used ones keep the host registers.
            if (!counted_ || !regs_kept_.empty() || reg_uses_.size() <= k_local_regs_max_game) {
                s = with_registers(s, game(f) && !in_memory_);
                regs_kept_.clear();
                return s;
            }
            std::vector<std::pair<u32, u32>> by_use;  // (uses, register)
            for (auto [n, uses] : reg_uses_) by_use.push_back({uses, n});
            std::sort(by_use.begin(), by_use.end());
            for (size_t i = 0; i + k_local_regs_max_game < by_use.size(); ++i) regs_kept_.insert(by_use[i].second);
        }
    }
    std::string emit_blocks(const Func& f, const std::vector<u32>& order, const std::set<u32>& blocks, u32 first,
                            const std::string& prologue, const std::set<u32>& prologue_refs, bool prologue_exits, bool nests) const {
        std::vector<Out> outs(order.size());
        windows_.clear();
        regs_used_.clear();
        regs_written_.clear();
        reg_uses_.clear();
        Out head;
        head.text = prologue;
        head.refs = prologue_refs;
        head.exits = prologue_exits;
        if (order.front() != first) {
            head.line("goto " + label_name(first) + ";");
            head.refs.insert(first);
        }
        for (size_t i = 0; i < order.size(); ++i) {
            const u32 next = i + 1 < order.size() ? order[i + 1] : 0xFFFFFFFFu;
            emit_block(outs[i], f, f.blocks.at(order[i]), blocks, next);
        }
        std::set<u32> refs = head.refs;
        bool exits = head.exits;
        for (const auto& o : outs) {
            refs.insert(o.refs.begin(), o.refs.end());
            exits = exits || o.exits;
        }
        std::string s = head.text;
        for (size_t i = 0; i < order.size(); ++i) {
            if (refs.count(order[i])) s += label_name(order[i]) + ":\n";
            s += outs[i].text;
        }
        if (exits && nests) {
            s += "exit_:\n";
            s += "    if (g_psx_cyc_bb_defer > 0) --g_psx_cyc_bb_defer;\n";
            s += "    if (g_psx_cyc_bb_defer == 0) psx_cyc_batch_flush();\n";
        } else if (exits) {
            s += "exit_:\n    return;\n";
        }
        return s;
    }

    // The locals of the guest registers the body names, read at the start, and its marks replaced
    // by the macros that write them back and read them again around the calls out of line
    // (defined before the function by function_text).
    std::string with_registers(const std::string& body, bool switches) const {
        std::string out_regs, in_regs, decl;
        for (u32 n : regs_written_) out_regs += strf(" cpu->gpr[%u] = r%u;", n, n);
        const bool counted = switches && body.find("irq_budget") != std::string::npos;
        if (counted) out_regs += " psx_irq_reps_commit(irq_budget, irq_mark);";
        for (u32 n : regs_used_) {
            in_regs += strf(" r%u = cpu->gpr[%u];", n, n);
            decl += strf("%sr%u = cpu->gpr[%u]", decl.empty() ? "" : ", ", n, n);
        }
        in_regs += " irq_again = false;";
        if (switches) in_regs += strf(" %s = psx_generated_switches(cpu);", k_switches);
        const bool gte = switches && body.find(k_gte_known) != std::string::npos;
        if (gte) in_regs += strf(" %s = false;", k_gte_known);
        // Code out of line may change what a window's test read: the open ones close.
        if (!windows_.empty()) {
            in_regs += " win_0";
            for (size_t n = 1; n < windows_.size(); ++n) in_regs += strf(" = win_%zu", n);
            in_regs += " = nullptr;";
        }
        regs_macros_ = "#define REGS_OUT" + out_regs + "\n#define REGS_IN" + in_regs + "\n";
        std::string s;
        if (!decl.empty()) s += "    [[maybe_unused]] u32 " + decl + ";\n";
        if (switches) s += strf("    [[maybe_unused]] u32 %s = psx_generated_switches(cpu);\n", k_switches);
        if (counted) {
            s += "    u32 irq_budget = 0, irq_mark = 0;  // repeats of the check that may answer, and their count last committed\n";
            s += "    [[maybe_unused]] bool irq_again = psx_irq_entry_note_take(irq_budget, irq_mark);  // the last interrupt check answered the quick way\n";
        } else {
            s += "    [[maybe_unused]] bool irq_again = false;  // the last interrupt check answered the quick way\n";
            if (game_body_) s += "    psx_irq_entry_note_drop();\n";
        }
        if (gte) s += strf("    bool %s = false;  // the GTE's words are canonical: its entry ran since the last call out\n", k_gte_known);
        if (!windows_.empty()) {
            std::string w;
            for (const Window& x : windows_) w += strf("%s*win_%u = nullptr", w.empty() ? "" : ", ", x.index);
            s += "    [[maybe_unused]] u8 " + w + ";  // the access windows' host pointers\n";
        }
        size_t pos = 0;
        while (pos < body.size()) {
            size_t eol = body.find('\n', pos);
            if (eol == std::string::npos) eol = body.size();
            std::string line = body.substr(pos, eol - pos);
            pos = eol + 1;
            if (out_regs.empty() && line.find_first_not_of(' ') == line.find(k_out) && line.size() - line.find(k_out) == 5)
                continue;  // a write-back of nothing
            for (size_t at; (at = line.find(k_out)) != std::string::npos;)
                line.replace(at, 5, switches && slow_way(line, at) ? "psx_cold_path(); REGS_OUT" : "REGS_OUT");
            for (size_t at; (at = line.find(k_in)) != std::string::npos;) line.replace(at, 4, "REGS_IN");
            s += line;
            s += '\n';
        }
        return s;
    }

    // Whether the write-back at `at` starts the slow way of a quick form: the same statement reads
    // the registers back after its call, or leaves by an access fault or the slicer. Game bodies
    // mark such ways cold, so the compiler moves them out of the body's common path, which then
    // stays dense in the instruction cache (a face test's text is 170 KB with them in line).
    static bool slow_way(const std::string& line, size_t at) {
        const size_t end = line.find('}', at);
        const std::string way = line.substr(at, end == std::string::npos ? std::string::npos : end - at);
        return way.find(k_in) != std::string::npos || way.find("psx_unaligned_access") != std::string::npos ||
               way.find("psx_slice_block_impl") != std::string::npos;
    }

    // ---- the game form ----

    // An alias body given an entry that is none of its own would end the run as silently as a
    // normal exit: the fatal halt, naming the body and the entry.
    static constexpr const char* k_alias_entry_unknown =
        "\n[[noreturn]] static void alias_entry_unknown(u32 body, u32 entry) {\n"
        "    char msg[] = \"alias body 0x........ entered with the unknown entry 0x........\";\n"
        "    for (int i = 0; i < 8; ++i) {\n"
        "        msg[13 + i] = \"0123456789ABCDEF\"[(body >> (28 - 4 * i)) & 15u];\n"
        "        msg[55 + i] = \"0123456789ABCDEF\"[(entry >> (28 - 4 * i)) & 15u];\n"
        "    }\n"
        "    psx_fatal_halt(msg);\n"
        "}\n";

    std::string entry_name(u32 e) const { return m_.prefix + strf("func_%08X", e); }

    std::string resume_switch(const Func& f) const {
        if (f.switch_cases.empty()) return "";  // the resume word is neither read nor cleared
        std::string pro = "    if (const u32 resume = cpu->pc) {\n        cpu->pc = 0;\n        switch (resume) {\n";
        for (u32 a : f.switch_cases) pro += strf("        case %s: goto %s;\n", lit(a).c_str(), label_name(a).c_str());
        pro += "        default: break;\n        }\n    }\n";
        return pro;
    }

    std::string emit_game_function(const Func& f) const {
        if (f.untranslated)
            return strf("void %s(CPUState* cpu) { psx_unknown_dispatch(cpu, %s, %s); }\n\n", f.name.c_str(), lit(f.entry).c_str(),
                        lit(f.entry & 0x1FFFFFFFu).c_str());
        std::string pro = "    ++g_psx_cyc_bb_defer;\n" + resume_switch(f);
        pro += strf("    g_psx_last_fn_entry = %s;\n", lit(f.entry).c_str());  // a fresh start only
        if (f.spec->hooks)
            pro += strf("    if (psx_mod_function_entry(cpu, %s) || psx_mod_try_function_replacement(cpu, %s)) goto exit_;\n    %s\n",
                        lit(f.entry).c_str(), lit(f.entry).c_str(), k_in);
        std::set<u32> all;
        for (const auto& [st, b] : f.blocks) all.insert(st);
        std::string out = strf("// %s  %s-%s\n", f.name.c_str(), hx(f.entry).c_str(), hx(code_end(f) - 4).c_str());
        const std::string body = emit_body(f, all, f.entry, pro, f.switch_cases, f.spec->hooks);
        return out + function_text("void " + f.name + "(CPUState* cpu)", body);
    }

    std::string emit_alias(const Func& f) const {
        const AliasSpec& a = *f.alias;
        std::set<u32> held;
        for (u32 st : f.alias_entries) {
            const auto r = reachable(f, st);
            held.insert(r.begin(), r.end());
        }
        for (u32 st : f.switch_cases) {
            const auto r = reachable(f, st);
            held.insert(r.begin(), r.end());
        }
        held.erase(f.entry);  // the routine's first block runs only in the function body
        std::string pro = resume_switch(f);
        std::set<u32> refs = f.switch_cases;
        // The first entry last: it is the one the resume rows name.
        for (size_t i = 1; i <= a.entries.size(); ++i) {
            const u32 e = a.entries[i % a.entries.size()];
            pro += strf("    if (entry == %s) goto %s;\n", lit(e).c_str(), label_name(e).c_str());
            refs.insert(e);
        }
        // Any other entry would end the run as silently as a normal exit: a fatal report instead.
        pro += strf("    alias_entry_unknown(%s, entry);\n", lit(a.routine).c_str());
        std::string out = strf("// %s  %s-%s\n", f.name.c_str(), hx(f.entry).c_str(), hx(f.end - 4).c_str());
        const std::string body = emit_body(f, held, *held.begin(), pro, refs, false, false);
        out += function_text("void " + f.name + "(CPUState* cpu, u32 entry)", body);
        for (u32 e : a.entries)
            out += strf("void %s(CPUState* cpu) {\n    g_psx_last_fn_entry = %s;\n    %s(cpu, %s);\n}\n\n", entry_name(e).c_str(),
                        lit(e).c_str(), f.name.c_str(), lit(e).c_str());
        return out;
    }

    // The last word a function's code covers: its end, or past it the delay slot of its last
    // transfer (a word that is also the next function's entry).
    u32 code_end(const Func& f) const {
        u32 e = f.end;
        for (const auto& [st, b] : f.blocks)
            if (b.has_transfer) e = std::max(e, b.transfer + 8);
        return e;
    }

    void check_fall_through(const Func& f) const {
        if (!game(f)) return;
        bool off = false;
        for (const auto& [st, b] : f.blocks) off = off || (b.falls_off && !b.has_transfer && !b.traps);
        if (f.alias) {
            if (off) fail(strf("alias family 0x%08X runs off its end 0x%08X", f.entry, f.end));
            return;
        }
        if (f.spec->straight_run) return;  // the end-of-text exit
        const auto& into = f.spec->falls_into;
        if (off && !into) fail(strf("%s runs off its end into 0x%08X: give falls_into", fname(f).c_str(), f.end));
        if (!off && into) fail(strf("%s: falls_into 0x%08X, but its code never runs off its end", fname(f).c_str(), *into));
        if (off && *into != f.end) fail(strf("%s runs into 0x%08X, not falls_into 0x%08X", fname(f).c_str(), f.end, *into));
    }

    // One text per output file, each with the declarations of what it names.
    std::vector<std::pair<std::string, std::string>> emit_game_files() const {
        struct File {
            std::set<std::string> decls;
            std::string body;
        };
        std::map<std::string, File> files;
        auto decl = [](const std::string& name, bool alias = false) {
            return "void " + name + (alias ? "(CPUState* cpu, u32 entry);" : "(CPUState* cpu);");
        };
        for (const auto& [e, f] : funcs_) {
            File& out = files[f.file];
            out.decls.insert(decl(f.name));
            if (!f.untranslated && f.spec->falls_into)
                if (const Func* g = link_target(*f.spec->falls_into)) out.decls.insert(decl(g->name));
        }
        for (const auto& [r, f] : aliases_) {
            File& out = files[f.file];
            out.decls.insert(decl(f.name, true));
            for (u32 e : f.alias->entries) out.decls.insert(decl(entry_name(e)));
        }
        // In address order; an alias family stands after the function at its routine's address.
        std::map<std::pair<u32, int>, const Func*> order;
        for (const auto& [e, f] : funcs_) order[{e, 0}] = &f;
        for (const auto& [r, f] : aliases_) order[{r, 1}] = &f;
        for (const auto& [k, f] : order) files[f->file].body += f->alias ? emit_alias(*f) : emit_game_function(*f);
        std::vector<std::pair<std::string, std::string>> out;
        std::set<std::string> with_alias;
        for (const auto& [r, f] : aliases_) with_alias.insert(f.file);
        for (const auto& [name, file] : files) {
            std::string s = header("Generated game functions");
            s += "\n// clang-format off\n\n";
            for (const auto& d : file.decls) s += d + "\n";
            if (with_alias.count(name)) s += k_alias_entry_unknown;
            s += "\n" + file.body;
            out.emplace_back(name, std::move(s));
        }
        return out;
    }

    // The three game tables: rows sorted by address, one code range per function entry row, and
    // an index cell (row + 1) per text word; beside the ranges, the CRC-32 of the bytes each was
    // made from.
    std::string emit_game_dispatch_file() const {
        struct Row {
            u32 address, resume;
            std::string fn;
            u32 range_start, range_len;
            u32 range = 0;
        };
        std::vector<Row> rows;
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
        std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.address < b.address; });
        for (size_t i = 1; i < rows.size(); ++i)
            if (rows[i].address == rows[i - 1].address)
                fail(strf("0x%08X has two dispatch rows (%s and %s): list it in rowless of one", rows[i].address, rows[i - 1].fn.c_str(),
                          rows[i].fn.c_str()));
        // Ranges in the order of the entry rows; a resume row carries its function's.
        std::vector<std::pair<u32, u32>> ranges;
        std::map<std::string, u32> range_of;
        for (Row& r : rows)
            if (r.resume == 0) {
                r.range = static_cast<u32>(ranges.size());
                range_of[r.fn] = r.range;
                ranges.emplace_back(r.range_start, r.range_len);
            }
        for (Row& r : rows)
            if (r.resume != 0) r.range = range_of.at(r.fn);
        if (rows.size() > 0xFFFEu) fail("more dispatch rows than the u16 index holds");
        u32 cells = 0;
        for (const Row& r : rows) {
            const u32 off = (r.address & 0x1FFFFFFFu) - 0x10000u;
            if (off > 0x2B7B4u) fail(strf("0x%08X: a dispatch row outside the game text 0x80010000-0x8003B7B4", r.address));
            cells = std::max(cells, off / 4 + 1);
        }
        std::vector<u32> index(cells, 0);
        for (size_t i = 0; i < rows.size(); ++i) index[((rows[i].address & 0x1FFFFFFFu) - 0x10000u) / 4] = static_cast<u32>(i + 1);

        std::string s = header("Game dispatch tables");
        s += "#include \"runtime/hle/bios_backend.h\"\n#include \"runtime/cpu/dispatch_trust.h\"\n\n// clang-format off\n\n";
        std::set<std::string> fns;
        for (const Row& r : rows) fns.insert(r.fn);
        for (const auto& fn : fns) s += "void " + fn + "(CPUState* cpu);\n";
        s += "\nconst psx_game_dispatch_entry k_psx_game_dispatch[] = {\n";
        for (const Row& r : rows)
            s += strf("    {%s, %s, %uu, 1u, %s},\n", lit(r.address).c_str(), lit(r.resume).c_str(), r.range, r.fn.c_str());
        s += strf("};\nconst u32 k_psx_game_dispatch_count = %zuu;\n\n", rows.size());
        s += "const psx_game_code_range k_psx_game_code_ranges[] = {\n";
        for (const auto& [lo, len] : ranges) s += strf("    {%s, 0x%Xu},\n", lit(lo).c_str(), len);
        s += strf("};\nconst u32 k_psx_game_code_range_count = %zuu;\n\n", ranges.size());
        s += "// CRC-32 of the executable's bytes each range was generated from.\n";
        s += "const u32 k_psx_game_code_range_crcs[] = {\n";
        for (const auto& [lo, len] : ranges) s += "    " + lit(range_crc(lo, len)) + ",\n";
        s += strf("};\nconst u32 k_psx_game_code_range_crc_count = %zuu;\n\n", ranges.size());
        s += "const u16 k_psx_game_dispatch_index[] = {\n";
        for (u32 i = 0; i < cells; i += 16) {
            s += "   ";
            for (u32 j = i; j < std::min(cells, i + 16); ++j) s += strf(" %u,", index[j]);
            s += "\n";
        }
        s += strf("};\nconst u32 k_psx_game_dispatch_index_count = %uu;\n", cells);
        return s;
    }

    u32 range_crc(u32 lo, u32 len) const {
        const Region* r = region_of(lo);
        if (!r || !in_region(*r, lo + len - 4)) fail(strf("code range 0x%08X+0x%X lies in no region", lo, len));
        return crc32_compute(img_.bytes.data() + (phys(*r, lo) - img_.base), len);
    }

    std::string emit_function(const Func& f) const {
        std::string out;
        const u32 key = key_of(*f.region, f.entry);
        if (f.untranslated) {
            out += strf("void %s(CPUState* cpu) { psx_unknown_dispatch(cpu, %s, %s); }\n\n", f.name.c_str(),
                        lit(label_of(*f.region, f.entry)).c_str(), lit(key).c_str());
            return out;
        }
        std::string pro;
        pro += strf("    g_psx_last_fn_entry = %s;\n", lit(key).c_str());
        pro += "    ++g_psx_cyc_bb_defer;\n";
        if (!f.switch_cases.empty()) {
            pro += "    if (const u32 resume = cpu->pc) {\n";
            pro += "        cpu->pc = 0;\n";
            if (f.spec->resume_compare) {
                for (u32 a : f.switch_cases)
                    pro += strf("        if (resume == %s) goto %s;\n", lit(label_of(*f.region, a)).c_str(), label_name(a).c_str());
            } else {
                pro += "        switch (resume) {\n";
                for (u32 a : f.switch_cases)
                    pro += strf("        case %s: goto %s;\n", lit(label_of(*f.region, a)).c_str(), label_name(a).c_str());
                pro += "        default: break;\n";
                pro += "        }\n";
            }
            pro += "    }\n";
        }
        std::set<u32> all;
        for (const auto& [s, b] : f.blocks) all.insert(s);
        std::string body = emit_body(f, all, f.entry, pro, f.switch_cases);
        out += strf("// %s  %s-%s\n", f.code_name.c_str(), hx(f.entry).c_str(), hx(f.end - 4).c_str());
        out += function_text("void " + f.code_name + "(CPUState* cpu)", body);
        for (const auto& [a, why] : f.labels) {
            const std::string cname = f.name + strf("_cont_%08X", label_of(*f.region, a));
            if (f.bodies.count(a)) {
                std::string bpro;
                bpro += strf("    g_psx_last_fn_entry = %s;\n", lit(key).c_str());
                bpro += "    ++g_psx_cyc_bb_defer;\n";
                bpro += "    cpu->pc = 0;\n";
                const std::string cbody = emit_body(f, reachable(f, a), a, bpro, {});
                out += function_text("void " + cname + "(CPUState* cpu)", cbody);
            } else {
                out += strf("void %s(CPUState* cpu) {\n    cpu->pc = %s;\n    %s(cpu);\n}\n\n", cname.c_str(),
                            lit(label_of(*f.region, a)).c_str(), f.name.c_str());
            }
        }
        return out;
    }

    std::string header(const char* what) const {
        std::string s;
        s += strf("// %s: generated by halcyne-recompiler from %s and %s. Do not edit.\n", what, img_.name.c_str(),
                  m_.source_name.c_str());
        s += "#include \"psx_cpu.h\"\n";
        // A shard reaches the interrupt check through its callback table (its prelude).
        if (!opt_.shard) s += "#include \"psx_irq_check.h\"\n";
        for (const auto& inc : opt_.extra_includes) s += "#include \"" + inc + "\"\n";
        // The register write-backs around the calls out of line stay scalar stores: packed into
        // vectors, the packing would run on the inline path.
        s += "#if defined(__GNUC__) && !defined(__clang__)\n#pragma GCC optimize(\"no-tree-slp-vectorize\")\n#endif\n";
        return s;
    }

    std::string emit_functions_file() const {  // the BIOS: one file
        std::string s = header("Generated BIOS functions");
        s += "\n// clang-format off\n";
        // Resume switches jump over nothing that needs constructing; labels are only defined
        // where something jumps to them.
        s += "\n";
        for (const auto& [e, f] : funcs_) {
            s += "void " + f.code_name + "(CPUState* cpu);\n";
            if (f.code_name != f.name) s += "void " + f.name + "(CPUState* cpu);  // the host version\n";
            for (const auto& [a, why] : f.labels) s += "void " + f.name + strf("_cont_%08X", label_of(*f.region, a)) + "(CPUState* cpu);\n";
        }
        s += "\n";
        for (const auto& [e, f] : funcs_) s += emit_function(f);
        return s;
    }

    struct TableEntry {
        u32 key;
        std::string fn;
        u32 run;
    };

    std::vector<TableEntry> table() const {
        std::vector<TableEntry> t;
        for (const auto& [e, f] : funcs_) {
            t.push_back({key_of(*f.region, f.entry), f.name, f.entry});
            for (const auto& [a, why] : f.labels)
                t.push_back({key_of(*f.region, a), f.name + strf("_cont_%08X", label_of(*f.region, a)), a});
        }
        std::sort(t.begin(), t.end(), [](const TableEntry& a, const TableEntry& b) { return a.key < b.key; });
        for (size_t i = 1; i < t.size(); ++i)
            if (t[i].key == t[i - 1].key)
                fail(strf("0x%08X and 0x%08X share the dispatch key 0x%08X", t[i - 1].run, t[i].run, t[i].key));
        return t;
    }

    std::string emit_dispatch_file() const {
        const auto t = table();
        std::string s = header("BIOS dispatch table and back end");
        s += "#include \"runtime/hle/bios_backend.h\"\n\n";
        for (const auto& e : t) s += "void " + e.fn + "(CPUState* cpu);\n";
        s += "\n";
        s += "extern const psx_bios_dispatch_entry " + m_.table_symbol + "[];\n";
        s += "extern const u32 " + m_.table_symbol + "_count;\n\n";
        s += "const psx_bios_dispatch_entry " + m_.table_symbol + "[] = {\n";
        for (const auto& e : t) s += strf("    {%s, 0u, %s},\n", lit(e.key).c_str(), e.fn.c_str());
        s += "};\n";
        s += strf("const u32 %s_count = %zuu;\n\n", m_.table_symbol.c_str(), t.size());

        // Kernel bodies: every key of RAM-keyed code with the range of its function.
        struct KB {
            u32 key, start, end;
        };
        std::vector<KB> kb;
        for (const auto& [e, f] : funcs_) {
            if (f.region->key != KeyForm::Run) continue;
            kb.push_back({key_of(*f.region, f.entry), f.entry, f.end});
            for (const auto& [a, why] : f.labels) kb.push_back({key_of(*f.region, a), f.entry, f.end});
        }
        std::sort(kb.begin(), kb.end(), [](const KB& a, const KB& b) { return a.key < b.key; });
        const std::string p = m_.prefix;
        if (kb.empty()) {
            s += "// No kernel code in this image yet.\n";
        } else {
            s += "extern const psx_bios_kernel_body " + p + "psx_bios_kernel_bodies[];\n";
            s += "const psx_bios_kernel_body " + p + "psx_bios_kernel_bodies[] = {\n";
            for (const auto& k : kb) s += strf("    {%s, %s, %s},\n", lit(k.key).c_str(), lit(k.start).c_str(), lit(k.end).c_str());
            s += "};\n";
        }
        if (!m_.patch_ranges.empty()) {
            s += "extern const psx_bios_patch_range " + p + "psx_bios_kernel_patch_ranges[];\n";
            s += "const psx_bios_patch_range " + p + "psx_bios_kernel_patch_ranges[] = {\n";
            for (const auto& [lo, hi] : m_.patch_ranges) s += strf("    {%s, %s},\n", lit(lo).c_str(), lit(hi).c_str());
            s += "};\n";
        }
        s += "\n";

        const BackendSpec& b = m_.backend;
        u32 sum = 0;
        for (size_t i = 0; i + 3 < img_.bytes.size(); i += 4)
            sum += static_cast<u32>(img_.bytes[i]) | static_cast<u32>(img_.bytes[i + 1]) << 8 |
                   static_cast<u32>(img_.bytes[i + 2]) << 16 | static_cast<u32>(img_.bytes[i + 3]) << 24;
        u8 digest[32];
        psx_sha256_compute(img_.bytes.data(), img_.bytes.size(), digest);
        std::string sha;
        for (u8 x : digest) sha += strf("%02x", x);
        s += "void " + b.dispatch + "(CPUState* cpu, u32 pc);\n";
        s += "void " + b.dispatch_call + "(CPUState* cpu, u32 target, u32 return_address);\n\n";
        s += "extern const psx_bios_image_desc " + p + "psx_bios_image;\n";
        s += "const psx_bios_image_desc " + p + "psx_bios_image = {\n";
        s += strf("    %s,  // kbless_ram_lo\n", lit(b.kbless_ram_lo).c_str());
        s += strf("    %s,  // kbless_ram_hi\n", lit(b.kbless_ram_hi).c_str());
        s += strf("    %s,  // kbless_rom_off\n", lit(b.kbless_rom_off).c_str());
        s += strf("    %s,  // shell_entry_phys\n", lit(b.shell_entry_phys).c_str());
        s += strf("    %s,  // deliver_event_ret\n", lit(b.deliver_event_ret).c_str());
        s += strf("    %s,  // size\n", lit(static_cast<u32>(img_.bytes.size())).c_str());
        s += strf("    %s,  // crc32\n", lit(crc32_compute(img_.bytes.data(), img_.bytes.size())).c_str());
        s += strf("    %s,  // image_wordsum\n", lit(sum).c_str());
        s += strf("    \"%s\",\n", sha.c_str());
        s += strf("    \"%s\",\n", b.image_id.c_str());
        s += strf("    %uu,  // bundled\n", b.bundled);
        s += "};\n\n";
        s += "extern psx_bios_backend " + p + "psx_bios_backend;\n";
        s += "psx_bios_backend " + p + "psx_bios_backend = {\n";
        s += "    &" + p + "psx_bios_image,\n";
        s += "    " + b.dispatch + ",\n";
        s += "    " + b.dispatch_call + ",\n";
        if (kb.empty())
            s += "    nullptr,\n    0u,\n";
        else
            s += "    " + p + strf("psx_bios_kernel_bodies,\n    %zuu,\n", kb.size());
        if (m_.patch_ranges.empty())
            s += "    nullptr,\n    0u,\n";
        else
            s += "    " + p + strf("psx_bios_kernel_patch_ranges,\n    %zuu,\n", m_.patch_ranges.size());
        s += "};\n";
        if (b.register_backend) {
            s += "\n// The built-in back ends that seed the registry.\n";
            s += "psx_bios_backend* const psx_bios_builtin_registry[] = {&" + p + "psx_bios_backend};\n";
            s += "const u32 psx_bios_builtin_registry_count = 1u;\n";
        }
        if (b.register_backend) {
            s += "\n// Generated code transfers control by trampoline; the back end joins the registry before\n";
            s += "// the program's entry.\n";
            s += "namespace {\n";
            s += "struct " + p + "registration {\n";
            s += "    " + p + "registration() {\n";
            s += "        g_psx_cps_mode = 1;\n";
            s += "        psx_bios_register(&" + p + "psx_bios_backend);\n";
            s += "    }\n";
            s += "} s_" + p + "registration;\n";
            s += "}  // namespace\n";
        }
        return s;
    }
};

}  // namespace

GeneratedSources recomp_generate(const GuestImage& image, const Manifest& manifest, const GenerateOptions& options) {
    return Generator(image, manifest, options).run();
}

}  // namespace HalcyneV4
