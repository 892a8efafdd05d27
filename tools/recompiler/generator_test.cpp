// The generator's checks: what it refuses in a manifest or an image, and how it says so.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tools/recompiler/recompiler.h"

using namespace HalcyneV4;

namespace {

constexpr u32 k_nop = 0;
constexpr u32 k_jr_ra = 0x03E00008u;
u32 addiu(u32 rt, u32 rs, u32 imm) { return 0x24000000u | rs << 21 | rt << 16 | (imm & 0xFFFF); }
u32 beq(u32 rs, u32 rt, i32 words) { return 0x10000000u | rs << 21 | rt << 16 | (static_cast<u32>(words) & 0xFFFF); }
u32 jal(u32 target) { return 0x0C000000u | ((target >> 2) & 0x3FFFFFF); }
std::string strf_test(const char* f, u32 a, u32 b) {
    char buf[160];
    std::snprintf(buf, sizeof buf, f, a, b);
    return buf;
}

// A 4 KiB image at 0x1FC00000 with the given words from offset 0.
GuestImage image(const std::vector<u32>& words) {
    GuestImage img;
    img.base = 0x1FC00000u;
    img.name = "test.bin";
    img.bytes.assign(0x1000, 0);
    size_t off = 0;
    for (u32 w : words) {
        for (int i = 0; i < 4; ++i) img.bytes[off + static_cast<size_t>(i)] = static_cast<u8>(w >> (8 * i));
        off += 4;
    }
    return img;
}

const char* const k_region = R"(
[[region]]
name = "rom"
form = "rom-boot"
start = 0x1FC00000
end = 0x1FC01000
run = 0xBFC00000
)";

std::string manifest(const std::string& top, const std::string& functions) {
    return "prefix = \"X_\"\n" + top + k_region + functions;
}

std::string error_of(const GuestImage& img, const std::string& text) {
    try {
        recomp_generate(img, recomp_parse_manifest(text, "m.toml"), {});
    } catch (const RecompError& e) {
        return e.what();
    }
    return "";
}

// beq at 0, nop, addiu, jr ra, nop: one resume point (the not-taken successor 0xBFC00008)
// and the branch target 0xBFC0000C.
GuestImage branchy() { return image({beq(4, 0, 2), k_nop, addiu(2, 0, 1), k_jr_ra, k_nop}); }

TEST(Generator, ResumePointsMustMatchTheManifest) {
    const auto img = branchy();
    const std::string ok = "[[function]]\nentry = 0xBFC00000\nend = 0xBFC00014\nresume = [0xBFC00008, 0xBFC0000C]\n";
    EXPECT_EQ(error_of(img, manifest("", ok)), "");

    const std::string missing = error_of(img, manifest("", "[[function]]\nentry = 0xBFC00000\nend = 0xBFC00014\nresume = [0xBFC0000C]\n"));
    EXPECT_NE(missing.find("function 0xBFC00000"), std::string::npos) << missing;
    EXPECT_NE(missing.find("0xBFC00008: resume point (not-taken successor of 0xBFC00000) missing from the manifest"),
              std::string::npos)
        << missing;

    const std::string extra = error_of(
        img, manifest("", "[[function]]\nentry = 0xBFC00000\nend = 0xBFC00014\nresume = [0xBFC00008, 0xBFC0000C, 0xBFC00010]\n"));
    EXPECT_NE(extra.find("0xBFC00010: expected by the manifest, but the code makes no resume point there"), std::string::npos)
        << extra;
}

TEST(Generator, TargetsMustBeEntriesLabelsOrExternal) {
    auto img = image({jal(0xBFC00100u), k_nop, k_jr_ra, k_nop});
    for (u32 off : {0x108u, 0x10Cu})
        for (int i = 0; i < 4; ++i) img.bytes[off + static_cast<u32>(i)] = static_cast<u8>((off == 0x108u ? k_jr_ra : k_nop) >> (8 * i));
    const std::string f = "[[function]]\nentry = 0xBFC00000\nend = 0xBFC00010\nresume = [0xBFC00008]\n";
    const std::string err = error_of(img, manifest("", f));
    EXPECT_NE(err.find("0xBFC00000: transfer target 0xBFC00100 is no entry"), std::string::npos) << err;
    EXPECT_EQ(error_of(img, manifest("external = [0xBFC00100]\n", f)), "");

    // A target inside another function becomes a resume point of that function.
    const std::string two = f + "[[function]]\nentry = 0xBFC000F0\nend = 0xBFC00110\n";
    const std::string err2 = error_of(img, manifest("", two));
    EXPECT_NE(err2.find("function 0xBFC000F0"), std::string::npos) << err2;
    EXPECT_NE(err2.find("0xBFC00100: resume point (target of 0xBFC00000 in function 0xBFC00000)"), std::string::npos) << err2;
    EXPECT_EQ(error_of(img, manifest("", f + "[[function]]\nentry = 0xBFC000F0\nend = 0xBFC00110\nresume = [0xBFC00100]\n")), "");
}

TEST(Generator, RefusesCodeItCannotTranslate) {
    const std::string f = "[[function]]\nentry = 0xBFC00000\nend = 0xBFC00010\n";
    EXPECT_NE(error_of(image({0xFC000000u, k_jr_ra, k_nop}), manifest("", f)).find("0xBFC00000: word 0xFC000000"),
              std::string::npos);
    const std::string slot = error_of(image({k_jr_ra, k_jr_ra, k_nop, k_nop}), manifest("", f));
    EXPECT_NE(slot.find("0xBFC00004: a transfer in the delay slot of 0xBFC00000"), std::string::npos) << slot;
    const std::string end = error_of(image({k_nop, k_jr_ra}), manifest("", "[[function]]\nentry = 0xBFC00000\nend = 0xBFC00008\n"));
    EXPECT_NE(end.find("0xBFC00004: the delay slot of the transfer in function 0xBFC00000 lies past its end"), std::string::npos)
        << end;
    const std::string off = error_of(image({k_nop, k_nop}), manifest("", "[[function]]\nentry = 0xBFC00000\nend = 0xBFC00008\n"));
    EXPECT_NE(off.find("transfer target 0xBFC00008 is no entry"), std::string::npos) << off;
}

