#include "runtime/native/shard_loader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <iterator>

#include "psx_cpu.h"
#include "runtime/bus/cycles.h"
#include "runtime/common/env.h"
#include "runtime/hle/bios_backend.h"
#include "runtime/native/native_dispatch.h"
#include "runtime/native/native_status.h"
#include "runtime/native/test/shard_test_util.h"
#include "runtime/platform/elf_check.h"
#include "runtime/platform/elf_exports.h"
#include "runtime/platform/host_clock.h"
#include "runtime/platform/module.h"
#include "runtime/platform/test/elf_craft_test_util.h"

using namespace shard_test;

namespace {

constexpr const char* k_mod1 = "00010000_00000001.so";
constexpr const char* k_mod2 = "00010000_00000002.so";

std::vector<Fn> fns(u32 first, int count) {
    std::vector<Fn> out;
    for (int i = 0; i < count; ++i) out.push_back({first + 16u * static_cast<u32>(i)});
    return out;
}

// The candidates of an entry's chain, head first.
std::vector<int> chain(u32 physical) {
    std::vector<int> out;
    for (i32 i = overlay_exact_chain_head(physical); i >= 0; i = g_overlay_loader.cands[static_cast<size_t>(i)].next_same_entry)
        out.push_back(i);
    return out;
}

}  // namespace

class ShardLoader : public ShardTest {};

TEST_F(ShardLoader, CallbackTableIsFilledOnceInSlotOrder) {
    const OverlayShardCallbacks* t = overlay_loader_callbacks();
    auto slots = reinterpret_cast<void* const*>(t);
    for (int i = 0; i < 56; ++i) EXPECT_EQ(slots[i] == nullptr, i == 55) << "slot " << i;
    // The state slot names the runtime's own variables, every one of them.
    auto state = reinterpret_cast<void* const*>(t->state);
    for (size_t i = 0; i < sizeof(OverlayShardState) / sizeof(void*); ++i) EXPECT_NE(state[i], nullptr) << "state " << i;
    EXPECT_EQ(t->state->cycle_count, &psx_cycle_count);
    EXPECT_EQ(t->state->ram, &g_psx_ram);
    EXPECT_EQ(t->state->pgxp_active, &g_pgxp_active);
    EXPECT_EQ(reinterpret_cast<void*>(t->state->store_plain_word), reinterpret_cast<void*>(psx_store_plain_word));
    EXPECT_EQ(reinterpret_cast<void*>(t->dispatch_call), reinterpret_cast<void*>(overlay_dispatch_call_probed));
    EXPECT_EQ(t->call_bail, &g_psx_call_bail);
    EXPECT_EQ(t->last_store_pc, &g_debug_last_store_pc);
    OverlayShardCallbacks before;
    std::memcpy(&before, t, sizeof before);
    overlay_loader_fill_callbacks();
    EXPECT_EQ(std::memcmp(&before, t, sizeof before), 0);
    EXPECT_EQ(overlay_loader_codegen_hash(), 0x2CC56CDBu);
    EXPECT_STREQ(overlay_loader_arch_abi(), "linux-x64");
}

TEST_F(ShardLoader, GoodModuleRegistersItsRecordsAndRunsThroughTheTable) {
    const std::string so = install("good", tag("gcc"), k_mod1, manifest(fns(0x80010000u, 2)));
    loader_log_start();
    EXPECT_EQ(load_one_dll_impl(so.c_str(), nullptr), 2);
    const std::string log = loader_log_take();
    // Twelve exports named func_: two have records, ten count as candidates without a manifest.
    EXPECT_NE(log.find("loaded " + so + " -> 2 candidates (10 no-manifest)"), std::string::npos) << log;
    const OverlayLoaderState& s = g_overlay_loader;
    ASSERT_EQ(s.cands.size(), 2u);
    const OverlayShardCandidate& c = s.cands[1];
    EXPECT_EQ(c.entry, 0x00010010u);
    EXPECT_EQ(c.segment, 0x80000000u);
    EXPECT_EQ(c.range_start[0], 0x00010010u);
    EXPECT_EQ(c.state, OVERLAY_CAND_VALID);
    EXPECT_EQ(c.tier, 2);
    EXPECT_EQ(c.owner, 0);
    EXPECT_EQ(overlay_loader_registered_count(), 2);
    EXPECT_TRUE(overlay_entry_bitmap_test(0x00010010u));
    EXPECT_FALSE(overlay_entry_bitmap_test(0x00010020u));
    EXPECT_EQ(chain(0x00010000u), std::vector<int>{0});
    EXPECT_EQ(s.module_count, 1);
    EXPECT_EQ(s.loaded_paths, std::vector<std::string>{so});
    EXPECT_GT(s.loader_gen, 1u);
    EXPECT_GT(s.range_gen, 1u);
    ASSERT_GE(s.page_head[0x10], 0);  // both ranges sit on page 0x10, linked once each
    EXPECT_EQ(s.links.size(), 2u);

    // The native function runs, and the module's flush charges its cycles through slot 3.
    CPUState cpu{};
    c.fn(&cpu);
    EXPECT_EQ(cpu.gpr[2], 0x80010010u);
    const u64 before = psx_get_cycle_count();
    s.flush[0]();
    EXPECT_EQ(psx_get_cycle_count() - before, 3u);
    PsxModule* m = psx_module_open(so.c_str(), nullptr);
    auto handed = reinterpret_cast<const OverlayShardCallbacks* (*)()>(psx_module_symbol(m, "fixture_callbacks"));
    ASSERT_NE(handed, nullptr);
    EXPECT_EQ(handed(), overlay_loader_callbacks());
    psx_module_close(m);
}

