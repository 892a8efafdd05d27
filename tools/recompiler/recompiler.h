// The code generator: translates a guest image and its manifest into C++ functions of the
// generated-code contract (one host function per guest routine entry, continuation entries for
// the resume points, untranslated-entry stubs) and the sorted dispatch table of a BIOS back end.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "psx_types.h"

namespace HalcyneV4 {

class RecompError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The translation rules that differ between the code regions of an image (see README.md).
struct FormRules {
    const char* name;
    u32 insn_cost;                   // cycles per instruction word (plus 2 per load)
    bool stall_before_hilo_read;     // MFHI/MFLO: stall, then read (else read, write, stall)
    bool sltiu_hook_zero_extended;   // SLTIU reports its immediate zero-extended to the hook
    bool delay_label_single;         // a delay slot that starts a block is charged as one
                                     // instruction (else with the whole block starting there)
    bool fall_off_branch_checks_twice;  // not-taken edge that falls off the end: branch check,
                                        // then the trampolined transfer's own flush and check
    bool jump_register_before_delay;    // JR/JALR read the target before the delay slot
    bool overflow_sets_pc;              // ADD/ADDI overflow stores the instruction's address
    bool guard_before_charge;           // patch-range guard runs before the block charge
    bool load_delay_sites;              // named loads keep the MIPS I load delay
    bool game = false;                  // the game's function frame (README "Forms", `game`)
};

// The form rules by name, or null.
const FormRules* recomp_find_form(std::string_view name);
// Every form, for documentation and tests.
const std::vector<FormRules>& recomp_forms();

// How a region's code is named and keyed: by physical ROM address, by RAM address, or (the game)
// by the guest address itself, which is also its label.
enum class KeyForm { Rom, Run, Guest };

struct Region {
    std::string name;
    const FormRules* form = nullptr;
    u32 phys_lo = 0;  // image range (physical addresses), half-open
    u32 phys_hi = 0;
    u32 run_lo = 0;   // where the byte at phys_lo executes
    KeyForm key = KeyForm::Rom;
    std::string file;  // the output file of its functions (game form)
};

struct JumpTable {
    u32 at = 0;  // the JR through the table
    std::vector<u32> targets;
    std::optional<u32> table;  // where its words lie when they are inside the function: data
};

struct FunctionSpec {
    u32 entry = 0;  // run address
    std::optional<u32> end;
    std::vector<u32> resume;  // expected resume points (run addresses)
    std::vector<u32> bodies;  // resume points with own-body continuations
    bool host_version = false;
    std::vector<JumpTable> jump_tables;
    std::vector<u32> load_delay;      // loads that keep the load delay
    std::vector<u32> restore_escape;  // transfers followed by psx_restore_state_escape
    std::vector<u32> incoming;        // labels that code not in the image yet transfers to
    std::vector<u32> inline_charge;   // blocks charged and flushed by the inline batch helpers
    bool resume_compare = false;      // resume points tested one after the other, not by a switch
    // Game form:
    std::string file;                 // output file (else the region's)
    bool hooks = false;               // asks the plugin host's entry hook and replacement first
    std::vector<u32> rowless;         // resume cases without a dispatch row of this function
    std::optional<u32> falls_into;    // the entry its last block runs into (a fall-through link)
    std::vector<u32> delay_blocks;    // delay-slot words that are also blocks of their own
    bool data_words = false;          // data executed as instructions (traps, transfers in delay slots)
    bool straight_run = false;        // one block to its end, then the end-of-text exit; may nest
    bool quiet_words = false;         // with data_words: SPECIAL words without an instruction do
                                      // nothing, REGIMM words branch by bit 0 of rt (no trap)
    std::vector<u32> no_target;       // register jumps that end the function with pc = 0
    std::optional<std::vector<u32>> traps;  // with data_words: exactly these words without an
                                      // instruction trap; every other such word does nothing
};

// A routine entered at several addresses inside its code (game form): one body for its entries
// and resume points, one small entry function per entry address.
struct AliasSpec {
    u32 routine = 0;            // the routine's first word: names the body, starts its code range
    u32 start = 0;              // the body's first word (0: the routine's); the words before it are the function's alone
    u32 end = 0;                // end of its code range (exclusive)
    std::vector<std::pair<u32, u32>> function_only;  // [low, high) word ranges past the start that are
                                                     // the function's alone: the body reaches none
    std::vector<u32> entries;   // the alias entries, lowest first; resume rows go to the first
    std::vector<u32> resume;    // expected resume points
    std::string file;
};

struct BackendSpec {
    bool present = false;
    bool register_backend = true;
    std::string image_id;
    std::string dispatch;       // the back end's dispatch entry points (defined by the runtime)
    std::string dispatch_call;
    u32 kbless_ram_lo = 0;
    u32 kbless_ram_hi = 0;
    u32 kbless_rom_off = 0;
    u32 shell_entry_phys = 0;
    u32 deliver_event_ret = 0;
    u32 bundled = 0;
};

struct Manifest {
    std::string source_name;  // file name shown in the generated header
    std::string prefix;       // "DazeDUDE_"
    std::string table_symbol = "dispatch_table";
    std::vector<Region> regions;
    std::vector<FunctionSpec> functions;
    std::vector<u32> untranslated;  // entries without code
    std::vector<u32> external;      // fixed targets that the image provides no entry for yet
    std::vector<std::pair<u32, u32>> patch_ranges;  // run addresses, half-open
    std::vector<std::pair<u32, u32>> gaps;          // words without code: left to the interpreter
    std::vector<AliasSpec> aliases;
    BackendSpec backend;
};

// Reads a manifest from TOML text; throws RecompError naming the source and the problem.
Manifest recomp_parse_manifest(const std::string& text, const std::string& source_name);
Manifest recomp_load_manifest(const std::string& path);

struct GuestImage {
    std::vector<u8> bytes;
    u32 base = 0;          // physical address of bytes[0]
    std::string name;      // file name shown in the generated header
};

GuestImage recomp_load_image(const std::string& path, u32 base);

struct GenerateOptions {
    std::vector<std::string> extra_includes;  // headers included after psx_cpu.h
    bool shard = false;  // game-form functions of an overlay shard: no game dispatch tables, and
                         // the resume points are those the code makes
};

struct GeneratedSources {
    std::string functions;  // the functions file (a manifest without game regions)
    std::vector<std::pair<std::string, std::string>> files;  // game: (file name, text), by name
    std::string dispatch;   // the dispatch file (empty without a [backend] section or game regions)
    // What the generator tells about the image: the loops whose back edge crosses a routine
    // boundary, how many it made one routine, and why it left any.
    std::vector<std::string> report;
};

// Analyses and translates; throws RecompError naming the address of the first problem.
GeneratedSources recomp_generate(const GuestImage& image, const Manifest& manifest, const GenerateOptions& options);

}  // namespace HalcyneV4