TEST(Generator, AJumpTableInsideItsFunctionIsData) {
    // lw t2, 0x10(zero); nop; jr t2; nop; then the table (two words, one of them a jr's pattern);
    // its targets at 0x18 and 0x20, each addiu v0 + jr ra.
    constexpr u32 k_lw_t2 = 0x8C0A0010u, k_jr_t2 = 0x01400008u;
    const auto img = image({k_lw_t2, k_nop, k_jr_t2, k_nop, 0xBFC00018u, 0x00000008u, addiu(2, 0, 1), k_jr_ra, k_nop,
                            addiu(2, 0, 2), k_jr_ra, k_nop});
    const std::string head = "[[function]]\nentry = 0xBFC00000\nend = 0xBFC00030\nresume = [0xBFC00018, 0xBFC00024]\n";
    const std::string table = "jump_table = [{ at = 0xBFC00008, table = 0xBFC00010, targets = [0xBFC00018, 0xBFC00024] }]\n";
    EXPECT_EQ(error_of(img, manifest("", head + table)), "");
    GeneratedSources out = recomp_generate(img, recomp_parse_manifest(manifest("", head + table), "m.toml"), {});
    EXPECT_EQ(out.functions.find("00000008  jr"), std::string::npos) << "the table's words are not translated";
    EXPECT_NE(out.functions.find("case 0xBFC00018u"), std::string::npos);

    // Without its place the table's words are code: one of them is a jr in a jr's delay slot.
    const std::string as_code = error_of(img, manifest("", head + "jump_table = [{ at = 0xBFC00008, targets = [0xBFC00018, 0xBFC00024] }]\n"));
    EXPECT_NE(as_code.find("0xBFC00010"), std::string::npos) << as_code;
    // Code may not run into the table.
    const auto into = image({0x8C0A0014u, k_nop, k_jr_t2, k_nop, addiu(2, 0, 3), 0xBFC0001Cu, 0xBFC00028u, addiu(2, 0, 1),
                             k_jr_ra, k_nop, addiu(2, 0, 2), k_jr_ra, k_nop});
    const std::string runs = error_of(into, manifest("", "[[function]]\nentry = 0xBFC00000\nend = 0xBFC00034\nresume = [0xBFC0001C, 0xBFC00028]\n"
                                                        "jump_table = [{ at = 0xBFC00008, table = 0xBFC00014, targets = [0xBFC0001C, 0xBFC00028] }]\n"));
    EXPECT_NE(runs.find("0xBFC00010: code runs into the table at 0xBFC00014"), std::string::npos) << runs;
    const std::string outside = error_of(img, manifest("", head + "jump_table = [{ at = 0xBFC00008, table = 0xBFC00028, targets = [0xBFC00018, 0xBFC00024] }]\n"));
    EXPECT_NE(outside.find("does not lie inside it"), std::string::npos) << outside;
}

TEST(Generator, RefusesInconsistentManifests) {
    const auto img = branchy();
    const std::string f = "[[function]]\nentry = 0xBFC00000\nend = 0xBFC00014\nresume = [0xBFC00008, 0xBFC0000C]\n";
    struct Case {
        std::string text;
        const char* says;
    };
    const Case cases[] = {
        {manifest("", f + f), "function 0xBFC00000 is listed twice"},
        {manifest("", "[[function]]\nentry = 0xBFC00000\n"), "no end"},
        {manifest("", f + "bodies = [0xBFC00010]\n"), "body 0xBFC00010 is not one of its resume points"},
        {manifest("", f + "load_delay = [0xBFC00008]\n"), "load-delay sites are not part of form \"rom-boot\""},
        {manifest("", "[[function]]\nentry = 0x80000000\nend = 0x80000010\n"), "function 0x80000000 lies in no region"},
        {manifest("", "[[function]]\nentry = 0xBFC00002\n"), "0xBFC00002 is not word-aligned"},
        {manifest("", f + "colour = 1\n"), "unknown key \"colour\""},
        {manifest("untranslated = [0xBFC00000]\n", f), "untranslated entry 0xBFC00000 is also a function"},
        {"prefix = \"X_\"\n[[region]]\nname = \"r\"\nform = \"fancy\"\nstart = 0x1FC00000\nend = 0x1FC01000\nrun = 0xBFC00000\n",
         "unknown form \"fancy\""},
        {"prefix = \"X_\"\n[[region]]\nname = \"r\"\nform = \"rom-boot\"\nstart = 0x1FC00000\nend = 0x1FC02000\nrun = 0xBFC00000\n",
         "lies outside the image"},
        {"prefix = \"9x\"\n", "\"9x\" is not an identifier"},
        {"prefix = \"\"\n[[region]]\nname = \"r\"\nform = \"rom-boot\"\nstart = 0x1FC00000\nend = 0x1FC01000\nrun = 0xBFC00000\n",
         "only a game manifest may leave the prefix empty"},
        {"prefix = \"X_\"\nregion = [\n", "TOML syntax error in m.toml"},
        // A literal string with a byte that is no UTF-8 never reaches the TOML library.
        {"prefix = \"X_\"\nname = '\xEC'\n", "TOML syntax error in m.toml: line 2: byte 0xEC is not valid UTF-8"},
    };
    for (const auto& c : cases) {
        const std::string err = error_of(img, c.text);
        EXPECT_NE(err.find(c.says), std::string::npos) << "wanted \"" << c.says << "\", got \"" << err << "\"";
    }
}

TEST(Generator, DispatchKeysMustBeUnique) {
    // A RAM-keyed region whose run addresses fold onto the ROM keys of the first region.
    auto img = image({k_jr_ra, k_nop});
    for (int i = 0; i < 4; ++i) img.bytes[0x800 + static_cast<u32>(i)] = static_cast<u8>(k_jr_ra >> (8 * i));
    const std::string text = R"(prefix = "X_"
[[region]]
name = "rom"
form = "rom-boot"
start = 0x1FC00000
end = 0x1FC00800
run = 0xBFC00000

[[region]]
name = "ram"
form = "kernel-low"
key = "run"
start = 0x1FC00800
end = 0x1FC00900
run = 0x1FC00000

[[function]]
entry = 0xBFC00000
end = 0xBFC00008

[[function]]
entry = 0x1FC00000
end = 0x1FC00008

[backend]
image_id = "T"
dispatch = "d"
dispatch_call = "dc"
kbless_ram_lo = 0
kbless_ram_hi = 0
kbless_rom_off = 0
shell_entry_phys = 0
deliver_event_ret = 0
bundled = 0
)";
    const std::string err = error_of(img, text);
    EXPECT_NE(err.find("share the dispatch key 0x1FC00000"), std::string::npos) << err;
}