TEST_F(ShardLoader, EachRefusalSaysWhyAndRegistersNothing) {
    const std::string gcc = tag("gcc");
    const std::string one = manifest(fns(0x80010000u, 1));
    const fs::path outside = psx_test::temp_dir("shard_outside");
    const std::string foreign = install("good", outside.string(), k_mod1, one);
    struct Case {
        const char* what;
        const char* variant;
        std::string folder;
        std::string manifest;
        std::string says;
        void (*spoil)(const std::string& path) = nullptr;
    } cases[] = {
        {"no manifest", "good", gcc, "", "no/empty manifest "},
        {"kseg1 folder, no S line", "good", gcc + "/seg-kseg1", one,
         "names segment 0x80000000, not its directory's 0xA0000000 -- DLL left to interpreter"},
        {"another ABI", "abi", gcc, one, "ABI/flavor mismatch: dll=0x20023 runtime=0x20024"},
        {"pair line, no pair export", "good", gcc, "P 1234ABCD\n" + one, "DLL/manifest pair mismatch in "},
        {"pair export, no pair line", "pair", gcc, one, "DLL/manifest pair mismatch in "},
        {"pair ids differ", "pair", gcc, "P 1234ABCE\n" + one, "DLL/manifest pair mismatch in "},
        {"no overlay_init", "noinit", gcc, one, "no overlay_init in "},
        {"a record without its export", "good", gcc, one + manifest({{0x800100A0u}}),
         "missing func_800100A0 -- rejecting whole DLL"},
        {"no cycle flush", "noflush", gcc, one, "no ABI-v11 cycle flush export in "},
        {"group-writable module", "good", gcc, one, "is not opened: another user owns it",
         [](const std::string& p) { ::chmod(p.c_str(), 0775); }},
        {"group-writable folder", "good", gcc, one, "is not opened: another user owns it",
         [](const std::string& p) { ::chmod(fs::path(p).parent_path().c_str(), 0775); }},
        {"a link out of the root", "good", gcc, one, "is not opened: it resolves outside the cache root",
         [](const std::string&) {}},
    };
    int n = 0;
    for (const Case& c : cases) {
        char name[32];
        std::snprintf(name, sizeof name, "%08X_00000001.so", 0x00010000u + 0x1000u * static_cast<u32>(n++));
        std::string path = install(c.variant, c.folder, name, c.manifest);
        if (c.spoil) c.spoil(path);
        if (std::string(c.what) == "a link out of the root") {
            fs::remove(path);
            fs::create_symlink(foreign, path);
        }
        loader_log_start();
        testing::internal::CaptureStderr();
        EXPECT_EQ(load_one_dll_impl(path.c_str(), nullptr), 0) << c.what;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << c.what << ": the loader prints nothing";
        const std::string log = loader_log_take();
        EXPECT_NE(log.find(c.says), std::string::npos) << c.what << ": " << log;
        // The last line stays for the debug server, cut to its 255 characters.
        const size_t last = log.rfind('\n', log.size() - 2) + 1;
        EXPECT_EQ(std::string(overlay_loader_last_msg()), log.substr(last, std::min<size_t>(log.size() - 1 - last, 255)))
            << c.what;
        EXPECT_TRUE(g_overlay_loader.cands.empty()) << c.what;
        EXPECT_TRUE(g_overlay_loader.loaded_paths.empty()) << c.what;
        ::chmod(fs::path(path).parent_path().c_str(), 0755);
    }
}

TEST_F(ShardLoader, HigherTierHeadsTheChainAndNewerLeadsWithinATier) {
    const std::string m = manifest(fns(0x80010000u, 1));
    EXPECT_EQ(load_one_dll_impl(install("good", tag("tcc"), k_mod1, m).c_str(), nullptr), 1);
    EXPECT_EQ(load_one_dll_impl(install("good", tag("gcc"), k_mod1, m).c_str(), nullptr), 1);
    EXPECT_EQ(chain(0x00010000u), (std::vector<int>{1, 0}));
    EXPECT_EQ(load_one_dll_impl(install("good", tag("gcc"), k_mod2, m).c_str(), nullptr), 1);
    EXPECT_EQ(chain(0x00010000u), (std::vector<int>{2, 1, 0}));
    EXPECT_EQ(g_overlay_loader.cands[0].tier, 1);
    EXPECT_EQ(g_overlay_loader.cands[2].owner, 2);
    // A tier-1 module loaded last goes behind the tier-2 ones.
    EXPECT_EQ(load_one_dll_impl(install("good", tag("tcc"), k_mod2, m).c_str(), nullptr), 1);
    EXPECT_EQ(chain(0x00010000u), (std::vector<int>{2, 1, 3, 0}));
}

TEST_F(ShardLoader, EntryAtPhysicalZeroKeepsItsSlot) {
    // Physical 0 and 0x10000 hash to the same exact slot; the first must not read as empty.
    const std::string so = install("good", tag("gcc"), k_mod1, manifest({{0x80000000u}, {0x80010000u}}));
    ASSERT_EQ(load_one_dll_impl(so.c_str(), nullptr), 2);
    EXPECT_EQ(chain(0x00000000u), std::vector<int>{0});
    EXPECT_EQ(chain(0x00010000u), std::vector<int>{1});
    EXPECT_TRUE(overlay_entry_bitmap_test(0));
}

