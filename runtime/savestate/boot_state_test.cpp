// Saving and restoring the whole machine: a guest program saved, run on and loaded continues
// identically; damaged containers are refused with the machine unchanged; the VRAM mirror; the
// load contract; failed saves.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <signal.h>
#include <sys/resource.h>
#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "runtime/hle/scheduler.h"
#include "runtime/gpu/gpu.h"
#include "runtime/savestate/boot_state_internal.h"
#include "runtime/savestate/test/plugin_snapshot.h"
#include "runtime/savestate/test/state_machine.h"

using namespace state_test;
namespace fs = std::filesystem;

namespace {

enum class Mode { file, buffer, raw };

// Gives each test the container as plain bytes whichever writer made it, so one body can check the
// file, compressed and raw forms alike.
class SaveLoad : public StateMachine {
protected:
    // The refusal hook is a global and outlives the test that set it. Clearing it here also covers
    // a test that stopped early at a failed ASSERT; otherwise the next test's loads would still be
    // refused.
    void TearDown() override {
        g_boot_state_apply_refuse = nullptr;
        StateMachine::TearDown();
    }
    // The file form is written and read back from disk, while the two buffer forms are copied out
    // of the writer's heap block, which is then freed. Failures are reported with EXPECT because
    // an ASSERT cannot be used in a function that returns a value.
    std::vector<u8> save(Mode m) {
        std::vector<u8> out;
        if (m == Mode::file) {
            const fs::path p = halcyne_test::fresh_dir("savestate_file") / "state.pst";
            EXPECT_EQ(boot_state_save(&cpu, k_bios, k_entry, p.c_str()), 1u);
            std::ifstream f(p, std::ios::binary);
            out.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
            return out;
        }
        u8* data = nullptr;
        size_t n = 0;
        const u32 ok = m == Mode::raw ? boot_state_save_buffer_raw(&cpu, k_bios, k_entry, &data, &n)
                                      : boot_state_save_buffer(&cpu, k_bios, k_entry, &data, &n);
        EXPECT_EQ(ok, 1u);
        out.assign(data, data + n);
        std::free(data);
        return out;
    }
    static constexpr u32 k_save_point = 20;  // rounds of the walk before the save
};

// Each row runs the walk to the save point, saves, and finishes it once for reference. It then
// loads the state and finishes the walk again: both the results and the whole machine must match
// the first run.
TEST_F(SaveLoad, AWalkSavedRunOnAndLoadedContinuesIdentically) {
    struct Row {
        const char* what;
        Mode mode;
        bool ram8, mod_memory;
        u32 scale;
        bool plugin;
    } const rows[] = {
        {"raw", Mode::raw, false, false, 1, false},
        {"buffer", Mode::buffer, false, false, 1, false},
        {"file", Mode::file, false, false, 1, false},
        {"raw, 8 MiB", Mode::raw, true, false, 1, false},
        {"buffer, 8 MiB, mod memory", Mode::buffer, true, true, 1, false},
        {"raw, mod memory, cycle scale 2", Mode::raw, false, true, 2, false},
        {"file, plugin blob", Mode::file, false, false, 1, true},
        {"raw, 8 MiB, cycle scale 3, plugin blob", Mode::raw, true, false, 3, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // The RAM size is chosen before the power-on, and the assertion after it proves that the
        // machine came up with that size: 8388608 bytes for the 8 MiB rows, 2097152 for the
        // others.
        psx_mod_set_main_ram_8mb(r.ram8 ? 1 : 0);
        power_on_again();
        ASSERT_EQ(memory_get_ram_bytes(), r.ram8 ? 8u << 20 : 2u << 20);
        // A session is begun in every row, but only an allocation puts mod memory in use: the rows
        // without one expect no mod memory section.
        psx_mod_memory_begin_session(1);
        if (r.mod_memory) {
            ASSERT_NE(psx_mod_memory_alloc(64, 4), 0u);
        }
        psx_guest_cycle_scale_set(r.scale);
        // The optional limits the plugin to its own row: it is destroyed at the end of the
        // iteration, so the next row starts without a blob.
        std::optional<PluginSnapshotScope> plugin;
        if (r.plugin) plugin.emplace();

        start_walk(k_save_point);
        const std::vector<u8> state = save(r.mode);
        // No guest code runs between the save and this capture, so both describe the same moment.
        // The capture is raw, which makes it the source of the uncompressed section sizes as well
        // as the machine to compare with after the load.
        const std::vector<u8> at_save = capture();

        // The container as written: header, section order, the compression rule.
        const BootStateHeader h = header_of(state);
        // The version depends on the content: a plugin blob raises it to 12, and a state without
        // one stays at 11.
        EXPECT_EQ(h.version, r.plugin ? 12u : 11u);
        // The order is part of the contract, since the reader applies sections as they come in the
        // file. Mod memory sits between the scratchpad and the interrupts, while the cycle scale
        // and the plugin blob come last; a scale of 1 writes no section.
        std::vector<u32> order{BS_CPU, BS_RAM, BS_SCRATCHPAD};
        if (r.mod_memory) order.push_back(BS_MOD_MEMORY);
        for (u32 id : {BS_INTERRUPTS, BS_TIMERS, BS_CYCLES, BS_GPU, BS_VRAM, BS_SPU, BS_SPU_RAM, BS_CDROM, BS_DMA,
                       BS_SIO, BS_MDEC, BS_ICACHE, BS_DIRTY_RAM, BS_GAME_STARTED, BS_CD_AUDIO, BS_CPU_TIMING})
            order.push_back(id);
        if (r.scale != 1) order.push_back(BS_CYCLE_SCALE);
        if (r.plugin) order.push_back(BS_PLUGINS);
        EXPECT_EQ(h.section_count, order.size());
        const auto sections = split(state);
        const auto raw_sections = split(at_save);
        std::vector<u32> ids;
        // Index i means the same section in both containers, because both were made from the same
        // machine state.
        for (size_t i = 0; i < sections.size(); ++i) {
            ids.push_back(sections[i].id);
            const u64 plain = raw_sections[i].payload.size();
            EXPECT_EQ(raw_sections[i].flag, 0u);
            // Outside raw mode even a payload of a few bytes is compressed, and only an empty one
            // stays stored. A section of 8 bytes has flag 1 in a buffer save and 0 in a raw one;
            // an empty section has 0 in both.
            EXPECT_EQ(sections[i].flag, r.mode != Mode::raw && plain > 0 ? 1u : 0u)
                << "section " << sections[i].id << " of " << plain << " bytes";
        }
        EXPECT_EQ(ids, order);

        finish_walk();
        const std::vector<u32> first_results = walk_results();
        const std::vector<u8> first_end = capture();

        ASSERT_EQ(boot_state_load_buffer(state.data(), state.size(), k_bios, k_entry, &cpu), 1u);
        // The load restores the sections only. The resynchronisation that follows a load must run
        // before the machine is compared or the walk continues.
        resync();
        EXPECT_TRUE(same_machine(capture(), at_save)) << "the machine as it was at the save";
        if (r.plugin) {
            EXPECT_EQ(PluginSnapshotScope::read_back(), PluginSnapshotScope::data());
            // Captures were taken before and after the load, so a count of 1 also shows that
            // capturing does not notify the plugin.
            EXPECT_EQ(PluginSnapshotScope::notified(), 1);
        }
        finish_walk();
        EXPECT_EQ(walk_results(), first_results);
        EXPECT_TRUE(same_machine(capture(), first_end)) << "the machine at the end of the walk";
    }
}

// ---- Damaged containers: refused before anything changes ----

TEST_F(SaveLoad, DamagedContainersAreRefusedAndTheMachineIsUnchanged) {
    // Mod memory, a cycle scale of 2 and a plugin blob are all switched on so that the optional
    // sections are present and get damaged like the rest.
    psx_mod_memory_begin_session(1);
    ASSERT_NE(psx_mod_memory_alloc(64, 4), 0u);
    psx_guest_cycle_scale_set(2);
    const PluginSnapshotScope plugin;
    start_walk(k_save_point);
    // The raw form lets the cases below edit fields at their real offsets; the compressed form is
    // needed for damage to the zlib streams.
    const std::vector<u8> raw = save(Mode::raw);
    const std::vector<u8> packed = save(Mode::buffer);
    finish_walk();  // the machine moves on from the saved state
    // Taken after the machine has left the saved state: at the save point, a container that was
    // wrongly applied would look the same as one that was refused.
    const std::vector<u8> before = capture();
    const BootStateHeader h = header_of(raw);
    const auto sections = split(raw);

    struct Case {
        std::string what;
        std::vector<u8> container;
    };
    std::vector<Case> cases;
    for (size_t i = 0; i < sections.size(); ++i) {
        const u32 id = sections[i].id;
        auto v = sections;
        v[i].flag = 2;
        cases.push_back({"section " + std::to_string(id) + " flag 2", join(h, v)});
        v = sections;
        // With this setup no section is empty, so there is a byte to remove.
        v[i].payload.pop_back();
        cases.push_back({"section " + std::to_string(id) + " one byte short", join(h, v)});
        // Every section is needed here but the CPU timing, the CD audio ring, the cycle scale and,
        // while mod memory is in use, the instruction-cache tags.
        v = sections;
        v.erase(v.begin() + static_cast<long>(i));
        if (id != BS_CPU_TIMING && id != BS_ICACHE && id != BS_CD_AUDIO && id != BS_CYCLE_SCALE)
            cases.push_back({"section " + std::to_string(id) + " missing", join(h, v)});
        // The stated length runs past the end of the container.
        std::vector<u8> c = join(h, sections);
        // Finds the header of section i: the file header, then 16 bytes of section header plus the
        // payload for each section before it. The length is the 8-byte field at offset 8 of that
        // section header.
        size_t at = sizeof h;
        for (size_t k = 0; k < i; ++k) at += 16 + sections[k].payload.size();
        // The container's own size is large enough as a false length: the headers in front of the
        // payload already take some of those bytes, so fewer remain for any section.
        const u64 huge = c.size();
        std::memcpy(c.data() + at + 8, &huge, 8);
        cases.push_back({"section " + std::to_string(id) + " length past the end", c});
    }
    {
        auto v = split(packed);
        // A compressed payload starts with its 4-byte inflated length, so its midpoint lies inside
        // the zlib stream. XOR with 0xFF is certain to change the byte.
        for (Section& s : v)
            if (s.id == BS_RAM) s.payload[s.payload.size() / 2] ^= 0xFF;
        cases.push_back({"bad zlib stream in RAM", join(header_of(packed), v)});
        v = split(packed);
        // A zlib stream ends in a 4-byte Adler-32 check. Cutting exactly those bytes leaves the
        // compressed data whole, so the reader has to insist on the stream's proper end.
        for (Section& s : v)
            if (s.id == BS_SPU_RAM) s.payload.resize(s.payload.size() - 4);  // stream cut short
        cases.push_back({"cut zlib stream in SPU RAM", join(header_of(packed), v)});
    }
    {
        auto v = sections;
        // The second copy is identical to the first, so the refusal can only come from the
        // repetition and not from the contents.
        v.push_back(*find(sections, BS_GAME_STARTED));
        cases.push_back({"duplicate section 18", join(h, v)});
        BootStateHeader h11 = h;
        h11.version = 11;
        cases.push_back({"version 11 with section 22", join(h11, sections)});
        v = sections;
        // The payload keeps its size here and in the register, DMA, counter and CD audio cases
        // that follow, so a length check cannot catch them: the values themselves must be checked
        // before anything is applied.
        for (Section& s : v)
            if (s.id == BS_CPU_TIMING) s.payload[43] = 33;
        cases.push_back({"pending load register 33", join(h, v)});
        v = sections;
        for (Section& s : v)
            if (s.id == BS_CPU_TIMING) s.payload[41] = 200;
        cases.push_back({"counting-down register 200", join(h, v)});
        v = sections;
        // The reader accepts two lengths for this section, the present one and an older, shorter
        // one. One byte more than the present length matches neither.
        for (Section& s : v)
            if (s.id == BS_GPU) s.payload.push_back(0);
        cases.push_back({"GPU section one byte long", join(h, v)});
        v = sections;
        for (Section& s : v)
            if (s.id == BS_DMA) std::memset(s.payload.data(), 0xFF, s.payload.size());
        cases.push_back({"impossible DMA blob", join(h, v)});
        v = sections;
        // The fraction must stay below the divisor: with a divisor of 8 the valid values are 0 to
        // 7, and 8 is the first one out of range.
        for (Section& s : v)
            if (s.id == BS_TIMERS) s.payload[36 + 8] = 8;  // counter 2's fraction of its eighth
        cases.push_back({"root counter fraction at its divisor", join(h, v)});
        v = sections;
        for (Section& s : v)
            if (s.id == BS_CD_AUDIO) s.payload[0] = 9;
        cases.push_back({"CD audio count beyond its frames", join(h, v)});
        BootStateHeader h0 = h;
        h0.section_count = 0;
        cases.push_back({"no sections", join(h0, {})});
    }
    // The cases share one machine, and `before` stays a valid reference only because each refusal
    // leaves that machine untouched. Comparing after each case names the container that broke
    // this.
    for (const Case& c : cases) {
        EXPECT_EQ(boot_state_load_buffer(c.container.data(), c.container.size(), k_bios, k_entry, &cpu), 0u)
            << c.what;
        EXPECT_TRUE(same_machine(capture(), before)) << c.what;
    }
    // The undamaged containers load.
    EXPECT_EQ(boot_state_load_buffer(raw.data(), raw.size(), k_bios, k_entry, &cpu), 1u);
    EXPECT_EQ(boot_state_load_buffer(packed.data(), packed.size(), k_bios, k_entry, &cpu), 1u);
}

// Whether the compressed payload with `bit` flipped at `pos` still inflates to the raw state's
// section `id`.
bool inflates_to(std::vector<u8> payload, size_t pos, u8 bit, u32 id, const std::vector<u8>& raw) {
    // The payload was passed by value, so the flip stays in this copy.
    payload[pos] ^= bit;
    const std::vector<Section> sections = split(raw);
    const Section* plain = find(sections, id);
    u32 n;
    std::memcpy(&n, payload.data(), 4);
    // The length is compared before the output is allocated, because a flip in the first four
    // bytes can turn it into a huge number.
    if (!plain || n != plain->payload.size()) return false;
    std::vector<u8> out(n);
    // `got` goes in as the room available and comes back as the bytes produced; a stream that
    // inflates to fewer bytes than stated is therefore caught by the test below.
    uLongf got = n;
    return uncompress(out.data(), &got, payload.data() + 4, static_cast<uLong>(payload.size() - 4)) == Z_OK &&
           got == n && out == plain->payload;
}

// One flipped bit anywhere in a section of a saved state, the short sections too, is refused with
// the machine unchanged; a state of the earlier form, whose sections under 256 bytes were
// stored, still loads.
TEST_F(SaveLoad, AFlippedBitInAnySectionOfASavedStateIsRefused) {
    // As in the damage test, the optional features are switched on, here to reach the 22 sections
    // asserted below.
    psx_mod_memory_begin_session(1);
    ASSERT_NE(psx_mod_memory_alloc(64, 4), 0u);
    psx_guest_cycle_scale_set(2);
    const PluginSnapshotScope plugin;
    start_walk(k_save_point);
    const std::vector<u8> at_save = capture();
    const std::vector<u8> raw = save(Mode::raw);
    struct Form {
        const char* what;
        std::vector<u8> state;
    } const forms[] = {{"buffer", save(Mode::buffer)}, {"file", save(Mode::file)}};
    // The earlier writer's form of the same state: only sections of 256 bytes or more compressed.
    const BootStateHeader h = header_of(raw);
    std::vector<Section> earlier = split(raw);
    for (Section& s : earlier) {
        // Short sections keep flag 0, so this container mixes stored and compressed sections as
        // the earlier writer did.
        if (s.payload.size() < 256) continue;
        // compressBound gives the worst case for the buffer, and compress2 then overwrites `bound`
        // with the size really used. The final resize depends on that second value; the extra 4
        // bytes hold the inflated length in front of the stream.
        uLongf bound = compressBound(static_cast<uLong>(s.payload.size()));
        std::vector<u8> z(4 + bound);
        ASSERT_EQ(compress2(z.data() + 4, &bound, s.payload.data(), static_cast<uLong>(s.payload.size()), 1), Z_OK);
        const u32 n = static_cast<u32>(s.payload.size());
        std::memcpy(z.data(), &n, 4);
        z.resize(4 + bound);
        s = {s.id, 1, z};
    }
    const std::vector<u8> earlier_state = join(h, earlier);
    finish_walk();  // the machine moves on from the saved state
    const std::vector<u8> before = capture();

    ASSERT_EQ(split(raw).size(), 22u) << "every kind of section is in the state";
    for (const Form& f : forms) {
        SCOPED_TRACE(f.what);
        const auto sections = split(f.state);
        ASSERT_EQ(sections.size(), 22u);
        // `at` is the offset of the current section's header within the whole container. Both ways
        // through the loop must advance it by 16 plus the payload, or later flips would land in
        // the wrong section.
        size_t at = sizeof(BootStateHeader);
        for (const Section& s : sections) {
            EXPECT_EQ(s.flag, 1u) << "section " << s.id << " is stored: nothing checks its bytes";
            if (s.flag != 1) {
                at += 16 + s.payload.size();
                continue;
            }
            // The stated length, the stream's header, a bit near its middle that changes what it
            // inflates to (some bits of a stream, such as the code lengths of unused symbols, do
            // not), and its check.
            const size_t n = s.payload.size();
            // Starts halfway through the stream, past the length prefix, and steps forward while
            // the flip is harmless. With a payload of 104 bytes it starts at 4 + 50 = 54; if the
            // section still inflates correctly with that bit flipped, it tries 55, and so on,
            // stopping at the last byte at the latest.
            size_t middle = 4 + (n - 4) / 2;
            while (middle + 1 < n && inflates_to(s.payload, middle, 0x10, s.id, raw)) ++middle;
            // Bit 0 of byte 1 shifts the stated length by 256, for example from 1024 to 1280. Byte
            // 4 opens the zlib header, whose two bytes read as a number must divide by 31;
            // flipping the top bit moves it by 32768, which is one more than a multiple of 31. The
            // last byte belongs to the Adler-32 check.
            const struct {
                size_t pos;
                u8 bit;
            } flips[] = {{1, 0x01}, {4, 0x80}, {middle, 0x10}, {n - 1, 0x01}};
            for (const auto& flip : flips) {
                std::vector<u8> c = f.state;
                c[at + 16 + flip.pos] ^= flip.bit;
                EXPECT_EQ(boot_state_load_buffer(c.data(), c.size(), k_bios, k_entry, &cpu), 0u)
                    << "section " << s.id << " byte " << flip.pos;
                EXPECT_TRUE(same_machine(capture(), before)) << "section " << s.id << " byte " << flip.pos;
            }
            at += 16 + n;
        }
    }
    // The earlier form must restore the same machine as the present ones, so the reader has to go
    // by each section's flag and not by one rule for the whole container.
    for (const std::vector<u8>* state : {&forms[0].state, &forms[1].state, &earlier_state}) {
        ASSERT_EQ(boot_state_load_buffer(state->data(), state->size(), k_bios, k_entry, &cpu), 1u);
        resync();
        EXPECT_TRUE(same_machine(capture(), at_save));
    }
}

// The added sections use ids the reader has no use for, one of them with an empty payload, and
// they must not stop the load. The interrupt section is cut to 8 bytes and must still be accepted.
TEST_F(SaveLoad, UnusedSectionIdsAreSkippedAndShortInterruptSectionsAccepted) {
    start_walk(k_save_point);
    const std::vector<u8> raw = save(Mode::raw);
    auto v = split(raw);
    v.push_back({0, 0, {1, 2, 3}});
    v.push_back({40, 0, {4}});
    v.push_back({27, 0, {}});
    for (Section& s : v)
        if (s.id == BS_INTERRUPTS) s.payload.resize(8);
    const std::vector<u8> c = join(header_of(raw), v);
    // A value other than zero is set first, so the 0 read after the load must come from the reader
    // filling in the absent field and not from what was there before.
    interrupts_set_cycles_since_vblank(1234);
    ASSERT_EQ(boot_state_load_buffer(c.data(), c.size(), k_bios, k_entry, &cpu), 1u);
    EXPECT_EQ(interrupts_get_cycles_since_vblank(), 0u);
}

TEST_F(SaveLoad, AMissingNeededSectionIsNamedAndTheTimingRingAndScaleAreNotNeeded) {
    start_walk(k_save_point);
    const std::vector<u8> at_one = save(Mode::raw);  // saved at scale 1: no section 19
    finish_walk();
    const std::vector<u8> before = capture();
    // Builds the saved state again without the listed sections, keeping the others in their order.
    const auto without = [&](std::initializer_list<u32> ids) {
        auto v = split(at_one);
        v.erase(std::remove_if(v.begin(), v.end(),
                               [&](const Section& x) { return std::find(ids.begin(), ids.end(), x.id) != ids.end(); }),
                v.end());
        return join(header_of(at_one), v);
    };
    struct Row {
        std::initializer_list<u32> gone;
        const char* missing;  // the reject line's section, or null when the state loads
    };
    // Without mod memory the instruction-cache tags are needed; the CPU timing never is (the
    // resynchronisation resets it), nor the CD audio ring (the ring stays as it is).
    const Row rows[] = {
        {{BS_GAME_STARTED}, "section 18 (game started) missing"},
        {{BS_ICACHE}, "section 16 (instruction cache) missing"},
        {{BS_CPU_TIMING}, nullptr},
        {{BS_CD_AUDIO}, nullptr},
    };
    // The rows that are refused stand before the rows that load. A successful load replaces the
    // machine, so `before` would no longer match for a refusal placed after one.
    for (const Row& row : rows) {
        const std::vector<u8> c = without(row.gone);
        // Cleared before each load, so the check for the row without CPU timing cannot be misled
        // by an earlier load that restored it.
        g_boot_state_cpu_timing_restored = 0;
        ::testing::internal::CaptureStderr();
        const u32 ok = boot_state_load_buffer(c.data(), c.size(), k_bios, k_entry, &cpu);
        const std::string err = ::testing::internal::GetCapturedStderr();
        SCOPED_TRACE(*row.gone.begin());
        if (row.missing) {
            EXPECT_EQ(ok, 0u);
            EXPECT_NE(err.find(std::string("boot_state: reject \u2014 ") + row.missing), std::string::npos) << err;
            EXPECT_TRUE(same_machine(capture(), before));
        } else {
            EXPECT_EQ(ok, 1u) << err;
            if (*row.gone.begin() == BS_CPU_TIMING)
                EXPECT_EQ(g_boot_state_cpu_timing_restored, 0u) << "nothing restored the timing";
        }
    }
    // While mod memory is in use its arenas are needed and the instruction-cache tags are not.
    psx_mod_memory_begin_session(1);
    ASSERT_NE(psx_mod_memory_alloc(64, 4), 0u);
    const std::vector<u8> with_arenas = save(Mode::raw);
    auto v = split(with_arenas);
    v.erase(std::remove_if(v.begin(), v.end(), [](const Section& x) { return x.id == BS_ICACHE; }), v.end());
    const std::vector<u8> no_tags = join(header_of(with_arenas), v);
    EXPECT_EQ(boot_state_load_buffer(no_tags.data(), no_tags.size(), k_bios, k_entry, &cpu), 1u);
    v = split(with_arenas);
    v.erase(std::remove_if(v.begin(), v.end(), [](const Section& x) { return x.id == BS_MOD_MEMORY; }), v.end());
    const std::vector<u8> no_arenas = join(header_of(with_arenas), v);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(boot_state_load_buffer(no_arenas.data(), no_arenas.size(), k_bios, k_entry, &cpu), 0u);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("section 17 (mod memory) missing"), std::string::npos);
    // Beginning a new session ends the use of the arenas allocated above. Without it the next
    // loads would be refused, since `at_one` was saved without a mod memory section.
    psx_mod_memory_begin_session(1);

    // A state saved at scale 1 has no cycle-scale section and still loads once the player has set
    // a scale of 2, which stays in force.
    psx_guest_cycle_scale_set(2);
    // The state says nothing about the scale, so the load must leave the player's 2 alone and not
    // fall back to 1.
    EXPECT_EQ(boot_state_load_buffer(at_one.data(), at_one.size(), k_bios, k_entry, &cpu), 1u);
    EXPECT_EQ(psx_guest_cycle_scale_config(), 2u);
    psx_guest_cycle_scale_set(1);
    EXPECT_EQ(boot_state_load_buffer(at_one.data(), at_one.size(), k_bios, k_entry, &cpu), 1u);
}

TEST_F(SaveLoad, AStateWithTheOlderGpuBlobLoadsWithTheRectangleFlipsClear) {
    // State files written before the GPU blob kept the rectangle flips end it at 288 bytes.
    start_walk(k_save_point);
    // Bits 12 and 13 of this draw mode command are the horizontal and vertical flips of textured
    // rectangles. They are set before the save so that the blob has something to lose when it is
    // shortened.
    gpu_write_gp0(0xE1003000u);  // both flips
    const std::vector<u8> state = save(Mode::raw);
    ASSERT_EQ(find(split(state), BS_GPU)->payload.size(), static_cast<size_t>(kGpuSnapshotBytes));
    auto v = split(state);
    for (Section& x : v)
        if (x.id == BS_GPU) x.payload.resize(kGpuSnapshotBytesNoFlip);
    const std::vector<u8> older = join(header_of(state), v);
    // The flips are still set in the running GPU at this point, so reading zeros afterwards proves
    // that the load cleared them and did not merely skip them.
    ASSERT_EQ(boot_state_load_buffer(older.data(), older.size(), k_bios, k_entry, &cpu), 1u);
    std::vector<u8> gpu(kGpuSnapshotBytes);
    gpu_snapshot_write(gpu.data());
    EXPECT_EQ(gpu[288] | gpu[289], 0);
    // Loading the full blob brings the flips back: byte 288 reads 3, which rules out a reader that
    // clears them whatever the length.
    ASSERT_EQ(boot_state_load_buffer(state.data(), state.size(), k_bios, k_entry, &cpu), 1u);
    gpu_snapshot_write(gpu.data());
    EXPECT_EQ(gpu[288], 3);
}

// The limit is on the sum: two sections of 40 MiB make 80 MiB, past the limit of 67108864 bytes
// (64 MiB), while one leaves 24 MiB for the rest of the machine.
TEST_F(SaveLoad, SectionsInflatingPastTheContainerLimitAreRefusedBeforeInflating) {
    start_walk(k_save_point);
    const std::vector<u8> raw = save(Mode::raw);
    const std::vector<u8> before = capture();
    // An unused section holding 40 MiB of zeros, twice: each alone is within the limit.
    const u32 big = 40u << 20;
    // Zeros compress to a tiny fraction of their size, so the container stays small and only the
    // stated inflated lengths are large.
    std::vector<u8> zeros(big, 0);
    uLongf bound = compressBound(big);
    std::vector<u8> packed(4 + bound);
    ASSERT_EQ(compress2(packed.data() + 4, &bound, zeros.data(), big, 1), Z_OK);
    std::memcpy(packed.data(), &big, 4);
    packed.resize(4 + bound);
    auto v = split(raw);
    // The big sections go in front of the real ones and have different ids, 30 and 31, so the
    // refusal cannot be put down to a duplicate.
    v.insert(v.begin(), {30, 1, packed});
    const std::vector<u8> once = join(header_of(raw), v);
    v.insert(v.begin(), {31, 1, packed});
    const std::vector<u8> twice = join(header_of(raw), v);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(boot_state_load_buffer(twice.data(), twice.size(), k_bios, k_entry, &cpu), 0u);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("sections inflate past 67108864 bytes"), std::string::npos);
    EXPECT_TRUE(same_machine(capture(), before));
    EXPECT_EQ(boot_state_load_buffer(once.data(), once.size(), k_bios, k_entry, &cpu), 1u);
}

