#include "runtime/config/bios_config.h"

#include <gtest/gtest.h>

#include <string>

#include "runtime/config/test/config_test_util.h"

using namespace HalcyneV4;
namespace fs = std::filesystem;

namespace {

const std::string k_program = "[program]\nname = \"Console BIOS\"\nrom = \"images/dazedude.bin\"\n"
                              "load_address = \"BFC00000\"\ntext_size = \"80000\"\n";
const std::string k_recompiler = "[recompiler]\nseeds = \"seeds/bios.txt\"\n";

class BiosConfigTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = config_test::fresh_dir();
        config_test::write_file(dir_ / ".gitignore", "");  // the folder is the project root
    }
    fs::path write(const std::string& text) {
        config_test::write_file(dir_ / "profiles" / "bios.toml", text);
        return dir_ / "profiles" / "bios.toml";
    }
    std::string error_of(const std::string& text) {
        try {
            load_bios_config(write(text));
        } catch (const std::exception& e) {
            return e.what();
        }
        return "(loaded)";
    }
    std::string file() const { return (dir_ / "profiles" / "bios.toml").string(); }
    fs::path dir_;
};

TEST_F(BiosConfigTest, FullProfile) {
    config_test::write_file(dir_ / "images" / "dazedude.bin", "rom");
    const BiosProfile b = load_bios_config(write(
        "[program]\nname = \"Console BIOS\"\nid = \"dd\"\nrom = \"images/dazedude.bin\"\nload_address = \"BFC00000\"\n"
        "entry_pc = \"BFC00100\"\ntext_size = \"80000\"\nimage = {sha256 = \"abc\", redistributable = true}\n"
        "[recompiler]\nseeds = \"seeds/bios.txt\"\nout_dir = \"/tmp/out\"\nstrict = false\nout_stem = \"stem\"\n"
        "bios_vectors = [{ram_addr = \"A0\", index_reg = 9, table_rom_addr = \"BFC10000\", table_count = 192}]\n"
        "bios_aliases = [{ram_addr = \"B0\", target_key = \"1FC00200\"}, {ram_addr = \"C0\", target_key = \"5C0\"}]\n"
        "install_slots = [{ram_addr = \"80001000\", len = \"20\", resume = \"none\"}, {ram_addr = \"80002000\"}]\n"
        "[recompiler.address_model]\nnormalize_mask = \"1FFFFFFF\"\n"
        "copy = [{name = \"kernel\", rom_lo = \"1FC10000\", rom_hi = \"1FC14000\", ram_lo = \"500\","
        " runtime_base = \"500\", dispatch_key = \"ram\", kernel_bless = true}]\n"
        "[recompiler.runtime_exports]\nshell_entry_phys = \"30000\"\n"));
    EXPECT_EQ(b.config_path, dir_ / "profiles" / "bios.toml");
    EXPECT_EQ(b.project_root, dir_);
    EXPECT_EQ(b.name, "Console BIOS");
    EXPECT_EQ(b.id, "dd");
    EXPECT_EQ(b.rom_path, dir_ / "images" / "dazedude.bin");
    EXPECT_EQ(b.load_address, 0xBFC00000u);
    EXPECT_EQ(b.entry_pc, 0xBFC00100u);
    EXPECT_EQ(b.text_size, 0x80000u);
    EXPECT_EQ(b.sha256, "abc");
    EXPECT_TRUE(b.redistributable);
    EXPECT_EQ(b.seeds_path, dir_ / "seeds" / "bios.txt");
    EXPECT_EQ(b.out_dir, fs::path("/tmp/out"));
    EXPECT_FALSE(b.strict);
    EXPECT_EQ(b.out_stem, "stem");
    ASSERT_EQ(b.bios_vectors.size(), 1u);
    EXPECT_EQ(b.bios_vectors[0].index_reg, 9);
    EXPECT_EQ(b.bios_vectors[0].table_count, 192);
    EXPECT_EQ(b.bios_vectors[0].table_ram_addr, 0u);
    ASSERT_EQ(b.bios_aliases.size(), 2u);
    EXPECT_EQ(b.bios_aliases[1].target_key, 0x5C0u);
    ASSERT_EQ(b.copy_regions.size(), 1u);
    EXPECT_EQ(b.copy_regions[0].name, "kernel");
    EXPECT_EQ(b.copy_regions[0].rom_hi, 0x1FC14000u);
    EXPECT_TRUE(b.copy_regions[0].dispatch_ram);
    EXPECT_TRUE(b.copy_regions[0].kernel_bless);
    ASSERT_EQ(b.install_slots.size(), 2u);
    EXPECT_EQ(b.install_slots[0].len, 0x20u);
    EXPECT_EQ(b.install_slots[0].resume, 2u);
    EXPECT_EQ(b.install_slots[1].ram_addr, 0x80002000u);  // without len and resume: 16, jalr
    EXPECT_EQ(b.install_slots[1].len, 16u);
    EXPECT_EQ(b.install_slots[1].resume, 0u);
    EXPECT_EQ(b.shell_entry_phys, 0x30000u);
    EXPECT_EQ(b.deliver_event_ret, 0u);
}