TEST_F(ShardLoader, IdenticalSecondPairIsAnAlias) {
    const std::string m = manifest(fns(0x80010000u, 2), "# halcyne overlay provenance hosted-v1\nP 1234ABCD\n");
    EXPECT_EQ(load_one_dll_impl(install("pair", tag("gcc"), k_mod1, m).c_str(), nullptr), 2);
    EXPECT_EQ(g_overlay_loader.pairs.size(), 1u);
    const std::string twin = install("pair", tag("gcc"), k_mod2, m);
    loader_log_start();
    EXPECT_EQ(load_one_dll_impl(twin.c_str(), nullptr), -1);
    EXPECT_NE(loader_log_take().find("validated duplicate overlay pair in " + twin), std::string::npos);
    const OverlayLoaderState& s = g_overlay_loader;
    EXPECT_EQ(s.pair_aliases, 1u);
    EXPECT_EQ(s.cands.size(), 2u);
    EXPECT_EQ(s.module_count, 1);
    EXPECT_EQ(s.loaded_paths.size(), 2u);
    // A malformed provenance keeps no pair and makes no alias.
    const std::string bad = manifest(fns(0x80010000u, 2), "# halcyne overlay provenance bogus\nP 1234ABCD\n");
    EXPECT_EQ(load_one_dll_impl(install("pair", tag("gcc"), "00010000_00000003.so", bad).c_str(), nullptr), 2);
    EXPECT_EQ(s.pairs.size(), 1u);
}

TEST_F(ShardLoader, FullTableRefusesAModuleWholeOrRegistersAllOfIt) {
    // Eight loads of 4,095 records leave room for eight candidates.
    const std::string big = install("big", tag("gcc"), "00100000_00000001.so", manifest(fns(0x80100000u, 4095)));
    for (int i = 0; i < 8; ++i) ASSERT_EQ(load_one_dll_impl(big.c_str(), nullptr), 4095);
    ASSERT_EQ(g_overlay_loader.cands.size(), 32760u);
    const std::string ten = install("good", tag("gcc"), k_mod1, manifest(fns(0x80010000u, 10)));
    loader_log_start();
    EXPECT_EQ(load_one_dll_impl(ten.c_str(), nullptr), 0);
    EXPECT_NE(loader_log_take().find("*** CANDIDATE TABLE SHORTFALL (32768): rejecting complete " +
                                                         ten + " pair (10 manifest candidates)"),
              std::string::npos);
    EXPECT_EQ(g_overlay_loader.dropped, 10u);
    const std::string eight = install("good", tag("gcc"), k_mod2, manifest(fns(0x80010000u, 8)));
    EXPECT_EQ(load_one_dll_impl(eight.c_str(), nullptr), 8);
    EXPECT_EQ(g_overlay_loader.cands.size(), 32768u);
    // A module the index knows is refused by suppressing its entry.
    const std::string indexed = install("good", tag("gcc"), "00020000_00000001.so", manifest(fns(0x80010000u, 1)));
    scan_cache_dir();
    const int e = cache_index_find(indexed);
    ASSERT_GE(e, 0);
    loader_log_start();
    EXPECT_EQ(load_one_dll_impl(indexed.c_str(), nullptr), 0);
    EXPECT_NE(loader_log_take().find("suppressing " + indexed + " (1 manifest candidates, 0 slots remain)"),
              std::string::npos);
    EXPECT_EQ(g_overlay_loader.cache[static_cast<size_t>(e)].suppressed, 1);
    loader_log_start();
    EXPECT_EQ(load_one_dll_impl(indexed.c_str(), nullptr), 0);  // silently, once suppressed
    EXPECT_EQ(loader_log_take(), "");
}

TEST_F(ShardLoader, ValidationAtRegistration) {
    constexpr u32 k_beq = 0x10000004u, k_nop = 0, k_jr_ra = 0x03E00008u;
    struct Case {
        const char* what;
        std::vector<u32> code;
        bool wrong_crc;
        i32 state;
    } cases[] = {
        {"plain code", {k_nop, k_nop, k_nop, k_nop}, false, OVERLAY_CAND_VALID},
        {"branch with its slot inside", {k_nop, k_beq, k_nop, k_nop}, false, OVERLAY_CAND_VALID},
        {"branch as the last word", {k_nop, k_nop, k_nop, k_beq}, false, OVERLAY_CAND_STALE},
        {"branch in a delay slot", {k_nop, k_jr_ra, k_beq, k_nop}, false, OVERLAY_CAND_STALE},
        {"branch-likely", {k_nop, 0x50000001u, k_nop, k_nop}, false, OVERLAY_CAND_STALE},
        {"bytes changed since compiled", {k_nop, k_nop, k_nop, k_nop}, true, OVERLAY_CAND_STALE},
    };
    int n = 0;
    for (const Case& c : cases) {
        const u32 entry = 0x80010000u + 16u * static_cast<u32>(n);
        put_words(entry & 0x1FFFFFFFu, c.code);
        std::string m = manifest({{entry}});
        if (c.wrong_crc) put_words(entry & 0x1FFFFFFFu, {1, 2, 3, 4});
        char name[32];
        std::snprintf(name, sizeof name, "00010000_%08X.so", static_cast<u32>(n++));
        ASSERT_EQ(load_one_dll_impl(install("good", tag("gcc"), name, m).c_str(), nullptr), 1) << c.what;
        EXPECT_EQ(g_overlay_loader.cands.back().state, c.state) << c.what;
    }
    EXPECT_EQ(overlay_loader_registered_count(), 2);
}