TEST_F(SaveLoad, FileReadersRefuseMissingAndBadlySizedFiles) {
    const fs::path dir = halcyne_test::fresh_dir("savestate_readers");
    const fs::path small = dir / "small.pst";
    // The stream is a temporary, destroyed at the end of the statement, so the 35 bytes are
    // flushed and the file closed before the reader looks at it.
    std::ofstream(small, std::ios::binary) << std::string(35, 'x');
    // Nothing opens a pipe to read (its opening waits for a writer) or a folder.
    const fs::path pipe = dir / "pipe.pst", folder = dir / "folder.pst";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    fs::create_directories(folder);
    struct Case {
        const char* path;
        std::string line;
    } const cases[] = {
        {nullptr, "boot_state: reject \u2014 missing (null)\n"},
        {"/nonexistent/state.pst", "boot_state: reject \u2014 missing /nonexistent/state.pst\n"},
        {small.c_str(), "boot_state: reject \u2014 bad size 35 for " + small.string() + "\n"},
        {pipe.c_str(), "boot_state: reject \u2014 not a regular file " + pipe.string() + "\n"},
        {folder.c_str(), "boot_state: reject \u2014 not a regular file " + folder.string() + "\n"},
    };
    for (const Case& c : cases) {
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(boot_state_load(c.path, k_bios, k_entry, &cpu), 0u);
        // The whole of stderr is compared, so a second message beside the expected line also fails
        // the test.
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.line);
    }
    // A state under another entry PC is refused with its reason.
    start_walk(k_save_point);
    const fs::path other = dir / "other.pst";
    // The container itself is valid and differs only in the entry PC stored in it. The message
    // gives the stored value first and the wanted one second.
    ASSERT_EQ(boot_state_save(&cpu, k_bios, k_entry + 4, other.c_str()), 1u);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(boot_state_load(other.c_str(), k_bios, k_entry, &cpu), 0u);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "boot_state: reject \u2014 entry=80010004(want 80010000)\n");
}

