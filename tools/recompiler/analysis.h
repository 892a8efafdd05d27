// The generator's analysis of a guest image by its manifest: the functions, their labels, blocks
// and charges, with every check that refuses what cannot be translated, and the choices the
// emitter reads (which bodies keep the registers in locals, the access windows of a block, the
// rows of the dispatch tables). The emitter (emitter.h) writes the C++ from these.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "runtime/isa/mips_decode.h"
#include "tools/recompiler/recompiler.h"

namespace HalcyneV4::recomp_internal {

std::string strf(const char* f, ...) __attribute__((format(printf, 1, 2)));
inline std::string hx(u32 v) { return strf("0x%08X", v); }
inline std::string lit(u32 v) { return strf("0x%08Xu", v); }

[[noreturn]] void fail(const std::string& msg);

// How a transfer leaves its block: the table's branch kind, with the branches that always go.
enum class Kind { None, Cond, Always, Jump, Call, CallReg, JumpReg, CondCall };

inline Kind kind_of(MipsOp op, u32 w) {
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
    std::set<u32> function_labels;     // alias body: block starts whose rows and resume are its function's
};

// A run of loads and stores through one base register in a block (Analysis::plan_windows): one
// test of the bytes they reach gives a host pointer, and each access is made through it.
struct Window {
    u32 index = 0;       // the local win_<index>
    u32 base = 0;        // guest register
    i32 lo = 0;          // lowest offset, the pointer's
    u32 len = 0;         // bytes from lo the run reaches
    bool loads = false, stores = false;
    u32 first = 0;       // the access that finds the pointer
};

// A row of a BIOS dispatch table, sorted by key.
struct TableEntry {
    u32 key;
    std::string fn;
    u32 run;
};

// A kernel body: a key of RAM-keyed code with the range of its function.
struct KernelBody {
    u32 key, start, end;
};

// The game tables: rows sorted by address, one code range per function entry row (with the CRC-32
// of the bytes it was made from), and an index cell (row + 1) per text word.
struct GameRow {
    u32 address, resume;
    std::string fn;
    u32 range_start, range_len;
    u32 range = 0;
};
struct GameTables {
    std::vector<GameRow> rows;
    std::vector<std::pair<u32, u32>> ranges;  // (start, length)
    std::vector<u32> crcs;                    // one per range
    std::vector<u32> index;
};

// A loop whose back edge leaves its routine for an earlier routine of the same stretch of code
// (the routines between them follow each other without a gap): every turn then costs dispatcher
// rounds. `left` says why the routines cannot be one (empty: nothing stands in the way).
struct SplitLoop {
    u32 branch = 0;  // the back edge
    u32 target = 0;  // the loop's head, in the routine at `head_entry`
    u32 head_entry = 0, tail_entry = 0;  // the first and the last routine that would be one
    std::string left;
};
// ---- addresses (README "Addresses") ----
inline u32 phys(const Region& r, u32 run) { return r.phys_lo + (run - r.run_lo); }
inline u32 label_of(const Region& r, u32 run) { return r.key == KeyForm::Guest ? run : phys(r, run) | 0xA0000000u; }
inline u32 key_of(const Region& r, u32 run) {
    return r.key == KeyForm::Rom ? phys(r, run) : r.key == KeyForm::Guest ? run : run & 0x1FFFFFFFu;
}
inline bool in_region(const Region& r, u32 run) { return run >= r.run_lo && run - r.run_lo < r.phys_hi - r.phys_lo; }

// The C++ name of the continuation entry of a function's resume point.
inline std::string cont_name(const Func& f, u32 a) { return f.name + strf("_cont_%08X", label_of(*f.region, a)); }

inline bool game(const Func& f) { return f.region->form->game; }
inline std::string fname(const Func& f) { return strf("function 0x%08X", f.entry); }

inline bool untranslatable(MipsOp op) {
    return op == MipsOp::Invalid || op == MipsOp::SpecialOther || op == MipsOp::Cfc0 || op == MipsOp::Ctc0;
}
inline bool data_words(const Func& f) { return f.spec && f.spec->data_words; }
// Data words whose traps are named: only those words raise an exception (no address errors),
// and a transfer in another's delay slot does nothing at all.
inline bool named_traps(const Func& f) { return data_words(f) && f.spec->traps.has_value(); }
// A data word that is no instruction and not one the processor ignores.
bool raises_trap(const Func& f, const Insn& i);

// The last word a function's code covers: its end, or past it the delay slot of its last
// transfer (a word that is also the next function's entry).
u32 code_end(const Func& f);

// The analysis of one image and manifest, made by the constructor, which throws RecompError
// naming the address of the first problem. The image, manifest and options must outlive it.
class Analysis {
public:
    Analysis(const GuestImage& img, const Manifest& m, const GenerateOptions& opt);
    Analysis(const Analysis&) = delete;
    Analysis& operator=(const Analysis&) = delete;