TEST_F(ShardLoader, PublishedModulesStayInsideTheRoot) {
    const std::string so = install("good", tag("gcc"), k_mod1, manifest(fns(0x80010000u, 1)));
    OverlayPublishedShard* p = overlay_loader_prepare_published(so.c_str());
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(overlay_loader_commit_published(p), 1);
    // Committed once: a second publication of the same path registers nothing.
    p = overlay_loader_prepare_published(so.c_str());
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(overlay_loader_commit_published(p), 0);
    const fs::path outside = psx_test::temp_dir("shard_outside");
    EXPECT_EQ(overlay_loader_prepare_published(install("good", outside.string(), k_mod1, "").c_str()), nullptr);
    EXPECT_EQ(overlay_loader_prepare_published(install("good", tag("gcc"), "module.so", "").c_str()), nullptr);
    const std::string other = install("good", tag("gcc"), k_mod2, manifest(fns(0x80010000u, 1)));
    p = overlay_loader_prepare_published(other.c_str());
    ASSERT_NE(p, nullptr);
    overlay_loader_set_load_freeze(1);
    EXPECT_EQ(overlay_loader_commit_published(p), 0);
    overlay_loader_set_load_freeze(0);
    EXPECT_EQ(g_overlay_loader.cands.size(), 1u);
    g_overlay_loader.active = 0;
    EXPECT_EQ(overlay_loader_prepare_published(other.c_str()), nullptr);
}

TEST_F(ShardLoader, CanonicalRootBoundsPaths) {
    const std::string root = overlay_canonical_root();
    ASSERT_EQ(root, root_.string());
    EXPECT_TRUE(cache_path_has_root((root + "/a/b.so").c_str()));
    EXPECT_FALSE(cache_path_has_root((root + "x/b.so").c_str()));
    EXPECT_FALSE(cache_path_has_root(root.c_str()));
    char out[1024];
    EXPECT_FALSE(overlay_path_canonicalize("", out, sizeof out));
    EXPECT_TRUE(overlay_path_canonicalize(root.c_str(), out, sizeof out));
    EXPECT_FALSE(overlay_path_canonicalize(root.c_str(), out, 4));
    const fs::path f = root_ / "file";
    write_text(f, "x");
    const int fd = ::open(f.c_str(), O_RDONLY);
    ASSERT_TRUE(overlay_path_canonicalize_handle(fd, out, sizeof out));
    EXPECT_EQ(std::string(out), f.string());
    ::close(fd);
    EXPECT_FALSE(overlay_path_canonicalize_handle(-1, out, sizeof out));
}

TEST_F(ShardLoader, NamesFoldersAndTiers) {
    u32 region = 0, tag_value = 0;
    EXPECT_TRUE(psx_overlay_cache_name_parse("0001aBcD_00000002.so", &region, &tag_value));
    EXPECT_EQ(region, 0x0001ABCDu);
    EXPECT_EQ(tag_value, 2u);
    EXPECT_TRUE(psx_overlay_cache_name_parse("00010000_00000002_FFFFFFFF.so", &region, &tag_value));
    for (const char* bad : {"00010000_0000002.so", "00010000-00000002.so", "00010000_00000002.dll",
                            "00010000_00000002_FFFFFFFG.so", "0001000G_00000002.so", "00010000_00000002.SO"})
        EXPECT_FALSE(psx_overlay_cache_name_parse(bad, &region, &tag_value)) << bad;
    EXPECT_EQ(cache_seg_from_path("a/seg-kuseg/x.so"), 0u);
    EXPECT_EQ(cache_seg_from_path("a/SEG-KSEG1/x.so"), 0xA0000000u);
    EXPECT_EQ(cache_seg_from_path("a/seg-kseg2/x.so"), 0x80000000u);
    EXPECT_EQ(cache_seg_from_path("x.so"), 0x80000000u);
    EXPECT_EQ(cache_tier_from_path("/c/g/tcc/x/gcc/y.so"), 2);
    EXPECT_EQ(cache_tier_from_path("/c/g/tcc/y.so"), 1);
    EXPECT_EQ(cache_tier_from_path("/c/gccx/y.so"), 0);
    EXPECT_EQ(tag("gcc"), root_.string() + "/SLUS_000.00/gcc/linux-x64/cg19_2cc56cdb_gc0c0ffee0_f2");
}

TEST_F(ShardLoader, ElfExportsInByteOrderAndTruncatedFilesRefused) {
    std::vector<PsxElfExport> ex;
    ASSERT_TRUE(psx_elf_exports_read(fixture_module("good").c_str(), &ex));
    std::vector<std::string> names;
    for (const PsxElfExport& e : ex) names.push_back(e.name);
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    for (const char* want : {"overlay_abi", "overlay_init", "overlay_flush_cycles", "func_80010000", "func_A0010000"})
        EXPECT_NE(std::find(names.begin(), names.end(), want), names.end()) << want;
    EXPECT_EQ(std::find(names.begin(), names.end(), "overlay_pair_id"), names.end());
    std::ifstream in(fixture_module("good"), std::ios::binary);
    std::vector<u8> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Cut anywhere before its section headers, the file is no longer read.
    for (size_t n : {size_t{0}, size_t{16}, size_t{63}, size_t{64}, bytes.size() / 2, bytes.size() - 1})
        EXPECT_FALSE(psx_elf_exports_parse(bytes.data(), n, &ex)) << n;
    EXPECT_TRUE(ex.empty());
}

// ---- The cache index ----

class ShardCache : public ShardTest {};