TEST(Generator, OutputIsDeterministicAndNamesItsSources) {
    const auto img = branchy();
    const Manifest m = recomp_parse_manifest(
        manifest("", "[[function]]\nentry = 0xBFC00000\nend = 0xBFC00014\nresume = [0xBFC00008, 0xBFC0000C]\n"), "dir/m.toml");
    const auto a = recomp_generate(img, m, {});
    const auto b = recomp_generate(img, m, {});
    EXPECT_EQ(a.functions, b.functions);
    EXPECT_EQ(a.functions.rfind("// Generated BIOS functions: generated by halcyne-recompiler from test.bin and m.toml.", 0), 0u);
    EXPECT_NE(a.functions.find("void X_func_1FC00000_cont_BFC00008(CPUState* cpu) {\n    cpu->pc = 0xBFC00008u;\n"
                               "    X_func_1FC00000(cpu);\n}"),
              std::string::npos);
    EXPECT_TRUE(a.dispatch.empty());  // no [backend]
}

}  // namespace

namespace {

TEST(Generator, HostVersionKeepsTheTableSlotAndRenamesTheTranslation) {
    const auto img = branchy();
    const std::string text = manifest("", "[[function]]\nentry = 0xBFC00000\nend = 0xBFC00014\nresume = [0xBFC00008, 0xBFC0000C]\n"
                                          "host_version = true\nbodies = [0xBFC0000C]\n") +
                             R"(
[backend]
image_id = "T"
dispatch = "d"
dispatch_call = "dc"
kbless_ram_lo = 0
kbless_ram_hi = 0
kbless_rom_off = 0
shell_entry_phys = 0
deliver_event_ret = 0
bundled = 0
register = false
)";
    const auto out = recomp_generate(img, recomp_parse_manifest(text, "m.toml"), {});
    EXPECT_NE(out.functions.find("void psx_lle_X_func_1FC00000(CPUState* cpu) {"), std::string::npos);
    EXPECT_EQ(out.functions.find("void X_func_1FC00000(CPUState* cpu) {"), std::string::npos);
    // The stub resumes through the host version, which owns the table slot.
    EXPECT_NE(out.functions.find("cpu->pc = 0xBFC00008u;\n    X_func_1FC00000(cpu);"), std::string::npos);
    EXPECT_NE(out.dispatch.find("{0x1FC00000u, 0u, X_func_1FC00000},"), std::string::npos);
    EXPECT_EQ(out.dispatch.find("psx_lle_"), std::string::npos);
    EXPECT_NE(out.dispatch.find("{0x1FC0000Cu, 0u, X_func_1FC00000_cont_BFC0000C},"), std::string::npos);
    EXPECT_EQ(out.dispatch.find("psx_bios_builtin_registry"), std::string::npos);  // register = false
}

TEST(Generator, RestoreEscapeFollowsTheJumpsPcStore) {
    const auto img = image({k_jr_ra, k_nop});
    const auto out = recomp_generate(
        img, recomp_parse_manifest(manifest("", "[[function]]\nentry = 0xBFC00000\nend = 0xBFC00008\nrestore_escape = [0xBFC00000]\n"),
                                   "m.toml"),
        {});
    EXPECT_NE(out.functions.find("cpu->pc = target;\n        REGS_OUT psx_restore_state_escape();\n        goto exit_;"),
              std::string::npos)
        << out.functions;
}

TEST(Generator, InlineChargesAndResumeComparisons) {
    const auto img = branchy();
    const std::string base = "[[function]]\nentry = 0xBFC00000\nend = 0xBFC00014\nresume = [0xBFC00008, 0xBFC0000C]\n";
    const auto out = recomp_generate(img, recomp_parse_manifest(manifest("", base + "inline_charge = [0xBFC00008]\nresume_compare = true\n"), "m.toml"), {});
    const std::string& f = out.functions;
    EXPECT_NE(f.find("if (resume == 0xBFC00008u) goto L_BFC00008;\n        if (resume == 0xBFC0000Cu) goto L_BFC0000C;"),
              std::string::npos)
        << f;
    EXPECT_EQ(f.find("switch (resume)"), std::string::npos);
    // The block at 0xBFC00008 (addiu, falling into the return) charges inline; the others do not.
    EXPECT_NE(f.find("psx_cyc_charge(5u);"), std::string::npos) << f;
    EXPECT_NE(f.find("psx_cpu_charge(10u);"), std::string::npos) << f;
    const auto plain = recomp_generate(img, recomp_parse_manifest(manifest("", base), "m.toml"), {});
    EXPECT_NE(plain.functions.find("switch (resume)"), std::string::npos);
    EXPECT_EQ(plain.functions.find("psx_cyc_charge("), std::string::npos);

    const std::string nowhere = error_of(img, manifest("", base + "inline_charge = [0xBFC00004]\n"));
    EXPECT_NE(nowhere.find("0xBFC00004: inline charge at no block start of function 0xBFC00000"), std::string::npos) << nowhere;
    const auto loads = image({0x8C820000u, k_jr_ra, k_nop});  // lw v0, 0(a0)
    const std::string load = error_of(loads, manifest("", "[[function]]\nentry = 0xBFC00000\nend = 0xBFC0000C\ninline_charge = [0xBFC00000]\n"));
    EXPECT_NE(load.find("0xBFC00000: the block at 0xBFC00000 with an inline charge accesses memory"), std::string::npos) << load;
    const std::string no_cases = error_of(loads, manifest("", "[[function]]\nentry = 0xBFC00000\nend = 0xBFC0000C\nresume_compare = true\n"));
    EXPECT_NE(no_cases.find("resume_compare without resume points"), std::string::npos) << no_cases;
}

TEST(Generator, InlineChargeFlushesInlineOnItsTransfer) {
    // beq v0, zero, itself; nop: a loop of one block.
    const auto img = image({beq(2, 0, -1), k_nop, k_jr_ra, k_nop});
    const auto out = recomp_generate(
        img,
        recomp_parse_manifest(manifest("", "[[function]]\nentry = 0xBFC00000\nend = 0xBFC00010\nresume = [0xBFC00008]\ninline_charge = [0xBFC00000]\n"),
                              "m.toml"),
        {});
    EXPECT_NE(out.functions.find("psx_cyc_charge(10u);"), std::string::npos) << out.functions;
    EXPECT_NE(out.functions.find("psx_cyc_batch_flush_inline();"), std::string::npos) << out.functions;
    EXPECT_NE(out.functions.find("psx_cpu_charge(10u);"), std::string::npos) << "the return block is plain";
}

}  // namespace