// ---- The VRAM mirror of raw captures ----

TEST_F(SaveLoad, TheMirrorCopiesOnlyDirtyRowsAndAFullCopyAfterAnUntrackedLoad) {
    start_walk(k_save_point);
    // Tracking is on before the reset and the first capture, so the rows dirtied from then on are
    // recorded against a mirror that capture has filled.
    gpu_vram_dirty_set_tracking(1);
    boot_state_vram_mirror_reset();
    u8* buf = nullptr;
    size_t cap = 0, n = 0;
    ASSERT_EQ(boot_state_capture_raw(&cpu, k_bios, k_entry, &buf, &cap, &n), 1u);
    EXPECT_EQ(boot_state_last_vram_incremental(), 0) << "the first capture fills the mirror";
    u8* const grown = buf;
    ASSERT_EQ(boot_state_capture_raw(&cpu, k_bios, k_entry, &buf, &cap, &n), 1u);
    EXPECT_EQ(boot_state_last_vram_incremental(), 1);
    EXPECT_EQ(boot_state_last_vram_dirty_rows(), 0u) << "no VRAM written between two captures";
    EXPECT_EQ(buf, grown) << "a grown buffer is reused";
    EXPECT_EQ(cap % (64u << 10), 0u);

    // The walk draws on: only its rows are copied, and the capture equals a full read.
    run_rounds(3);
    ASSERT_EQ(boot_state_capture_raw(&cpu, k_bios, k_entry, &buf, &cap, &n), 1u);
    EXPECT_EQ(boot_state_last_vram_incremental(), 1);
    // The strict bounds matter: 0 would mean the walk's drawing was missed, and 512 would mean a
    // full copy and not an incremental one.
    EXPECT_GT(boot_state_last_vram_dirty_rows(), 0u);
    EXPECT_LT(boot_state_last_vram_dirty_rows(), 512u);
    const std::vector<u8> incremental(buf, buf + n);
    // With tracking off, the comparison capture does not rely on the dirty rows, so a row missing
    // from the mirror would show up as a difference.
    gpu_vram_dirty_set_tracking(0);
    EXPECT_TRUE(same_machine(capture(), incremental));

    // A load with tracking off leaves the mirror invalid: the next tracked capture copies all.
    ASSERT_EQ(boot_state_load_buffer(incremental.data(), incremental.size(), k_bios, k_entry, &cpu), 1u);
    gpu_vram_dirty_set_tracking(1);
    ASSERT_EQ(boot_state_capture_raw(&cpu, k_bios, k_entry, &buf, &cap, &n), 1u);
    EXPECT_EQ(boot_state_last_vram_incremental(), 0);

    // A buffer without a capacity is refused without writing.
    u8 stray = 0x5A;
    // `bad` points at a local variable, which must never reach realloc or free. A pointer with a
    // capacity of 0 is neither an empty pair nor a set one, so it has to be refused first, with
    // the length reported as 0.
    u8* bad = &stray;
    size_t zero = 0;
    EXPECT_EQ(boot_state_capture_raw(&cpu, k_bios, k_entry, &bad, &zero, &n), 0u);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(stray, 0x5A);
    std::free(buf);
}