TEST_F(ShardCache, SweepRemovesAnotherAbiAndMarksCleanFolders) {
    const std::string gcc = tag("gcc");
    const std::string m = manifest(fns(0x80010000u, 1));
    install("good", gcc, k_mod1, m);
    const std::string stale = install("abi", gcc, "00020000_00000001.so", m);
    const fs::path marker = fs::path(gcc) / ".abi_00020024.ok";
    for (int round = 0; round < 2; ++round) {
        loader_log_start();
        scan_cache_dir();
        const std::string log = loader_log_take();
        EXPECT_NE(log.find("abi preflight: rejected 1 stale DLL(s), kept 1 in " + gcc), std::string::npos) << log;
        EXPECT_FALSE(fs::exists(marker));
        ASSERT_EQ(g_overlay_loader.cache.size(), 1u);
        EXPECT_TRUE(fs::exists(stale));  // left on disk
    }
    const OverlayCacheEntry& e = g_overlay_loader.cache[0];
    EXPECT_EQ(e.region, 0x00010000u);
    EXPECT_EQ(e.tier, 2);
    EXPECT_EQ(e.manifest_count, 1);
    EXPECT_EQ(e.indexed_count, 1);
    EXPECT_TRUE(overlay_entry_bitmap_test(0x00010000u));

    // With the stale module gone every module passes and the folder is marked; a stale module
    // added later is not swept, and loading refuses it.
    fs::remove(stale);
    overlay_loader_reset_tables();
    scan_cache_dir();
    EXPECT_TRUE(fs::exists(marker));
    install("abi", gcc, "00030000_00000001.so", m);
    scan_cache_dir();
    ASSERT_EQ(g_overlay_loader.cache.size(), 2u);
    loader_log_start();
    EXPECT_EQ(load_one_dll_impl(g_overlay_loader.cache[1].path.c_str(), nullptr), 0);
    EXPECT_NE(loader_log_take().find("ABI/flavor mismatch"), std::string::npos);
}

TEST_F(ShardCache, IndexHoldsAtMost4096ModulesAndEachPathOnce) {
    const std::string gcc = tag("gcc");
    fs::create_directories(gcc);
    write_text(fs::path(gcc) / ".abi_00020024.ok", "");  // no sweep: the files are empty
    char name[32];
    for (u32 i = 0; i < 4097; ++i) {
        std::snprintf(name, sizeof name, "%08X_00000000.so", 0x00100000u + i * 16);
        write_text(fs::path(gcc) / name, "");
    }
    loader_log_start();
    scan_cache_dir();
    const std::string log = loader_log_take();
    EXPECT_NE(log.find("*** CACHE INDEX FULL (4096): further DLLs in " + gcc + " are being IGNORED"), std::string::npos);
    ASSERT_EQ(g_overlay_loader.cache.size(), 4096u);
    EXPECT_EQ(cache_index_find(gcc + "/" + name), -1);  // the last name in byte order is left out

    overlay_loader_reset_tables();
    fs::remove(fs::path(gcc) / name);
    scan_cache_dir();
    scan_cache_dir();
    EXPECT_EQ(g_overlay_loader.cache.size(), 4096u);
}

TEST_F(ShardCache, OtherCodegenTagsAreReportedWhenTheIndexIsEmpty) {
    const fs::path arch = root_ / "SLUS_000.00" / "gcc" / "linux-x64";
    write_text(arch / "cg19_2cc56cdb_gcdeadbeef_f2" / k_mod1, "");
    write_text(arch / "cg17_2cc56cdb_gc0c0ffee0_f2" / k_mod1, "");
    write_text(arch / "cg16_00000000_gc00000000_f2" / "readme.txt", "");  // holds no module
    write_text(root_ / "SLUS_000.00" / "tcc" / "linux-x64" / "cg19_2cc56cdb_gc00000001_f2" / k_mod1, "");
    loader_log_start();
    scan_cache_dir();
    const std::string log = loader_log_take();
    const std::string own = "cg19_2cc56cdb_gc0c0ffee0_f2";
    for (const std::string& want : {"this build reads gcc/" + own + " but shards exist under gcc/cg19_2cc56cdb_gcdeadbeef_f2",
                                    "this build reads gcc/" + own + " but shards exist under gcc/cg17_2cc56cdb_gc0c0ffee0_f2",
                                    "this build reads tcc/" + own + " but shards exist under tcc/cg19_2cc56cdb_gc00000001_f2"})
        EXPECT_NE(log.find(want), std::string::npos) << want << "\n" << log;
    EXPECT_EQ(log.find("cg16_"), std::string::npos);
    size_t count = 0;
    for (size_t at = 0; (at = log.find("OVERLAY CACHE HASH MISMATCH", at)) != std::string::npos; ++at) ++count;
    EXPECT_EQ(count, 3u);
}