    const GuestImage& image() const { return img_; }
    const Manifest& manifest() const { return m_; }
    const GenerateOptions& options() const { return opt_; }
    bool game_form() const { return game_; }  // the manifest's regions are of the game form
    const std::map<u32, Func>& functions() const { return funcs_; }  // by entry (run address)
    const std::map<u32, Func>& aliases() const { return aliases_; }  // alias bodies, by routine address

    const Region* region_of(u32 run) const {
        for (const auto& r : m_.regions)
            if (in_region(r, run)) return &r;
        return nullptr;
    }
    // The image word at a run address of the region.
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

    // The C++ name of an alias entry's function (game form).
    std::string entry_name(u32 e) const { return m_.prefix + strf("func_%08X", e); }
    // The function a fall-through link calls when the next entry's code is unchanged, or null when
    // the address has no generated code (the test could never hold).
    const Func* link_target(u32 next) const {
        auto it = funcs_.find(next);
        return it == funcs_.end() ? nullptr : &it->second;
    }
    // Blocks reachable from `from` inside the function.
    std::set<u32> reachable(const Func& f, u32 from) const;
    // Whether the conditional branch at `branch` goes back to `target` in its function over a
    // round that can only wait on memory (game form): from the target through the delay slot only
    // loads and computation, and every register it reads is one the round does not write or wrote
    // before. Nothing the round keeps changes from one round to the next but what it loads.
    bool waits_on_memory(const Func& f, u32 branch, u32 target) const;
    // Whether a body of `blocks` of the function keeps the guest registers in host locals.
    bool keeps_locals(const Func& f, const std::set<u32>& blocks) const;
    // The access windows of a game body's block up to `body_end` (its closing transfer): appended
    // to `windows` (indices go on from its size), each access's window index in `window_at`.
    void plan_windows(const Func& f, const Block& b, u32 body_end, std::vector<Window>& windows,
                      std::map<u32, u32>& window_at) const;

    // The loops whose back edge crosses a routine boundary, by back-edge address.
    std::vector<SplitLoop> split_loops() const;

    // The BIOS dispatch table, sorted by key; throws when two entries share a key.
    std::vector<TableEntry> bios_table() const;
    // Every key of RAM-keyed code with the range of its function, sorted by key.
    std::vector<KernelBody> kernel_bodies() const;
    // The game tables; throws for rows that cannot be indexed.
    GameTables game_tables() const;

private:
    const GuestImage& img_;
    const Manifest& m_;
    const GenerateOptions& opt_;
    std::map<u32, Func> funcs_;
    std::map<u32, Func> aliases_;
    std::vector<std::unique_ptr<FunctionSpec>> alias_specs_;
    bool game_ = false;
    std::set<u32> drawing_callees_;  // game functions a drawing body calls (find_drawing_callees)

    // ---- manifest checks ----
    void check_regions();
    bool in_gap(u32 a) const;
    void make_functions();
    void check_game_keys(Func& f) const;
    void make_aliases();
    bool is_alias_entry(u32 a) const;
    static bool function_only(const AliasSpec& a, u32 w);
    Func* owner_of(u32 a);
    bool is_entry(u32 a) const { return funcs_.count(a) != 0; }
    bool is_external(u32 a) const;
    // ---- labels ----
    void add_label(Func& f, u32 a, std::string why);
    bool in_delay_slot(const Func& f, u32 a) const;
    void find_local_labels(Func& f);
    void check_sites(const Func& f);
    void add_incoming_labels();
    void leave_labels_to_function(Func& alias);
    void compare_resume_points(Func& f);
    int patch_range_of(u32 a) const;
    // ---- blocks ----
    void build_blocks(Func& f);
    void check_inline_charges(const Func& f) const;
    void fill_delay_charges(Func& f);
    void check_fall_through(const Func& f) const;
    // ---- the bodies with locals ----
    bool draws(const Func& f, const std::set<u32>& blocks) const;
    bool writes_packet(const Func& f, const std::set<u32>& blocks) const;
    void find_drawing_callees();
    bool loops(const Func& f, const std::set<u32>& blocks) const;
    u32 range_crc(u32 lo, u32 len) const;
};

}  // namespace HalcyneV4::recomp_internal