TEST_F(BiosConfigTest, Defaults) {
    const BiosProfile b = load_bios_config(write(
        "[game]\nname = \"G\"\nexe = \"images/other.bin\"\nload_address = \"1000\"\ntext_size = \"10\"\n"
        "[program]\nname = \"P\"\nrom = \"images/dazedude.bin\"\nexe = \"images/other.bin\"\n"
        "load_address = \"BFC00000\"\ntext_size = \"80000\"\n" + k_recompiler));
    EXPECT_EQ(b.name, "P");  // [program] wins over [game]
    EXPECT_EQ(b.rom_path, dir_ / "images" / "dazedude.bin");  // rom wins over exe; missing stays
    EXPECT_EQ(b.entry_pc, 0xBFC00000u);
    EXPECT_EQ(b.out_stem, "dazedude");
    EXPECT_TRUE(b.strict);
    EXPECT_EQ(b.out_dir, dir_ / "generated");
    EXPECT_TRUE(b.id.empty());
    EXPECT_TRUE(b.sha256.empty());
    EXPECT_FALSE(b.redistributable);

    // A profile written with backslashes names the same file, so the same stem.
    EXPECT_EQ(load_bios_config(write("[program]\nname = \"P\"\nrom = 'images\\dazedude.bin'\n"
                                     "load_address = \"BFC00000\"\ntext_size = \"80000\"\n" + k_recompiler))
                  .out_stem,
              "dazedude");
}

TEST_F(BiosConfigTest, MissingRomIsFoundByItsModelToken) {
    const std::string profile = "[program]\nname = \"B\"\nrom = \"images/jp-scph1001.bin\"\n"
                                "load_address = \"BFC00000\"\ntext_size = \"80000\"\n" + k_recompiler;
    config_test::write_file(dir_ / "images" / "bios" / "SCPH1001.ROM", "rom");
    config_test::write_file(dir_ / "images" / "bios" / "scph1001.txt", "not a ROM");
    EXPECT_EQ(load_bios_config(write(profile)).rom_path, dir_ / "images" / "bios" / "SCPH1001.ROM");
    config_test::write_file(dir_ / "images" / "us-scph1001.bin", "rom");  // the parent folder comes first
    EXPECT_EQ(load_bios_config(write(profile)).rom_path, dir_ / "images" / "us-scph1001.bin");
    fs::create_directories(dir_ / "images" / "jp-scph1001.bin");  // a folder is not the ROM either
    EXPECT_EQ(load_bios_config(write(profile)).rom_path, dir_ / "images" / "us-scph1001.bin");

    EXPECT_EQ(bios_model_token("a/b/eu-x-scph5502.bin"), "SCPH5502");
    EXPECT_EQ(bios_model_token("scph1001"), "SCPH1001");
    EXPECT_TRUE(resolve_bios_rom("", dir_ / "images").empty());
    EXPECT_TRUE(resolve_bios_rom("SCPH1001", dir_ / "nowhere").empty());
}

TEST_F(BiosConfigTest, Messages) {
    const struct {
        std::string text;
        std::string message;
    } cases[] = {
        {"[runtime]\nx = 1\n",
         file() + ": a BIOS profile has no [runtime] block \u2014 it describes an image, not a preference. Runtime "
                  "options belong in game.toml / settings.toml. (The BIOS-dependent HLE gating is expressed by "
                  "[recompiler.runtime_exports]: shell_entry_phys enables the boot-skip, deliver_event_ret enables "
                  "the kernel-call HLE tier.)"},
        {k_recompiler, file() + ": missing [program] (or [game]) block"},
        {"[program]\nname = \"B\"\nload_address = \"0\"\ntext_size = \"0\"\n" + k_recompiler,
         file() + ": [program] missing 'rom' or 'exe' field"},
        {k_program, file() + ": missing [recompiler] block"},
        {k_program + "[recompiler]\nout_dir = \"x\"\n", file() + ": [recompiler] missing 'seeds' field"},
        {k_program + k_recompiler + "[recompiler.address_model]\nnormalize_mask = \"FFFFFFFF\"\n",
         file() + ": address_model.normalize_mask must be 0x1FFFFFFF"},
        {k_program + k_recompiler +
             "[[recompiler.address_model.copy]]\nname = \"k\"\nrom_lo = \"0\"\nrom_hi = \"0\"\nram_lo = \"0\"\n"
             "runtime_base = \"0\"\ndispatch_key = \"both\"\n",
         file() + ": address_model.copy 'k': dispatch_key must be \"ram\" or \"rom\", got 'both'"},
        {k_program + k_recompiler + "[[recompiler.install_slots]]\nram_addr = \"80001000\"\nresume = \"jr\"\n",
         file() + ": install_slots 0x80001000: resume must be \"jalr\", \"fallthrough\" or \"none\", got 'jr'"},
        {k_program + k_recompiler + "[[recompiler.bios_vectors]]\nram_addr = \"q\"\nindex_reg = 1\n"
                                    "table_rom_addr = \"0\"\ntable_count = 1\n",
         "config field 'bios_vectors.ram_addr': expected hex string, got 'q' (stoul)"},
        {"[program\n", "TOML syntax error in " + file() + ": "},
    };
    for (const auto& c : cases) {
        const std::string got = error_of(c.text);
        EXPECT_EQ(got.substr(0, c.message.size()), c.message) << c.text;
    }
    EXPECT_EQ(error_of(k_program + k_recompiler + "[recompiler.address_model]\nnormalize_mask = \"1FFFFFFF\"\n"),
              "(loaded)");
    // A missing key is the TOML library's own error.
    EXPECT_NE(error_of("[program]\nrom = \"r.bin\"\nload_address = \"0\"\ntext_size = \"0\"\n" + k_recompiler),
              "(loaded)");
    try {
        load_bios_config(dir_ / "none.toml");
        ADD_FAILURE();
    } catch (const std::exception& e) {
        EXPECT_EQ(std::string(e.what()), "config file not found: " + (dir_ / "none.toml").string());
    }
}

}  // namespace