TEST_F(ShardCache, ResidentModulesPreloadAndRescanFindsNewOnes) {
    const std::string gcc = tag("gcc");
    const std::string so = install("good", gcc, k_mod1, manifest(fns(0x80010000u, 2)));
    write_text(fs::path(gcc) / "00010000_00000001.resident", "# halcyne bios resident shard v1\n");
    install("good", gcc, "00020000_00000001.so", manifest(fns(0x80010000u, 1)));
    scan_cache_dir();
    ASSERT_EQ(g_overlay_loader.cache.size(), 2u);
    EXPECT_EQ(g_overlay_loader.cache[0].bios_resident, 1);
    EXPECT_EQ(g_overlay_loader.cache[1].bios_resident, 0);
    loader_log_start();
    load_bios_resident_shards();
    EXPECT_NE(loader_log_take().find("preloaded 1 exact-guarded BIOS resident shard(s), 2 candidates"),
              std::string::npos);
    EXPECT_EQ(g_overlay_loader.loaded_paths, std::vector<std::string>{so});
    load_bios_resident_shards();  // already loaded
    EXPECT_EQ(g_overlay_loader.cands.size(), 2u);

    install("good", gcc, "00030000_00000001.so", manifest(fns(0x80010000u, 1)));
    overlay_loader_set_load_freeze(1);
    overlay_loader_rescan();
    EXPECT_EQ(g_overlay_loader.cache.size(), 2u);
    overlay_loader_set_load_freeze(0);
    // A region tried before the rescan is forgotten by it, as the rescan's new modules may serve it.
    EXPECT_EQ(try_load_region_impl(0x80000000u, 0x40000u), 0);
    u32 tried[4];
    ASSERT_EQ(overlay_loader_lazy_tried(tried, 4), 1u);
    const u32 gen = g_overlay_loader.loader_gen;
    overlay_loader_rescan();
    EXPECT_EQ(g_overlay_loader.cache.size(), 3u);
    EXPECT_NE(g_overlay_loader.loader_gen, gen);
    EXPECT_EQ(overlay_loader_lazy_tried(tried, 4), 0u);
}