namespace {

TEST(Generator, IncomingAndPatchRangeEndsAreResumePoints) {
    // addiu, addiu, jr ra, nop: no label of its own.
    const auto img = image({addiu(2, 0, 1), addiu(2, 2, 1), k_jr_ra, k_nop});
    const std::string f = "[[function]]\nentry = 0xBFC00000\nend = 0xBFC00010\n";
    // A transfer of code not in the image yet lands at 0xBFC00004.
    const std::string with_incoming = f + "resume = [0xBFC00004]\nincoming = [0xBFC00004]\n";
    EXPECT_EQ(error_of(img, manifest("", with_incoming)), "");
    EXPECT_NE(error_of(img, manifest("", f + "resume = [0xBFC00004]\n")).find("no resume point there"), std::string::npos);
    for (const char* bad : {"0xBFC00000", "0xBFC00010"}) {
        const std::string err = error_of(img, manifest("", f + "incoming = [" + bad + "]\n"));
        EXPECT_NE(err.find("incoming label outside function 0xBFC00000 (or at its entry)"), std::string::npos) << err;
    }
    // The word after a patch range is where the interpreter hands back.
    const std::string top = "patch_ranges = [[0xBFC00000, 0xBFC00008]]\n";
    EXPECT_EQ(error_of(img, manifest(top, f + "resume = [0xBFC00008]\n")), "");
    const std::string err = error_of(img, manifest(top, f));
    EXPECT_NE(err.find("0xBFC00008: resume point (end of the patch range 0xBFC00000-0xBFC00008)"), std::string::npos)
        << err;
    // ... unless it is the delay slot of the range's last word.
    EXPECT_EQ(error_of(img, manifest("patch_ranges = [[0xBFC00000, 0xBFC0000C]]\n", f)), "");
}

TEST(Generator, BranchesIntoAPatchRangeMakeNoResumePoint) {
    // beq v0, zero, +3; nop; [addiu; addiu] (guarded); jr ra; nop: the not-taken successor
    // 0xBFC00008 starts a guarded block, a switch case without a key.
    const auto img = image({beq(2, 0, 3), k_nop, addiu(2, 2, 1), addiu(2, 2, 1), k_jr_ra, k_nop});
    const std::string top = "patch_ranges = [[0xBFC00008, 0xBFC00010]]\n";
    const std::string f = "[[function]]\nentry = 0xBFC00000\nend = 0xBFC00018\nresume = [0xBFC00010]\n";
    EXPECT_EQ(error_of(img, manifest(top, f)), "");
    const auto out = recomp_generate(img, recomp_parse_manifest(manifest(top, f), "m.toml"), {});
    EXPECT_EQ(out.functions.find("_cont_BFC00008"), std::string::npos) << out.functions;
    EXPECT_NE(out.functions.find("_cont_BFC00010"), std::string::npos) << out.functions;
}

}  // namespace

namespace {

// The game form's checks, each a manifest of one region at 0x80010000 over the image's words.
TEST(Generator, GameFormKeysAreCheckedAgainstTheCode) {
    // 0: addiu; 4: addiu (runs off into 8); 8: jr ra; C: nop.
    auto img = image({addiu(2, 0, 1), addiu(2, 2, 1), k_jr_ra, k_nop});
    img.base = 0x10000u;
    const std::string region = "prefix = \"G_\"\n[[region]]\nname = \"g\"\nform = \"game\"\nfile = \"g\"\nstart = 0x10000\nend = 0x11000\nrun = 0x80010000\n";
    const std::string two = "[[function]]\nentry = 0x80010000\n%s\n[[function]]\nentry = 0x80010008\nend = 0x80010010\n";
    auto with = [&](const std::string& first) {
        std::string s = two;
        s.replace(s.find("%s"), 2, first);
        return region + s;
    };
    EXPECT_EQ(error_of(img, with("falls_into = 0x80010008")), "");
    const auto out = recomp_generate(img, recomp_parse_manifest(with("falls_into = 0x80010008"), "m.toml"), {});
    ASSERT_EQ(out.files.size(), 1u);
    EXPECT_EQ(out.files[0].first, "g");
    EXPECT_TRUE(out.functions.empty());
    EXPECT_NE(out.dispatch.find("k_psx_game_code_range_crcs"), std::string::npos);

    struct Case {
        std::string manifest, error;
    };
    const Case cases[] = {
        {with(""), "runs off its end into 0x80010008: give falls_into"},
        {with("falls_into = 0x80010008\nrowless = [0x80010004]"), "rowless 0x80010004 is not one of its resume points"},
        {with("falls_into = 0x80010008\nhost_version = true"), "bodies, host_version, restore_escape and inline_charge"},
        {with("straight_run = true\nend = 0x80010010"), "a transfer in the straight run"},
        {with("falls_into = 0x80010008\nload_delay = [0x80010000]"), "load-delay sites are not part of form \"game\""},
        {with("falls_into = 0x80010008\ndata_words = true\nload_delay = [0x80010000]"), "load-delay site is no plain load"},
        {region + "[[function]]\nentry = 0x80010008\nend = 0x80010010\n[[alias]]\nroutine = 0x80010000\nend = 0x80010008\nentries = [0x80010004]\nfile = \"g\"\n",
         "alias family 0x80010000 runs off its end"},
    };
    for (const Case& c : cases) {
        const std::string err = error_of(img, c.manifest);
        EXPECT_NE(err.find(c.error), std::string::npos) << c.manifest << "\n-> " << err;
    }
    const std::string bios = error_of(branchy(), manifest("", "[[function]]\nentry = 0xBFC00000\nend = 0xBFC00014\nresume = [0xBFC00008, 0xBFC0000C]\nhooks = true\n"));
    EXPECT_NE(bios.find("belong to the game form"), std::string::npos) << bios;
}

// An alias family's resume points that its routine's function gives rows (they are not rowless
// there) are the function's alone: the body keeps their blocks' bounds but neither resumes there
// nor holds what only they reach, and must not reach them from its entries.
TEST(Generator, AnAliasLeavesTheLabelsItsFunctionKeepsToTheFunction) {
    // 0: beq a0, zero, 0x10; 4: nop; 8: addiu; C: nop; 10: addiu; 14 (the alias entry): addiu;
    // 18: bne v0, zero, 0x24; 1C: nop; 20: addiu; 24: jr ra (or a branch back to 0x10); 28: nop.
    auto img = [&](u32 at24) {
        auto i = image({beq(4, 0, 3), k_nop, addiu(2, 0, 1), k_nop, addiu(2, 2, 1), addiu(2, 2, 2),
                        0x14400002u, k_nop, addiu(2, 2, 4), at24, k_nop});
        i.base = 0x10000u;
        return i;
    };
    const std::string region = "prefix = \"G_\"\n[[region]]\nname = \"g\"\nform = \"game\"\nfile = \"g\"\n"
                               "start = 0x10000\nend = 0x11000\nrun = 0x80010000\n";
    const std::string fn = "[[function]]\nentry = 0x80010000\nend = 0x8001002C\n"
                           "resume = [0x80010008, 0x80010010, 0x80010020, 0x80010024]\nrowless = [0x80010020, 0x80010024]\n";
    auto alias = [&](const std::string& resume) {
        return region + fn + "[[alias]]\nroutine = 0x80010000\nend = 0x8001002C\nentries = [0x80010014]\nresume = [" +
               resume + "]\n";
    };
    const std::string good = alias("0x80010020, 0x80010024");
    ASSERT_EQ(error_of(img(k_jr_ra), good), "");
    EXPECT_NE(error_of(img(k_jr_ra), alias("0x80010008, 0x80010010, 0x80010020, 0x80010024"))
                  .find("0x80010008: expected by the manifest, but the code makes no resume point there"),
              std::string::npos)
        << "the function's rows are no resume points of the body";
    const auto out = recomp_generate(img(k_jr_ra), recomp_parse_manifest(good, "m.toml"), {});
    ASSERT_EQ(out.files.size(), 1u);
    const std::string& code = out.files[0].second;
    const size_t body = code.find("void G_psx_alias_body_80010000(CPUState* cpu, u32 entry) {");
    ASSERT_NE(body, std::string::npos);
    const std::string b = code.substr(body, code.find("\n}\n", body) - body);
    EXPECT_NE(b.find("case 0x80010020u: goto L_80010020;"), std::string::npos) << b;
    EXPECT_EQ(b.find("0x80010008u"), std::string::npos) << "no case, no block of the function's own";
    EXPECT_EQ(b.find("L_80010010"), std::string::npos) << b;
    EXPECT_NE(b.find("psx_slice_block_impl(cpu, 0x80010014u, 3u, 0)"), std::string::npos) << b;
    EXPECT_NE(out.dispatch.find("{0x80010008u, 0x80010008u, 0u, 1u, G_func_80010000}"), std::string::npos) << out.dispatch;
    EXPECT_NE(out.dispatch.find("{0x80010010u, 0x80010010u, 0u, 1u, G_func_80010000}"), std::string::npos) << out.dispatch;
    EXPECT_NE(out.dispatch.find("{0x80010020u, 0x80010020u, 1u, 1u, G_func_80010014}"), std::string::npos) << out.dispatch;

    // The body may not reach a block whose row is its function's.
    const u32 k_b_back_to_10 = beq(0, 0, -6);
    EXPECT_NE(error_of(img(k_b_back_to_10), good).find("alias family 0x80010000 reaches 0x80010010, whose row its function's keeps"),
              std::string::npos)
        << error_of(img(k_b_back_to_10), good);
}

}  // namespace