TEST_F(SaveLoad, TheVerifySwitchCatchesAWriteTheTrackingMissed) {
    ::setenv("PSX_NET_VRAM_DIRTY_VERIFY", "1", 1);
    // Both calls must come after the variable is set, so that the switch is read anew. The same
    // pair follows its removal below, which keeps the check from staying on in later tests.
    psx_env_reset_for_tests();
    gpu_vram_dirty_verify_reread();
    start_walk(k_save_point);
    gpu_vram_dirty_set_tracking(1);
    boot_state_vram_mirror_reset();
    std::vector<u8> a = capture();
    // Changes the pixel at column 5 of row 300 (index 307205) directly in the array, so no row is
    // marked dirty. XOR with 0x7FFF is sure to change its value.
    gpu_get_vram()[1024 * 300 + 5] ^= 0x7FFF;  // behind the tracking's back
    ::testing::internal::CaptureStderr();
    std::vector<u8> b = capture();
    const std::string err = ::testing::internal::GetCapturedStderr();
    ::unsetenv("PSX_NET_VRAM_DIRTY_VERIFY");
    psx_env_reset_for_tests();
    gpu_vram_dirty_verify_reread();
    // The line reports what tracking claimed, an incremental copy of 0 rows. The counters read
    // next show what was done instead: the capture fell back to all 512 rows, so the pixel is not
    // lost.
    EXPECT_NE(err.find("halcyne: VRAM dirty VERIFY FAIL dirty_rows=0 incr=1"), std::string::npos) << err;
    EXPECT_EQ(boot_state_last_vram_dirty_rows(), 512u);
    EXPECT_EQ(boot_state_last_vram_incremental(), 0);
    EXPECT_FALSE(same_machine(a, b)) << "the missed pixel is in the capture";
}