TEST_F(ShardCache, InventoryListsTheIndexWhenAsked) {
    const std::string gcc = tag("gcc");
    install("good", gcc, k_mod1, manifest(fns(0x80010000u, 2)));
    write_text(fs::path(gcc) / "00010000_00000001.resident", "halcyne bios resident shard v1");
    install("good", gcc + "/seg-kseg1", "00020000_00000001.so", "S A0000000\nF A0010000 0\nR 80010000 10\n");
    ::setenv("PSX_OVERLAY_CACHE_INVENTORY", "1", 1);
    psx_env_reset_for_tests();
    testing::internal::CaptureStderr();
    scan_cache_dir();
    const std::string log = testing::internal::GetCapturedStderr();
    ::unsetenv("PSX_OVERLAY_CACHE_INVENTORY");
    psx_env_reset_for_tests();
    EXPECT_NE(log.find("overlay cache scan: 2 shared library file(s) indexed [arch=linux-x64]\n"
                       "  [0] 00010000_00000001.so (region=0x00010000, functions=2, BIOS-resident)\n"
                       "  [1] 00020000_00000001.so (region=0x00020000, functions=1)\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(g_overlay_loader.cache[1].segment, 0xA0000000u);
    EXPECT_TRUE(overlay_entry_bitmap_test(0x00010000u));
    testing::internal::CaptureStderr();
    scan_cache_dir();
    EXPECT_EQ(testing::internal::GetCapturedStderr().find("overlay cache scan"), std::string::npos);
}

TEST_F(ShardCache, ImageWarmLoadsBootTextModulesOffTheEmulationThread) {
    const std::string gcc = tag("gcc");
    install("good", gcc, k_mod1, manifest(fns(0x80010000u, 2)));
    install("good", gcc, "00010000_00000009.so", manifest(fns(0x80010000u, 9)));  // too many records
    install("good", gcc, "00020000_00000001.so", manifest(fns(0x80010000u, 1)));  // not boot text
    scan_cache_dir();
    ASSERT_EQ(g_overlay_loader.cache.size(), 3u);
    overlay_image_warm_start(psx_host_mono_ms());
    for (int i = 0; i < 500 && overlay_image_warm_running(); ++i) ::usleep(10000);
    ASSERT_FALSE(overlay_image_warm_running());
    EXPECT_EQ(g_overlay_image_warm_pending.load(), 0);
    const int warm = cache_index_find(gcc + "/" + k_mod1);
    EXPECT_EQ(g_overlay_image_warm[warm].state.load(), OVERLAY_WARM_LOADED);
    EXPECT_NE(g_overlay_image_warm[warm].module.load(), nullptr);
    for (int i = 0; i < 3; ++i) {
        if (i == warm) continue;
        EXPECT_EQ(g_overlay_image_warm[i].state.load(), OVERLAY_WARM_IDLE);
    }
    overlay_image_warm_release(warm);
    EXPECT_EQ(g_overlay_image_warm[warm].state.load(), OVERLAY_WARM_IDLE);
    EXPECT_EQ(g_overlay_image_warm[warm].module.load(), nullptr);
}

// ---- Modules refused before they are opened ----

class HostileShard : public ShardTest {
protected:
    void SetUp() override {
        ShardTest::SetUp();
        ran_ = root_ / "ran.txt";
        ::setenv("HALCYNE_FIXTURE_RAN_FILE", ran_.c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv("HALCYNE_FIXTURE_RAN_FILE");
        ShardTest::TearDown();
    }
    // A module of the variant, spoilt as the case says, in a folder the sweep has already passed
    // (so that the index holds it), marked BIOS-resident so the rescan preloads it.
    std::string place(const char* variant, void (*spoil)(const std::string&)) {
        const std::string gcc = tag("gcc");
        const std::string so = install(variant, gcc, k_mod1, manifest(fns(0x80010000u, 1)));
        if (spoil) spoil(so);
        char marker[32];
        std::snprintf(marker, sizeof marker, ".abi_%08x.ok", PSX_OVERLAY_ABI);
        write_text(fs::path(gcc) / marker, "");
        write_text(fs::path(gcc) / "00010000_00000001.resident", "halcyne bios resident shard v1\n");
        return so;
    }
    fs::path ran_;
};

namespace {

// The module's constructor list hidden from a reader unlike the loader's, its digest recorded anew
// (as a compile that wrote those bytes would).
template <elf_craft::Hide H>
void hide_list(const std::string& so) {
    const std::vector<u8> bytes = elf_craft::hide_constructor(elf_craft::read_file(so), H);
    ASSERT_FALSE(bytes.empty());
    elf_craft::write_file(so, bytes);
    overlay_module_record_digest(so, so);
}

struct HostileCase {
    const char* what;
    const char* variant;
    void (*spoil)(const std::string& so);
    const char* says;
};
const HostileCase k_hostile[] = {
    {"a constructor", "ctor", nullptr, "it has a constructor"},
    {"an indirect function", "ifunc", nullptr, "it has an indirect function"},
    {"a destructor", "dtor", nullptr, "it has a destructor"},
    {"a constructor list", "initarray", nullptr, "it has a constructor (.init_array)"},
    {"a list behind a zero size", "initarray", hide_list<elf_craft::Hide::zero_size_first>,
     "it has a constructor (.init_array)"},
    {"a list past the file size", "initarray", hide_list<elf_craft::Hide::size_cut_short>,
     "its dynamic section's size ends before its terminating entry"},
    {"a list the file offset skips", "initarray", hide_list<elf_craft::Hide::clean_copy_appended>,
     "its dynamic section's file offset is not where its address loads"},
    {"a list a segment of no memory maps over the table", "initarray",
     hide_list<elf_craft::Hide::empty_segment_over_table>, "a load segment maps more of its file than its memory size"},
    {"no recorded digest", "ctor", [](const std::string& so) { fs::remove(so.substr(0, so.size() - 3) + ".digest"); },
     "no digest was recorded"},
    {"bytes other than the recorded ones", "good",
     [](const std::string& so) {
         fs::copy_file(fixture_module("ctor"), so, fs::copy_options::overwrite_existing);
     },
     "its bytes are not the ones its recorded digest names"},
};

}  // namespace

TEST_F(HostileShard, RefusedUnopenedWhenLoadedAtStartUpOrPublished) {
    for (const HostileCase& c : k_hostile) {
        overlay_loader_reset_tables();
        const std::string so = place(c.variant, c.spoil);
        loader_log_start();
        EXPECT_EQ(load_one_dll_impl(so.c_str(), nullptr), 0) << c.what;
        overlay_loader_rescan();  // indexes it and preloads the resident modules
        EXPECT_EQ(overlay_loader_prepare_published(so.c_str()), nullptr) << c.what;
        const std::string log = loader_log_take();
        EXPECT_NE(log.find("shard " + so + " is not opened: " + c.says), std::string::npos) << c.what << ": " << log;
        EXPECT_EQ(log.find("preloaded"), std::string::npos) << c.what << ": " << log;
        EXPECT_FALSE(fs::exists(ran_)) << c.what;
        EXPECT_TRUE(g_overlay_loader.cands.empty()) << c.what;
        EXPECT_TRUE(g_overlay_loader.loaded_paths.empty()) << c.what;
    }
}

TEST_F(HostileShard, RefusedUnopenedByTheSweepAndTheWarmThread) {
    for (const HostileCase& c : k_hostile) {
        overlay_loader_reset_tables();
        const std::string so = place(c.variant, c.spoil);
        // The warm thread: the index holds the module (the folder's sweep is marked done).
        scan_cache_dir();
        const int entry = cache_index_find(so);
        ASSERT_GE(entry, 0) << c.what;
        overlay_image_warm_start(psx_host_mono_ms());
        for (int i = 0; i < 500 && overlay_image_warm_running(); ++i) ::usleep(10000);
        ASSERT_FALSE(overlay_image_warm_running());
        EXPECT_EQ(g_overlay_image_warm[entry].state.load(), OVERLAY_WARM_FAILED) << c.what;
        EXPECT_EQ(g_overlay_image_warm[entry].module.load(), nullptr) << c.what;
        g_overlay_image_warm[entry].state.store(OVERLAY_WARM_IDLE);
        // The sweep of an unmarked folder reads the file and drops the module from the index.
        char marker[32];
        std::snprintf(marker, sizeof marker, ".abi_%08x.ok", PSX_OVERLAY_ABI);
        fs::remove(fs::path(tag("gcc")) / marker);
        overlay_loader_reset_tables();
        loader_log_start();
        scan_cache_dir();
        const std::string log = loader_log_take();
        EXPECT_NE(log.find("abi preflight: rejected 1 stale DLL(s), kept 0"), std::string::npos) << c.what << ": " << log;
        EXPECT_NE(log.find(c.says), std::string::npos) << c.what << ": " << log;
        EXPECT_TRUE(g_overlay_loader.cache.empty()) << c.what;
        EXPECT_FALSE(fs::exists(ran_)) << c.what;
    }
    // The same module opened the ordinary way does run its code: the fixture is what it claims.
    PsxModule* m = psx_module_open(fixture_module("ctor").c_str(), nullptr);
    ASSERT_NE(m, nullptr);
    psx_module_close(m);
    EXPECT_TRUE(fs::exists(ran_));
}

TEST_F(HostileShard, EachHiddenConstructorListRunsWhenOpenedPlainly) {
    // What the checks refused above is real: the loader finds each hidden list and runs it.
    for (const HostileCase& c : k_hostile) {
        if (std::string(c.variant) != "initarray") continue;
        overlay_loader_reset_tables();
        const std::string so = place(c.variant, c.spoil);
        fs::remove(ran_);
        PsxModule* m = psx_module_open(so.c_str(), nullptr);
        ASSERT_NE(m, nullptr) << c.what;
        psx_module_close(m);
        EXPECT_TRUE(fs::exists(ran_)) << c.what;
    }
}

namespace {

// The constructor list's module with its list emptied (so that the check lets it through), then
// changed in one place the way a hostile file would be.
struct ElfEdit {
    std::vector<u8> bytes;
    PsxElfImage im;
    explicit ElfEdit(std::vector<u8> b) : bytes(std::move(b)) { reparse(); }
    void reparse() { EXPECT_EQ(psx_elf_image_parse(bytes.data(), bytes.size(), &im), nullptr); }
    u64 file_at(u64 vaddr, u64 length) const {
        u64 off = 0;
        EXPECT_TRUE(psx_elf_image_offset(im, vaddr, length, &off));
        return off;
    }
    // The table's last entry of the tag, as the loader takes it.
    void set_entry(i64 tag, i64 new_tag, u64 value) {
        size_t last = im.dynamic.size();
        for (size_t i = 0; i < im.dynamic.size(); ++i)
            if (im.dynamic[i].tag == tag) last = i;
        ASSERT_LT(last, im.dynamic.size());
        const Elf64_Dyn d{new_tag, {value}};
        std::memcpy(bytes.data() + file_at(im.dynamic_vaddr + last * sizeof d, sizeof d), &d, sizeof d);
        reparse();
    }
    u64 entry(i64 tag) const {
        u64 v = 0;
        for (const PsxElfDynamic& d : im.dynamic)
            if (d.tag == tag) v = d.value;
        return v;
    }
    void set_first_relocation_target(u64 vaddr) {
        const u64 off = file_at(entry(DT_RELA), sizeof(Elf64_Rela));
        std::memcpy(bytes.data() + off, &vaddr, sizeof vaddr);  // r_offset comes first
    }
    Elf64_Phdr* load(int n) {
        Elf64_Ehdr eh;
        std::memcpy(&eh, bytes.data(), sizeof eh);
        for (u32 i = 0; i < eh.e_phnum; ++i) {
            auto* p = reinterpret_cast<Elf64_Phdr*>(bytes.data() + eh.e_phoff + u64{i} * sizeof(Elf64_Phdr));
            if (p->p_type == PT_LOAD && n-- == 0) return p;
        }
        return nullptr;
    }
    const char* refusal() {
        PsxElfImage again;
        const char* why = psx_elf_image_parse(bytes.data(), bytes.size(), &again);
        return why ? why : psx_elf_image_runs_code(again);
    }
};

}  // namespace

TEST(ModuleCheck, RefusesWhatTheLoaderWouldReadOtherwise) {
    ElfEdit base(elf_craft::read_file(fixture_module("initarray")));
    base.set_entry(DT_INIT_ARRAYSZ, DT_INIT_ARRAYSZ, 0);
    ASSERT_EQ(base.refusal(), nullptr);
    ASSERT_NE(base.entry(DT_RELA), 0u);
    struct Case {
        const char* what;
        void (*edit)(ElfEdit& e);
        const char* says;
    } cases[] = {
        {"a list without its size", [](ElfEdit& e) { e.set_entry(DT_INIT_ARRAYSZ, DT_DEBUG, 0); },
         "it has a constructor (.init_array)"},
        {"a relocation into the dynamic table",
         [](ElfEdit& e) { e.set_first_relocation_target(e.im.dynamic_vaddr + 8); },
         "its relocations rewrite its dynamic section"},
        {"a relocation into read-only memory", [](ElfEdit& e) { e.set_first_relocation_target(0); },
         "its relocations write outside its data"},
        {"a relocation far outside the image", [](ElfEdit& e) { e.set_first_relocation_target(u64{1} << 40); },
         "its relocations write outside its data"},
        {"relocations read from writable memory",
         [](ElfEdit& e) { e.set_entry(DT_RELA, DT_RELA, e.im.dynamic_vaddr); },
         "its relocations could be rewritten while it is relocated"},
        {"segments sharing a page",
         [](ElfEdit& e) {
             // Onto the first segment's last page, still at its file offset within a page: the
             // linkers place the second segment on a page of its own, at or past that one.
             const Elf64_Phdr* first = e.load(0);
             Elf64_Phdr* second = e.load(1);
             const u64 last_page = (first->p_vaddr + first->p_memsz - 1) & ~u64{0xFFF};
             second->p_vaddr = last_page + (second->p_offset & 0xFFF);
         },
         "its load segments overlap or are out of order"},
        {"a filter library the process has not loaded",
         [](ElfEdit& e) {
             const u64 name = e.entry(DT_NEEDED);
             e.bytes[e.file_at(e.entry(DT_STRTAB) + name + 3, 1)] = 'q';  // libc.so.6 -> libq.so.6
             e.set_entry(DT_NEEDED, DT_AUXILIARY, name);
         },
         "it needs a library this process has not loaded"},
        {"a library named by a loader token",
         [](ElfEdit& e) { e.bytes[e.file_at(e.entry(DT_STRTAB) + e.entry(DT_NEEDED), 1)] = '$'; },
         "it names a library by path"},
    };
    for (const Case& c : cases) {
        ElfEdit e = base;
        e.reparse();  // over its own bytes
        c.edit(e);
        ASSERT_NE(e.bytes, base.bytes) << c.what << ": the edit changed nothing";
        const char* why = e.refusal();
        EXPECT_STREQ(why ? why : "(accepted)", c.says) << c.what;
    }
}