namespace {

// An alias body that starts past the routine's first block: the labels before its start are the
// function's alone (its rows name the function), the body holds only what lies from the start on.
TEST(Generator, AnAliasBodyFromItsStartLeavesTheWordsBeforeToTheFunction) {
    constexpr u32 k_j_14 = 0x08004005u;  // j 0x80010014
    constexpr u32 k_j_0c = 0x08004003u;  // j 0x8001000C
    // 0: addiu; 4: beq v0, zero, 0x8001000C; 8: nop; C: j 0x80010014; 10: nop;
    // 14 (the alias entry): addiu; 18: jr ra (or a jump back before the start); 1C: nop.
    auto img = [&](u32 at18) {
        auto i = image({addiu(2, 0, 1), beq(2, 0, 1), k_nop, k_j_14, k_nop, addiu(2, 2, 1), at18, k_nop});
        i.base = 0x10000u;
        return i;
    };
    const std::string region = "prefix = \"G_\"\n[[region]]\nname = \"g\"\nform = \"game\"\nfile = \"g\"\n"
                               "start = 0x10000\nend = 0x11000\nrun = 0x80010000\n";
    const std::string fn = "[[function]]\nentry = 0x80010000\nend = 0x80010020\nresume = [0x8001000C, 0x80010014]\n"
                           "rowless = [0x80010014]\n";
    auto alias = [&](const std::string& start) {
        return region + fn + "[[alias]]\nroutine = 0x80010000\n" + start + "end = 0x80010020\nentries = [0x80010014]\n";
    };
    EXPECT_EQ(error_of(img(k_jr_ra), alias("")), "")
        << "without a start the body keeps the function's rowed labels as block starts, with no row of its own";
    const std::string good = alias("start = 0x80010014\n");
    ASSERT_EQ(error_of(img(k_jr_ra), good), "");
    const auto out = recomp_generate(img(k_jr_ra), recomp_parse_manifest(good, "m.toml"), {});
    ASSERT_EQ(out.files.size(), 1u);
    const std::string& code = out.files[0].second;
    EXPECT_NE(code.find("// G_psx_alias_body_80010000  0x80010014-0x8001001C"), std::string::npos) << code;
    const size_t body = code.find("void G_psx_alias_body_80010000(CPUState* cpu, u32 entry) {");
    ASSERT_NE(body, std::string::npos);
    EXPECT_EQ(code.find("L_8001000C", body), std::string::npos) << "the body holds nothing before its start";
    EXPECT_NE(out.dispatch.find("{0x8001000Cu, 0x8001000Cu, 0u, 1u, G_func_80010000}"), std::string::npos) << out.dispatch;
    EXPECT_NE(out.dispatch.find("{0x80010014u, 0x00000000u, 1u, 1u, G_func_80010014}"), std::string::npos) << out.dispatch;

    EXPECT_NE(error_of(img(k_jr_ra), alias("start = 0x80010018\n")).find("alias[0].start"), std::string::npos);
    EXPECT_NE(error_of(img(k_jr_ra), alias("start = 0x80010000\n")).find("alias[0].start"), std::string::npos);
    EXPECT_NE(error_of(img(k_j_0c), good).find("alias family 0x80010000 reaches 0x8001000C before its start 0x80010014"),
              std::string::npos)
        << error_of(img(k_j_0c), good);
}

// Words past the body's start that the function keeps to itself (a path of the head's that ends
// in the shared epilogue): their labels' rows name the function, and the body neither holds nor
// reaches them.
TEST(Generator, AnAliasBodyLeavesTheFunctionOnlyWordsToTheFunction) {
    constexpr u32 k_j_14 = 0x08004005u;  // j 0x80010014
    constexpr u32 k_j_2c = 0x0800400Bu;  // j 0x8001002C
    // 0: addiu; 4: beq v0, zero, 0x80010020; 8: nop; C: j 0x80010014; 10: nop; 14 (the alias entry):
    // addiu; 18: j 0x8001002C; 1C: nop; 20-28: the function's own path into 2C; 2C: jr ra; 30: nop.
    auto img = image({addiu(2, 0, 1), beq(2, 0, 6), k_nop, k_j_14, k_nop, addiu(2, 2, 1), k_j_2c, k_nop, addiu(2, 2, 2),
                      k_nop, k_nop, k_jr_ra, k_nop});
    img.base = 0x10000u;
    const std::string region = "prefix = \"G_\"\n[[region]]\nname = \"g\"\nform = \"game\"\nfile = \"g\"\n"
                               "start = 0x10000\nend = 0x11000\nrun = 0x80010000\n";
    const std::string fn = "[[function]]\nentry = 0x80010000\nend = 0x80010034\n"
                           "resume = [0x8001000C, 0x80010014, 0x80010020, 0x8001002C]\nrowless = [0x80010014, 0x8001002C]\n";
    auto alias = [&](const std::string& keys, const std::string& resume) {
        return region + fn + "[[alias]]\nroutine = 0x80010000\nstart = 0x80010014\nend = 0x80010034\n" + keys +
               "entries = [0x80010014]\nresume = [" + resume + "]\n";
    };
    EXPECT_EQ(error_of(img, alias("", "0x8001002C")), "")
        << "without the range the body keeps the function's rowed label as a block start, with no row of its own";
    const std::string good = alias("function_only = [[0x80010020, 0x8001002C]]\n", "0x8001002C");
    ASSERT_EQ(error_of(img, good), "");
    const auto out = recomp_generate(img, recomp_parse_manifest(good, "m.toml"), {});
    ASSERT_EQ(out.files.size(), 1u);
    const std::string& code = out.files[0].second;
    const size_t body = code.find("void G_psx_alias_body_80010000(CPUState* cpu, u32 entry) {");
    ASSERT_NE(body, std::string::npos);
    EXPECT_EQ(code.find("L_80010020", body), std::string::npos) << "the body holds none of the function's own words";
    EXPECT_NE(code.find("L_8001002C", body), std::string::npos) << "the epilogue is the body's too";
    EXPECT_NE(out.dispatch.find("{0x80010020u, 0x80010020u, 0u, 1u, G_func_80010000}"), std::string::npos) << out.dispatch;
    EXPECT_NE(out.dispatch.find("{0x8001002Cu, 0x8001002Cu, 1u, 1u, G_func_80010014}"), std::string::npos) << out.dispatch;

    EXPECT_NE(error_of(img, alias("function_only = [[0x80010020, 0x80010030]]\n", "")).find(
                  "alias family 0x80010000 reaches 0x8001002C, which is the function's alone"),
              std::string::npos)
        << error_of(img, alias("function_only = [[0x80010020, 0x80010030]]\n", ""));
    for (const char* bad : {"function_only = [[0x80010010, 0x80010018]]\n", "function_only = [[0x80010020, 0x80010034]]\n",
                            "function_only = [[0x80010024, 0x80010020]]\n", "function_only = [0x80010020]\n",
                            "function_only = [[0x80010020, 0x80010028], [0x80010024, 0x8001002C]]\n"})
        EXPECT_NE(error_of(img, alias(bad, "0x8001002C")).find("alias[0].function_only"), std::string::npos) << bad;
}

// A loop whose round can only wait on memory gives the wait skip its round at its back edge; a
// round that carries a register over, stores or calls is left as it is. Each loop polls from a
// label after the entry (an edge to the entry itself is the dispatcher's).
TEST(Generator, OnlyAWaitOnMemoryGivesTheSkipItsRoundAtTheBackEdge) {
    constexpr u32 k_lw_v0_a0 = 0x8C820000u, k_lw_v1_a0 = 0x8C830000u, k_sw_zero_a1 = 0xACA00000u;
    constexpr u32 k_bne_v0_back3 = 0x1440FFFDu, k_bne_v0_back4 = 0x1440FFFCu;
    const std::string region = "prefix = \"G_\"\n[[region]]\nname = \"g\"\nform = \"game\"\nfile = \"g\"\n"
                               "start = 0x10000\nend = 0x11000\nrun = 0x80010000\n";
    struct Case {
        const char* what;
        std::vector<u32> round;  // from the label at 0x80010004 through the branch's delay slot
        bool waits;
    };
    const Case cases[] = {
        {"a load and its test", {k_lw_v0_a0, k_nop, k_bne_v0_back3, k_nop}, true},
        {"a value made from the load before the test", {k_lw_v1_a0, 0x30620001u /* andi v0, v1, 1 */, k_bne_v0_back3, k_nop},
         true},
        {"a pointer carried from round to round", {k_lw_v0_a0, addiu(4, 4, 4), k_bne_v0_back3, k_nop}, false},
        {"a constant in the delay slot", {k_lw_v0_a0, k_nop, k_bne_v0_back3, addiu(5, 0, 1)}, true},
        {"a counter in the delay slot", {k_lw_v0_a0, k_nop, k_bne_v0_back3, addiu(5, 5, 1)}, false},
        {"a store", {k_sw_zero_a1, k_lw_v0_a0, k_nop, k_bne_v0_back4, k_nop}, false},
    };
    for (const Case& c : cases) {
        std::vector<u32> words = {addiu(7, 0, 1)};
        words.insert(words.end(), c.round.begin(), c.round.end());
        words.push_back(k_jr_ra);
        words.push_back(k_nop);
        auto img = image(words);
        img.base = 0x10000u;
        const u32 end = 0x80010000u + 4 * static_cast<u32>(words.size());
        const std::string f = strf_test("[[function]]\nentry = 0x80010000\nend = 0x%08X\nresume = [0x80010004, 0x%08X]\n",
                                        end, end - 8);
        const std::string err = error_of(img, region + f);
        ASSERT_EQ(err, "") << c.what;
        const auto out = recomp_generate(img, recomp_parse_manifest(region + f, "m.toml"), {});
        ASSERT_EQ(out.files.size(), 1u);
        const std::string& text = out.files[0].second;
        EXPECT_EQ(text.find("psx_game_wait_edge(cpu, 0x80010004u)") != std::string::npos, c.waits) << c.what << "\n" << text;
    }
}

// Data words of the game's file 12: words without an instruction do nothing (quiet_words), a
// REGIMM word of any rt is the branch its bit 0 selects, a jump may leave with no target, a
// function's code may run past untranslated stubs, and a divide by r0 gives the zero-divisor
// results alone.
TEST(Generator, QuietDataWordsStubRangesAndAJumpWithoutTarget) {
    // 0: funct 1; 4: REGIMM rt 4 (bltz zero, +3 -> 0x14); 8: delay; C: jr a3; 10: delay;
    // 14: div a0, zero; 18: jr ra; 1C: delay (a stub's word too).
    auto img = image({0x00000001u, 0x04040003u, k_nop, 0x00E00008u, k_nop, 0x0080001Au, k_jr_ra, k_nop});
    img.base = 0x10000u;
    const std::string region =
        "prefix = \"G_\"\nuntranslated = [[0x8001001C, 0x80010020], 0x80010040]\n[[region]]\nname = \"g\"\nform = \"game\"\nfile = \"g\"\n"
        "start = 0x10000\nend = 0x11000\nrun = 0x80010000\n";
    const std::string f = "[[function]]\nentry = 0x80010000\nend = 0x80010020\nresume = [0x8001000C, 0x80010014]\ndata_words = true\n";
    const std::string quiet = region + f + "quiet_words = true\nno_target = [0x8001000C]\n";
    ASSERT_EQ(error_of(img, quiet), "");
    const auto out = recomp_generate(img, recomp_parse_manifest(quiet, "m.toml"), {});
    ASSERT_EQ(out.files.size(), 1u);
    const std::string& g = out.files[0].second;
    EXPECT_EQ(g.find("cpu->cop0[14]"), std::string::npos) << "no reserved-instruction trap";
    EXPECT_NE(g.find("static_cast<i32>(0u) < 0"), std::string::npos) << "the REGIMM word is bltz zero";
    EXPECT_NE(g.find("(void)target; cpu->pc = 0u;"), std::string::npos) << "the jump through a3 leaves with no target";
    EXPECT_NE(g.find("cpu->lo = static_cast<i32>(a) < 0 ? 1u : 0xFFFFFFFFu; cpu->hi = a; (void)b;"), std::string::npos);
    for (const char* stub : {"G_func_8001001C", "G_func_80010020", "G_func_80010040"})
        EXPECT_NE(g.find(std::string("void ") + stub + "(CPUState* cpu) { psx_unknown_dispatch("), std::string::npos) << stub;
    EXPECT_EQ(out.dispatch.find("0x8001001Cu"), std::string::npos) << "stubs have no row";

    // Without quiet_words the REGIMM word is no branch and both words trap.
    const std::string loud = region + "[[function]]\nentry = 0x80010000\nend = 0x80010020\ndata_words = true\n";
    ASSERT_EQ(error_of(img, loud), "");
    const std::string l = recomp_generate(img, recomp_parse_manifest(loud, "m.toml"), {}).files[0].second;
    EXPECT_NE(l.find("cpu->cop0[14] = 0x80010000u;"), std::string::npos);
    EXPECT_NE(l.find("cpu->cop0[14] = 0x80010004u;"), std::string::npos);

    struct Case {
        std::string manifest, error;
    };
    const Case cases[] = {
        {region + "[[function]]\nentry = 0x80010000\nend = 0x80010020\nquiet_words = true\n", "quiet_words and no_target need data_words"},
        {region + f + "quiet_words = true\nno_target = [0x80010014]\n", "0x80010014: no_target at no jr"},
        {"prefix = \"G_\"\nuntranslated = [[0x80010020, 0x8001001C]]\n" + region.substr(region.find("[[region]]")) + f,
         "last lies below first"},
        {"prefix = \"G_\"\nuntranslated = [[0x80010000, 0x80010004, 0x80010008]]\n" + region.substr(region.find("[[region]]")) + f,
         "expected [first, last]"},
        {region + f + "quiet_words = true\n[[function]]\nentry = 0x80010018\nend = 0x80010020\n", "runs past the next entry 0x80010018"},
    };
    for (const Case& c : cases) {
        const std::string err = error_of(img, c.manifest);
        EXPECT_NE(err.find(c.error), std::string::npos) << c.manifest << "\n-> " << err;
    }
}

// Data words whose traps are named: only those words trap, every other word without an
// instruction does nothing, the words after a trap are not run (no link after a block that
// traps), the code may hold the next entry's word after a trap, and a branch may end at a stub.
TEST(Generator, DataWordsWithNamedTraps) {
    // 0: op 0x13 (no effect); 4: op 0x15 (the trap); 8: a jump after it (never run);
    // C: entry of its own, op 0x1F; 10: bgtz gp; 14: its delay slot at a stub, 18 another.
    auto img = image({0x4C000000u, 0x54000000u, 0x08000000u, 0x7C000000u, 0x1F800010u, k_nop});
    img.base = 0x10000u;
    const std::string region =
        "prefix = \"G_\"\nuntranslated = [0x80010014, 0x80010018]\nexternal = [0x80000000, 0x80010054]\n[[region]]\nname = \"g\"\n"
        "form = \"game\"\nfile = \"g\"\nstart = 0x10000\nend = 0x11000\nrun = 0x80010000\n";
    const std::string fns = "[[function]]\nentry = 0x80010000\nend = 0x80010010\ndata_words = true\ntraps = [0x80010004]\n"
                            "[[function]]\nentry = 0x8001000C\nend = 0x80010014\ndata_words = true\ntraps = []\n";
    ASSERT_EQ(error_of(img, region + fns), "");
    const std::string g = recomp_generate(img, recomp_parse_manifest(region + fns, "m.toml"), {}).files[0].second;
    EXPECT_NE(g.find("cpu->cop0[14] = 0x80010004u;"), std::string::npos) << "the named trap";
    EXPECT_EQ(g.find("cpu->cop0[14] = 0x80010000u;"), std::string::npos) << "an unnamed word does nothing";
    EXPECT_EQ(g.find("cpu->cop0[14] = 0x8001000Cu;"), std::string::npos);
    EXPECT_EQ(g.find("0x80000000u"), std::string::npos) << "the jump after the trap is not run";
    EXPECT_EQ(g.find("psx_game_text_native_ok(0x80010010u)"), std::string::npos) << "no link after the trap";
    struct Case {
        std::string manifest, error;
    };
    const Case cases[] = {
        {region + "[[function]]\nentry = 0x80010000\nend = 0x80010010\ntraps = [0x80010004]\n", "traps need data_words"},
        {region + "[[function]]\nentry = 0x80010000\nend = 0x80010010\ndata_words = true\ntraps = [0x80010008]\n",
         "which is no word without an instruction"},
        {region + "[[function]]\nentry = 0x80010000\nend = 0x80010010\ndata_words = true\ntraps = [0x80010020]\n", "trap outside"},
        {region + "[[function]]\nentry = 0x80010000\nend = 0x80010010\ndata_words = true\n[[function]]\nentry = 0x8001000C\n"
                  "end = 0x80010014\ndata_words = true\n",
         "runs past the next entry"},
    };
    for (const Case& c : cases) {
        const std::string err = error_of(img, c.manifest);
        EXPECT_NE(err.find(c.error), std::string::npos) << c.manifest << "\n-> " << err;
    }
}

// The loops whose back edge leaves its routine for an earlier one: found from the code, and what
// keeps their routines apart. Each image is a few routines at 0x80010000 in the game form.
TEST(Generator, ReportsTheLoopsThatCrossARoutineBoundary) {
    constexpr u32 k_lw_v0_a0 = 0x8C820000u;
    const std::string region = "prefix = \"G_\"\n[[region]]\nname = \"g\"\nform = \"game\"\nfile = \"g\"\n"
                               "start = 0x10000\nend = 0x11000\nrun = 0x80010000\n";
    // Two more routines: a callee at 0x80010100 and one at 0x80010108 that returns or jumps to
    // 0x8001000C.
    const std::string others = "[[function]]\nentry = 0x80010100\nend = 0x80010108\n"
                               "[[function]]\nentry = 0x80010108\nend = 0x80010110\n";
    const std::string a_falls = "[[function]]\nentry = 0x80010000\nend = 0x8001000C\nresume = [0x80010004]\n"
                                "falls_into = 0x8001000C\n";
    const std::string b = "[[function]]\nentry = 0x8001000C\nend = 0x8001001C\nresume = [0x80010014]\n";
    const std::vector<u32> wait = {addiu(5, 0, 1), k_lw_v0_a0, k_nop, 0x1440FFFDu /* bne v0, zero, 0x80010004 */, k_nop,
                                   k_jr_ra, k_nop};
    struct Case {
        const char* what;
        std::vector<u32> words;  // from 0x80010000
        std::string functions;
        bool jump_in;            // the routine at 0x80010108 jumps to 0x8001000C
        const char* expect;      // in the report
    };
    const Case cases[] = {
        {"a wait: the load in one routine, its test in the next", wait, a_falls + b, false,
         "back edge 0x8001000C to 0x80010004 (routines 0x80010000-0x8001000C): could be one routine"},
        {"a counted loop",
         {addiu(8, 0, 8), addiu(8, 8, -1), k_nop, 0x1500FFFDu /* bne t0, zero, 0x80010004 */, k_nop, k_jr_ra, k_nop},
         a_falls + b, false, "back edge 0x8001000C to 0x80010004 (routines 0x80010000-0x8001000C): could be one routine"},
        {"a loop with a call, whose return is the next routine's entry",
         {addiu(5, 0, 1), jal(0x80010100u), k_nop, 0x1440FFFDu, k_nop, k_jr_ra, k_nop},
         "[[function]]\nentry = 0x80010000\nend = 0x8001000C\nresume = [0x80010004]\n" + b, false,
         "back edge 0x8001000C to 0x80010004 (routines 0x80010000-0x8001000C): could be one routine"},
        {"a head at a call's return, a resume point of its routine already",
         {jal(0x80010100u), k_nop, k_lw_v0_a0, 0x1440FFFEu /* bne v0, zero, 0x80010008 */, k_nop, k_jr_ra, k_nop},
         "[[function]]\nentry = 0x80010000\nend = 0x8001000C\nresume = [0x80010008]\nfalls_into = 0x8001000C\n" + b, false,
         "back edge 0x8001000C to 0x80010008 (routines 0x80010000-0x8001000C): could be one routine"},
        {"a routine of the loop that another routine enters", wait, a_falls + b, true,
         "(routines 0x80010000-0x8001000C): 0x8001000C is entered from 0x80010108, outside the loop's routines"},
        {"a routine of the loop with the plugin hooks", wait, a_falls + b + "hooks = true\n", false,
         "(routines 0x80010000-0x8001000C): 0x8001000C is a hook entry"},
        {"a head at a routine's entry",
         {k_lw_v0_a0, k_nop, k_nop, 0x1440FFFCu /* bne v0, zero, 0x80010000 */, k_nop, k_jr_ra, k_nop},
         "[[function]]\nentry = 0x80010000\nend = 0x8001000C\nfalls_into = 0x8001000C\n" + b, false,
         "(routines 0x80010000-0x8001000C): the head 0x80010000 is a routine's entry: a transfer there is the dispatcher's"},
        {"a head at a routine's entry that the routine before it runs into", wait,
         "[[function]]\nentry = 0x80010000\nend = 0x80010004\nfalls_into = 0x80010004\n"
         "[[function]]\nentry = 0x80010004\nend = 0x8001000C\nfalls_into = 0x8001000C\n" + b, false,
         "back edge 0x8001000C to 0x80010004 (routines 0x80010000-0x8001000C): could be one routine"},
        {"a head at a routine's entry that the routine before it calls",
         {jal(0x80010008u), k_nop, k_lw_v0_a0, k_nop, 0x1440FFFDu /* bne v0, zero, 0x80010008 */, k_nop, k_jr_ra, k_nop},
         "[[function]]\nentry = 0x80010000\nend = 0x80010008\n[[function]]\nentry = 0x80010008\nend = 0x80010010\n"
         "falls_into = 0x80010010\n[[function]]\nentry = 0x80010010\nend = 0x80010020\nresume = [0x80010018]\n", false,
         "the head 0x80010008 is a routine's entry, called from 0x80010000"},
        {"a loop inside one routine", wait,
         "[[function]]\nentry = 0x80010000\nend = 0x8001001C\nresume = [0x80010004, 0x80010014]\n", false,
         "g: 0 loops cross a routine boundary: 0 could be one routine, 0 are left"},
        {"a jump back to an earlier routine that does not come round again",
         {addiu(5, 0, 1), k_jr_ra, k_nop, 0x1000FFFCu /* b 0x80010000 */, k_nop},
         "[[function]]\nentry = 0x80010000\nend = 0x8001000C\n[[function]]\nentry = 0x8001000C\nend = 0x80010014\n", false,
         "g: 0 loops cross a routine boundary: 0 could be one routine, 0 are left"},
    };
    for (const Case& c : cases) {
        std::vector<u32> words = c.words;
        words.resize(0x110 / 4, k_nop);
        words[0x100 / 4] = k_jr_ra;
        words[0x108 / 4] = c.jump_in ? 0x08004003u /* j 0x8001000C */ : k_jr_ra;
        auto img = image(words);
        img.base = 0x10000u;
        const std::string text = region + c.functions + others;
        const std::string err = error_of(img, text);
        ASSERT_EQ(err, "") << c.what;
        std::string report;
        for (const std::string& line : recomp_generate(img, recomp_parse_manifest(text, "g"), {}).report) report += line + "\n";
        EXPECT_NE(report.find(c.expect), std::string::npos) << c.what << "\n" << report;
    }
}

}  // namespace