// ---- The load contract ----

std::vector<std::string> s_ops;
// Kept at namespace scope because the refusal hook is a plain function pointer, and a lambda
// converted to one cannot capture anything.
bool s_refused = false;
// The entries follow the member order of BootStateResumeOps. The last one returns, unlike the
// machine's own, which is what lets the load function come back with 1.
const BootStateResumeOps k_recording_ops{
    [](CPUState*) { s_ops.push_back("cycles"); },
    [] { s_ops.push_back("interrupts"); },
    [] { s_ops.push_back("cdrom"); },
    [] { s_ops.push_back("frontend"); },
    [](u32 pc) { s_ops.push_back("resume " + std::to_string(pc)); },
};

TEST_F(SaveLoad, TheContractResyncsInOrderOrPutsTheMachineBack) {
    start_walk(k_save_point);
    const u32 pc = cpu.pc;
    const std::vector<u8> good = save(Mode::raw);
    const u32 saved_pc = cpu.pc;
    // Setting bit 1 gives, for example, 0x80010002, which is no multiple of 4. The save takes it
    // as it is; only the resume-PC test at load refuses it. The real PC is put back before the
    // walk goes on.
    cpu.pc = saved_pc | 2;  // a misaligned resume PC
    const std::vector<u8> bad_pc = save(Mode::raw);
    cpu.pc = saved_pc;
    run_rounds(4);

    struct Case {
        const char* what;
        const std::vector<u8>* state;
        int (*refuse)(u32 id);
    } const cases[] = {
        {"a rejected resume PC", &bad_pc, nullptr},
        // Refused once: the rollback copy then applies whole.
        {"a failing apply after RAM and VRAM", &good,
         [](u32 id) {
             // By the time the sound section is reached, RAM and VRAM have already been replaced,
             // so the machine is half restored. The rollback copy passes through the same hook, so
             // a refusal that was not limited to once would stop the rollback too.
             if (id != BS_SPU || s_refused) return 0;
             s_refused = true;
             return 1;
         }},
    };
    for (const Case& c : cases) {
        s_ops.clear();
        g_boot_state_apply_refuse = c.refuse;
        const std::vector<u8> before = capture();
        EXPECT_EQ(boot_state_load_and_resume(c.state->data(), c.state->size(), k_bios, k_entry, &cpu, &k_recording_ops),
                  0u)
            << c.what;
        EXPECT_TRUE(s_ops.empty()) << c.what;
        EXPECT_TRUE(same_machine(capture(), before)) << c.what;
    }
    // Proves that the second case really got as far as the apply pass; a container refused earlier
    // would also have returned 0.
    EXPECT_TRUE(s_refused);
    g_boot_state_apply_refuse = nullptr;
    s_ops.clear();
    ASSERT_EQ(boot_state_load_and_resume(good.data(), good.size(), k_bios, k_entry, &cpu, &k_recording_ops), 1u);
    EXPECT_EQ(s_ops, (std::vector<std::string>{"cycles", "interrupts", "cdrom", "frontend", "resume " + std::to_string(pc)}));
    EXPECT_EQ(cpu.pc, pc);
}

// ---- Failed saves ----

TEST_F(SaveLoad, AFailedFileSaveLeavesThePreviousFileAndNoTemporary) {
    const fs::path dir = halcyne_test::fresh_dir("savestate_fail");
    const fs::path target = dir / "slot.pst";
    start_walk(k_save_point);
    ASSERT_EQ(boot_state_save(&cpu, k_bios, k_entry, target.c_str()), 1u);
    std::ifstream in(target, std::ios::binary);
    // The extra parentheses make this a variable; without them C++ would read the line as a
    // function declaration.
    const std::string previous((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Moves the machine on so that the second container would differ from the first, and an
    // overwritten file could not pass for the previous one.
    run_rounds(2);

    // Files may grow to 4 KiB only: the write stops partway through the container.
    struct sigaction ignore {}, old {};
    // Writing past the file size limit raises SIGXFSZ, which ends the process by default. With the
    // signal ignored, the write fails with an error that the save can handle.
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGXFSZ, &ignore, &old);
    rlimit saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    // Only the soft limit is lowered in the copy. The hard limit stays as it was, so the process
    // may raise the soft one again afterwards.
    rlimit small = saved;
    small.rlim_cur = 4096;
    ::setrlimit(RLIMIT_FSIZE, &small);
    // The limit applies to the whole process, so only the save runs under it; it is lifted before
    // the results are checked.
    const u32 ok = boot_state_save(&cpu, k_bios, k_entry, target.c_str());
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::sigaction(SIGXFSZ, &old, nullptr);
    EXPECT_EQ(ok, 0u);

    std::ifstream again(target, std::ios::binary);
    const std::string now((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>());
    EXPECT_EQ(now, previous);
    // Listing the whole folder catches a leftover temporary under any name, so the test need not
    // know how the save names it.
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"slot.pst"});
    EXPECT_GT(previous.size(), 4096u) << "the limit must cut the container";
}

// Covers the trigger in its three states: before arming it writes nothing, once armed it writes a
// state that loads, and after that it writes nothing again.
TEST_F(SaveLoad, TheOneShotCaptureWritesOnceAndDisarms) {
    const fs::path p = halcyne_test::fresh_dir("savestate_capture") / "boot.pst";
    start_walk(k_save_point);
    boot_state_trigger_capture(&cpu);  // not armed: nothing
    EXPECT_FALSE(fs::exists(p));
    boot_state_set_capture(p.c_str(), k_bios, k_entry);
    boot_state_trigger_capture(&cpu);
    ASSERT_TRUE(fs::exists(p));
    EXPECT_EQ(boot_state_load(p.c_str(), k_bios, k_entry, &cpu), 1u);
    // The file is removed so that its absence after the next trigger shows that no second capture
    // was made; otherwise a rewrite would go unnoticed.
    fs::remove(p);
    boot_state_trigger_capture(&cpu);
    EXPECT_FALSE(fs::exists(p)) << "disarmed by the first trigger";
}

}  // namespace
