// halcyne-fuzz-seeds: writes the starting inputs of every fuzz target, made by the project's own
// writers (disc builder, snapshot writers, card formatter, settings writer, EXE writer) and by
// chdman for CHD images.
//
//   halcyne-fuzz-seeds OUT [--chdman PATH] [--elf PATH] [--exe PATH]
//
// OUT/<target>/<seed> is written for every target. Without --chdman the CHD seeds are left out;
// --elf and --exe add a linked guest program and its PS-X EXE.
#include <elf.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "mod_system/test/zip_writer.h"
#include "runtime/cdrom/cdrom.h"
#include "runtime/config/user_settings.h"
#include "runtime/bus/bus.h"
#include "runtime/bus/machine_hooks.h"
#include "runtime/devices/dma.h"
#include "runtime/devices/mdec.h"
#include "runtime/devices/sio.h"
#include "runtime/devices/spu.h"
#include "runtime/devices/timers.h"
#include "runtime/host/keybinds.h"
#include "runtime/savestate/boot_state.h"
#include "runtime/texpack/hd_texture_pack.h"
#include "runtime/texpack/hd_textures.h"
#include "runtime/texpack/keyed_texture_pack.h"
#include "runtime/texpack/texpack_residency.h"
#include "runtime/texpack/test/texture_images_test_util.h"
#include "runtime/host/player_devices.h"
#include "runtime/gpu/gpu.h"
#include "tools/discimage/disc_image.h"
#include "tools/fuzz/fuzz_support.h"
#include "tools/fuzz/fuzz_targets.h"
#include "tools/psxexe/psx_exe_writer.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace HalcyneV4;
using Bytes = std::vector<u8>;
using Files = std::vector<std::pair<std::string, Bytes>>;

fs::path g_out;

Bytes read_all(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + p.string());
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Bytes text(std::string_view s) { return Bytes(s.begin(), s.end()); }

void seed(const std::string& target, const std::string& name, const Bytes& bytes) {
    if (!halcyne_fuzz::find_target(target)) throw std::logic_error("no target " + target);
    fs::create_directories(g_out / target);
    halcyne_fuzz::write_file(g_out / target / name, bytes);
}

void seed_files(const std::string& target, const std::string& name, const Files& files) {
    seed(target, name, halcyne_fuzz::join_parts(files));
}

// Runs a program with an argument vector (no shell); true when it exits with status 0.
bool run(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return false;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// ---- Discs ----

Bytes pcm(size_t sectors) {
    Bytes b(sectors * k_disc_sector_bytes);
    for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<u8>(i * 37 + (i >> 9));
    return b;
}

DiscImageSpec small_spec(bool audio, DiscBinLayout layout) {
    DiscImageSpec spec;
    spec.volume_id = "HALCYNE_FUZZ";
    spec.files.push_back({"SYSTEM.CNF", text(disc_system_cnf_text("SLUS_000.01"))});
    Bytes exe(4096, 0);
    std::memcpy(exe.data(), "PS-X EXE", 8);
    spec.files.push_back({"SLUS_000.01", exe});
    spec.files.push_back({"DATA/LEVEL1.BIN", Bytes(3000, 0x5A)});
    if (audio) {
        spec.audio_tracks.push_back({pcm(3), 2, true});
        spec.audio_tracks.push_back({pcm(2), 3, false});
    }
    spec.layout = layout;
    return spec;
}

// The cue sheet and its bins as one input: the sheet first, the bins by their own names.
Files disc_files(const DiscImageResult& r) {
    Files files = {{r.cue.filename().string(), read_all(r.cue)}};
    std::vector<fs::path> bins;
    for (const DiscTrackInfo& t : r.tracks) {
        if (std::find(bins.begin(), bins.end(), t.bin) == bins.end()) bins.push_back(t.bin);
    }
    for (const fs::path& b : bins) files.push_back({b.filename().string(), read_all(b)});
    return files;
}

struct Discs {
    Files single;      // cue + one bin, data and two audio tracks
    Files per_track;   // cue + one bin per track
    Files data_only;   // cue + bin of the data track alone
    Bytes raw;         // the data track's raw sectors
    Bytes cooked;      // its 2,048-byte user data
    std::vector<std::pair<std::string, Bytes>> chds;
};

Discs make_discs(const fs::path& work, const std::string& chdman) {
    Discs d;
    for (const char* sub : {"single", "per", "data"}) fs::create_directories(work / sub);
    const DiscImageResult single = disc_write_image(small_spec(true, DiscBinLayout::single_bin), work / "single" / "disc.cue");
    d.single = disc_files(single);
    const DiscImageResult per =
        disc_write_image(small_spec(true, DiscBinLayout::bin_per_track), work / "per" / "disc.cue");
    d.per_track = disc_files(per);
    const DiscImageResult data = disc_write_image(small_spec(false, DiscBinLayout::single_bin), work / "data" / "disc.cue");
    d.data_only = disc_files(data);
    d.raw = d.data_only[1].second;
    for (size_t off = 0; off + k_disc_sector_bytes <= d.raw.size(); off += k_disc_sector_bytes) {
        d.cooked.insert(d.cooked.end(), d.raw.begin() + static_cast<long>(off) + 24,
                        d.raw.begin() + static_cast<long>(off) + 24 + 2048);
    }
    if (!chdman.empty()) {
        struct Variant {
            const char* name;
            fs::path cue;
            std::vector<std::string> options;
        };
        const Variant variants[] = {
            {"data.chd", data.cue, {}},
            {"audio.chd", single.cue, {}},
            {"cdzl.chd", single.cue, {"-c", "cdzl"}},
            {"none.chd", data.cue, {"-c", "none"}},
            {"hunk2.chd", data.cue, {"-c", "cdlz,cdzl", "-hs", "4896"}},
        };
        for (const Variant& v : variants) {
            const fs::path out = work / v.name;
            std::vector<std::string> args = {chdman, "createcd", "-f", "-i", v.cue.string(), "-o", out.string()};
            args.insert(args.end(), v.options.begin(), v.options.end());
            if (!run(args)) throw std::runtime_error(std::string("chdman failed on ") + v.name);
            d.chds.push_back({v.name, read_all(out)});
        }
    }
    return d;
}

// ---- Scripts ----

struct ScriptWriter {
    Bytes b;
    ScriptWriter& op(u8 o) { b.push_back(o); return *this; }
    ScriptWriter& u8v(u8 v) { b.push_back(v); return *this; }
    ScriptWriter& u16v(u16 v) { b.push_back(static_cast<u8>(v)); b.push_back(static_cast<u8>(v >> 8)); return *this; }
    ScriptWriter& u32v(u32 v) { u16v(static_cast<u16>(v)); return u16v(static_cast<u16>(v >> 16)); }
};

u8 bcd(u32 v) { return static_cast<u8>((v / 10) << 4 | (v % 10)); }

// Drive script (see drive_script in targets_disc.cpp): 2 | n<<3 is a command with n parameters.
struct DriveScript : ScriptWriter {
    DriveScript& command(u8 c, std::initializer_list<u8> params = {}) {
        op(static_cast<u8>(2 | params.size() << 3));
        for (u8 p : params) u8v(p);
        u8v(c);
        return *this;
    }
    DriveScript& wait(u16 units) { op(4).u16v(units); return *this; }  // (units + 1) * 256 cycles
    DriveScript& ack() { op(3); return *this; }
    DriveScript& dma(u8 quads) { op(5).u8v(quads); return *this; }
    DriveScript& roundtrip() { op(7); return *this; }
    DriveScript& fifo() { op(6); return *this; }
    DriveScript& want_data() { op(0x18).u8v(0x80); return *this; }  // request register: BFRD
    DriveScript& setloc(u32 lba) {
        const u32 m = lba + 150;
        return command(0x02, {bcd(m / 4500), bcd((m / 75) % 60), bcd(m % 75)});
    }
};

Bytes drive_read_script() {
    DriveScript s;
    s.command(0x01).wait(200).ack();                // Getstat
    s.command(0x0A).wait(4000).ack().wait(4000).ack();  // Init
    s.command(0x1A).wait(400).ack().wait(400).ack();    // GetID
    s.command(0x0E, {0x80}).wait(100).ack();            // Setmode: double speed
    s.setloc(16).wait(100).ack();
    s.command(0x06).wait(4000).ack().want_data().dma(255).wait(2000).ack().want_data().fifo();  // ReadN
    s.roundtrip();
    s.command(0x10).wait(100).ack();  // GetlocL
    s.command(0x11).wait(100).ack();  // GetlocP
    s.command(0x09).wait(2000).ack().wait(2000).ack();  // Pause
    s.command(0x13).wait(100).ack();                    // GetTN
    s.command(0x14, {0x00}).wait(100).ack();            // GetTD lead-out
    s.command(0x14, {0x02}).wait(100).ack();            // GetTD track 2
    s.command(0x15).wait(2000).ack().wait(2000).ack();  // SeekL
    return s.b;
}

Bytes drive_audio_script() {
    DriveScript s;
    s.command(0x0E, {0x06}).wait(100).ack();  // Setmode: CD-DA, position reports
    s.command(0x03, {0x02}).wait(4000).ack();  // Play track 2
    for (int i = 0; i < 12; ++i) s.wait(2000).ack();
    s.command(0x11).wait(100).ack();
    s.command(0x08).wait(2000).ack().wait(2000).ack();  // Stop
    s.command(0x1E).wait(4000).ack().wait(4000).ack();  // ReadTOC
    s.command(0x0D, {0x01, 0x01}).wait(100).ack();      // Setfilter
    s.command(0x0C).wait(100).ack();                    // Demute
    return s.b;
}

// Bus script (see bus_script in targets_devices.cpp).
struct BusScript : ScriptWriter {
    BusScript& w32(u16 off, u32 v, bool dma = false) { op(dma ? 0x80 : 0).u16v(off).u32v(v); return *this; }
    BusScript& r32(u16 off, bool dma = false) { op(dma ? 0x81 : 1).u16v(off); return *this; }
    BusScript& w16(u16 off, u16 v) { op(2).u16v(off).u16v(v); return *this; }
    BusScript& r16(u16 off) { op(3).u16v(off); return *this; }
    BusScript& run(u16 units) { op(6).u16v(0).u16v(units); return *this; }
};

// ---- Snapshots ----

template <typename Write>
Bytes snapshot(u32 bytes, Write write) {
    Bytes b(bytes);
    write(b.data());
    return b;
}

void device_seeds() {
    using halcyne_fuzz::reset_machine;
    // DMA: channel 2 (GPU) armed; then DPCR, a block transfer from RAM and time.
    reset_machine();
    dma_write(0x1F8010F0u, 0x0FEDCBA9u);
    Bytes blob = snapshot(dma_snapshot_bytes(), dma_snapshot_write);
    BusScript s;
    s.w32(0x70, 0x07654321).w32(0x74, 0x00FF0000).w32(0x20, 0x00001000).w32(0x24, 0x00010010).w32(0x28, 0x01000201);
    s.run(200).r32(0x28).r32(0x74).w32(0x74, 0x7F000000);
    seed_files("snapshot_dma", "fresh", {{"dma", blob}, {"script", s.b}});

    // MDEC: reset, a decode command, a few words and status reads.
    reset_machine();
    blob = snapshot(mdec_snapshot_bytes(), mdec_snapshot_write);
    BusScript m;
    m.w32(4, 0x80000000u).w32(4, 0x60000000u).w32(0, 0x30000010u);
    for (int i = 0; i < 16; ++i) m.w32(0, 0xFE00FE00u);
    m.r32(4).r32(0).run(50).r32(4);
    seed_files("snapshot_mdec", "fresh", {{"mdec", blob}, {"script", m.b}});

    // Root counters: targets, modes and time.
    reset_machine();
    timers_write(0x1F801108u, 0x100);
    timers_write(0x1F801104u, 0x0058);
    blob = snapshot(TIMERS_SNAPSHOT_BYTES, timers_snapshot_write);
    BusScript t;
    t.w16(0x18, 0x40).w16(0x14, 0x0158).w16(0x28, 0x10).w16(0x24, 0x0208).run(500).r16(0x10).r16(0x14).r16(0x20).r16(0x24);
    seed_files("snapshot_timers", "fresh", {{"timers", blob}, {"script", t.b}});

    // Serial port: a pad poll through the registers.
    reset_machine();
    blob.assign(sio_snapshot_bytes(), 0);
    sio_snapshot_write(blob.data());
    BusScript p;
    p.w16(0x0E, 0x88).w16(0x08, 0x0D).w16(0x0A, 0x1003);
    for (u8 b : {0x01, 0x42, 0x00, 0x00, 0x00}) {
        p.op(4).u16v(0).u8v(b);  // byte to DATA
        p.run(20).r16(0x04);
        p.op(5).u16v(0);  // byte from DATA
    }
    p.w16(0x0A, 0x0000);
    seed_files("snapshot_sio", "fresh", {{"sio", blob}, {"script", p.b}});

    // SPU: a voice keyed on, then time.
    reset_machine();
    spu_write(0x1F801DAAu, 0xC000);
    spu_write(0x1F801D80u, 0x3FFF);
    spu_write(0x1F801D82u, 0x3FFF);
    blob = snapshot(spu_snapshot_bytes(), spu_snapshot_write);
    BusScript v;
    v.w16(0x000, 0x3FFF).w16(0x002, 0x3FFF).w16(0x004, 0x1000).w16(0x006, 0x0200).w16(0x008, 0x80FF).w16(0x00A, 0x1FC0);
    v.w16(0x188, 0x0001).run(800).r16(0x00C).r16(0x1AE).w16(0x18C, 0x0001).r16(0x19C);
    seed_files("snapshot_spu", "fresh", {{"spu", blob}, {"script", v.b}});

    // SPU CD ring: some audio pushed, then CD volume and time.
    reset_machine();
    std::vector<i16> frames(2 * 588);
    for (size_t i = 0; i < frames.size(); ++i) frames[i] = static_cast<i16>(i * 91);
    spu_cd_audio_push(frames.data(), 588);
    blob = snapshot(spu_cd_snapshot_bytes(), spu_cd_snapshot_write);
    BusScript c;
    c.w16(0x1B0, 0x7FFF).w16(0x1B2, 0x7FFF).w16(0x1AA, 0xC001).run(300).r16(0x1B8);
    seed_files("snapshot_spu_cd", "fresh", {{"spu_cd", blob}, {"script", c.b}});

    // GPU: display set up, a fill and a GPUSTAT read.
    reset_machine();
    gpu_write_gp1(0x08000001u);
    blob.assign(gpu_snapshot_write(nullptr), 0);
    gpu_snapshot_write(blob.data());
    BusScript g;
    g.w32(4, 0x03000000u).w32(4, 0x05000000u).w32(0, 0x02FF0000u).w32(0, 0x00100010u).w32(0, 0x00200020u);
    g.w32(0, 0xC0000000u).w32(0, 0x00000000u).w32(0, 0x00020002u).r32(0).r32(0).r32(4).run(100);
    seed_files("snapshot_gpu", "fresh", {{"gpu", blob}, {"script", g.b}});

    // CD-ROM: the drive idle with no disc, then commands.
    cdrom_init(nullptr);
    blob = snapshot(cdrom_snapshot_bytes(), cdrom_snapshot_write);
    seed_files("snapshot_cdrom", "fresh", {{"cdrom", blob}, {"script", drive_read_script()}});
}

// ---- Save states ----

// A machine with RAM, VRAM, a root counter, the SPU and the CPU context in use, saved by the
// slot writer (compressed; its short sections stored).
void savestate_seeds() {
    halcyne_fuzz::reset_machine();
    CPUState& cpu = halcyne_fuzz::fuzz_state_cpu();
    for (u32 i = 0; i < 32; ++i) cpu.gpr[i] = i * 0x01010101u;
    cpu.pc = 0x80010000u;
    cpu.pending_load_reg = cpu.prev_pending_load_reg = PSX_NO_LOAD_REG;
    for (u32 a = 0x80010000u; a < 0x80011000u; a += 4) psx_write_word(a, a * 2654435761u);
    psx_write_word(0x1F801810u, 0x02336699u);  // fill rectangle
    psx_write_word(0x1F801810u, 0x00400040u);
    psx_write_word(0x1F801810u, 0x00200020u);
    psx_write_word(0x1F801124u, 0x0200u);       // root counter 2 at the system clock / 8
    psx_write_half(0x1F801DAAu, 0xC000u);       // SPU on
    halcyne_fuzz::run_devices(20'000);
    u8* data = nullptr;
    size_t n = 0;
    if (!boot_state_save_buffer(&cpu, halcyne_fuzz::k_fuzz_state_bios, halcyne_fuzz::k_fuzz_state_entry, &data, &n))
        throw std::runtime_error("cannot save a state");
    seed("savestate_container", "slot", Bytes(data, data + n));
    // The same state as a slot's file with its thumbnail (a 128 x 96 picture of one colour).
    Bytes thumb(12 + 4 * 128 * 96);
    const u32 head[3] = {0x48545350u, 128, 96};
    std::memcpy(thumb.data(), head, sizeof head);
    for (size_t i = 12; i < thumb.size(); i += 4) {
        const u32 argb = 0xFF336699u;
        std::memcpy(thumb.data() + i, &argb, 4);
    }
    seed_files("savestate_slot_files", "slot", {{"state.pst", Bytes(data, data + n)}, {"state.thumb", thumb}});
    std::free(data);
}

// ---- Memory cards ----

void card_seeds(const fs::path& work) {
    const fs::path card = work / "card1.mcd";
    if (memcard_format_file(card.c_str()) != 0) throw std::runtime_error("cannot format a card");
    Bytes image = read_all(card);
    // Read sector 0 and 1, write sector 2 (frame number, 128 data bytes, checksum), read it back.
    ScriptWriter s;
    auto byte = [&](u8 b) { s.op(2).u8v(b); };
    auto read_sector = [&](u16 sector) {
        s.op(3);
        const u8 head[] = {0x81, 0x52, 0x00, 0x00, static_cast<u8>(sector >> 8), static_cast<u8>(sector)};
        for (u8 b : head) byte(b);
        for (int i = 0; i < 4 + 128 + 2; ++i) byte(0);
        s.op(4);
    };
    read_sector(0);
    read_sector(1);
    s.op(3);
    for (u8 b : {0x81, 0x57, 0x00, 0x00, 0x00, 0x02}) byte(b);
    u8 x = 0x02;
    for (int i = 0; i < 128; ++i) {
        byte(static_cast<u8>(i));
        x ^= static_cast<u8>(i);
    }
    byte(x);
    for (int i = 0; i < 3; ++i) byte(0);
    s.op(4);
    read_sector(2);
    s.op(3);
    for (u8 b : {0x81, 0x53, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}) byte(b);  // get ID
    s.op(4).op(6);
    s.op(0x07).op(0x87);  // export, import
    seed_files("memcard", "formatted", {{"card1.mcd", image}, {"script", s.b}});
    image[0] = 'X';
    seed_files("memcard", "damaged", {{"card1.mcd", image}, {"script", s.b}});
    seed_files("memcard", "short", {{"card1.mcd", Bytes(image.begin(), image.begin() + 8192)}, {"script", s.b}});
}

// ---- Configuration ----

void settings_seeds(const fs::path& work) {
    using Id = SettingId;
    SettingsValues s;
    s.put<Id::video_renderer>(2);
    s.put<Id::video_window_width>(1280);
    s.put<Id::video_fov_scale>(1.25);
    s.put<Id::video_vsync>(-1);
    s.put<Id::launcher_player_name>("Player \"One\" \\ \xC3\xA9");
    s.put<Id::video_aspect_ratio_w>(16);
    s.put<Id::video_aspect_ratio_h>(9);
    s.put<Id::hotkeys_fast_forward_speed>(4.0);
    s.put<Id::media_bios_path>("bios/scph1001.bin");
    s.put<Id::media_disc_path>("discs/game.cue");
    s.put<Id::media_card1>("cards/card1.mcd");
    s.put<Id::media_enable2>(false);
    s.put<Id::controller_p1_device>("gamepad:0");
    s.put<Id::controller_p2_mode>(2);
    s.put<Id::controller_p1_deadzone>(3277);
    s.put<Id::game_language>("de");
    s.put<Id::game_quendle_mode>("extended");
    s.put<Id::game_quendle_extra_late>(3);
    const fs::path p = work / "settings.toml";
    if (!save_user_settings(p, s)) throw std::runtime_error("cannot write settings.toml");
    seed_files("settings_toml", "written", {{"settings.toml", read_all(p)}});
}

// ---- The player's key and controller files, as the program writes them on a first start ----

void host_file_seeds(const fs::path& work) {
    seed("input_ini", "default", text(input_ini_default_text()));
    const fs::path dir = work / "keybinds";
    fs::create_directories(dir);
    psx_keybinds_init((dir / "halcyne").c_str());
    seed("keybinds_ini", "default", read_all(dir / "keybinds.ini"));
    seed("host_keymap", "bound",
         text("[KeyMap]\nFullscreen = Alt+Return, Ctrl+F\nTurbo = Tab\nQuickSave = Shift+F1\n"
              "QuickLoad = (unbound)\nAnalogMode = None\n[Other]\nTurbo = F2\n"));
}

// ---- The renderer's post-effect chains and HD movie sets ----

void put32(Bytes& b, u32 v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<u8>(v >> (8 * i)));
}

// An index of three entries of 8x6 thumbnails: black, mid grey and a ramp; format 3 carries the
// sector each entry begins at.
Bytes fmv_index(bool with_sectors) {
    Bytes b = text(with_sectors ? "FMVHD003" : "FMVHD002");
    const u32 entries = 3, tw = 8, th = 6;
    for (const u32 v : {entries, tw, th, 2u, 15u, 1u, 320u, 240u, 320u, 240u, 0xFFFFFFFFu, 0xFFFFFFFFu}) put32(b, v);
    if (with_sectors) {
        put32(b, 0);
        put32(b, 1000);
    }
    b.insert(b.end(), tw * th, 0x00);
    b.insert(b.end(), tw * th, 0x80);
    for (u32 i = 0; i < tw * th; ++i) b.push_back(static_cast<u8>(i * 5));
    if (with_sectors) {
        for (const u32 lba : {0u, 100u, 200u}) put32(b, lba);
    }
    return b;
}

void render_seeds() {
    seed_files("post_fx_chain", "two_passes",
               {{"glow.pfx", text("pfx 1\n"
                                  "pass bright\n"
                                  "  shader bright.fs\n"
                                  "  input u_tex source_down\n"
                                  "  scale 0.5\n"
                                  "  format rgba16f\n"
                                  "  uniform u_thr 0.6\n"
                                  "pass out\n"
                                  "  shader builtin:bloom_composite\n"
                                  "  input u_tex source\n"
                                  "  input u_glow bright\n"
                                  "  blend screen\n")},
                {"bright.fs", text("#version 330 core\nuniform sampler2D u_tex;\nuniform float u_thr;\n"
                                   "in vec2 v_uv;\nout vec4 o;\n"
                                   "void main() { o = max(texture(u_tex, v_uv) - u_thr, 0.0); }\n")}});
    seed_files("fmv_hd_index", "two_movies",
               {{"liste.txt", text("intro\nending\n")}, {"intro", fmv_index(true)}, {"ending", fmv_index(false)}});
}

// ---- Executables ----

// A minimal ELF32 little-endian MIPS executable: one loadable segment of code at 0x80010000
// and 4 KiB of zero-filled memory behind it.
Bytes tiny_elf() {
    Bytes e(52 + 32 + 16, 0);
    auto put16 = [&](size_t at, u16 v) { e[at] = static_cast<u8>(v); e[at + 1] = static_cast<u8>(v >> 8); };
    auto put32 = [&](size_t at, u32 v) { put16(at, static_cast<u16>(v)); put16(at + 2, static_cast<u16>(v >> 16)); };
    std::memcpy(e.data(), "\x7F" "ELF", 4);
    e[4] = 1;  // 32-bit
    e[5] = 1;  // little-endian
    e[6] = 1;
    put16(16, 2);           // executable
    put16(18, 8);           // MIPS
    put32(20, 1);
    put32(24, 0x80010000u);  // entry
    put32(28, 52);           // program headers
    put16(40, 52);
    put16(42, 32);
    put16(44, 1);
    put16(46, 40);
    put32(52 + 0, 1);  // PT_LOAD
    put32(52 + 4, 84);
    put32(52 + 8, 0x80010000u);
    put32(52 + 12, 0x80010000u);
    put32(52 + 16, 16);
    put32(52 + 20, 16 + 4096);
    put32(52 + 24, 5);
    put32(52 + 28, 4);
    put32(84 + 0, 0x03E00008u);  // jr ra
    put32(84 + 12, 0x0000000Du);  // break
    return e;
}

void exe_seeds(const std::string& elf_path, const std::string& exe_path) {
    const Bytes elf = tiny_elf();
    seed("elf_to_exe", "tiny.elf", elf);
    Bytes exe = psxexe_from_elf(elf);
    Bytes with_bound = {0x00, 0x08, 0x00, 0x00};
    with_bound.insert(with_bound.end(), exe.begin(), exe.end());
    seed("psx_exe", "tiny.exe", with_bound);
    if (!elf_path.empty()) seed("elf_to_exe", "guest.elf", read_all(elf_path));
    if (!exe_path.empty()) {
        Bytes guest = {0x00, 0x00, 0x00, 0x00};
        const Bytes g = read_all(exe_path);
        guest.insert(guest.end(), g.begin(), g.end());
        seed("psx_exe", "guest.exe", guest);
    }
}

// ---- Shard modules ----

// The smallest shared object the export reader reads: an ELF64 header, a dynamic string table,
// a dynamic symbol table of a null and three defined functions (one of them local) and the
// section headers of both.
Bytes tiny_shared_object() {
    const std::string names = std::string("\0overlay_abi\0func_80010000\0local_helper\0", 40);
    const size_t str_at = sizeof(Elf64_Ehdr), sym_at = (str_at + names.size() + 7) & ~size_t{7};
    const size_t sh_at = sym_at + 4 * sizeof(Elf64_Sym);
    Bytes b(sh_at + 3 * sizeof(Elf64_Shdr), 0);
    Elf64_Ehdr eh{};
    std::memcpy(eh.e_ident, ELFMAG, SELFMAG);
    eh.e_ident[EI_CLASS] = ELFCLASS64;
    eh.e_ident[EI_DATA] = ELFDATA2LSB;
    eh.e_ident[EI_VERSION] = EV_CURRENT;
    eh.e_type = ET_DYN;
    eh.e_machine = EM_X86_64;
    eh.e_version = EV_CURRENT;
    eh.e_ehsize = sizeof eh;
    eh.e_shoff = sh_at;
    eh.e_shentsize = sizeof(Elf64_Shdr);
    eh.e_shnum = 3;
    std::memcpy(b.data(), &eh, sizeof eh);
    std::memcpy(b.data() + str_at, names.data(), names.size());
    const struct {
        u32 name;
        unsigned char bind;
    } syms[] = {{1, STB_GLOBAL}, {13, STB_GLOBAL}, {27, STB_LOCAL}};
    for (int i = 0; i < 3; ++i) {
        Elf64_Sym s{};
        s.st_name = syms[i].name;
        s.st_info = static_cast<unsigned char>(ELF64_ST_INFO(syms[i].bind, STT_FUNC));
        s.st_shndx = 1;
        s.st_value = 0x1000u + 0x10u * static_cast<u32>(i);
        std::memcpy(b.data() + sym_at + (i + 1) * sizeof s, &s, sizeof s);
    }
    Elf64_Shdr sym{}, str{};
    sym.sh_type = SHT_DYNSYM;
    sym.sh_offset = sym_at;
    sym.sh_size = 4 * sizeof(Elf64_Sym);
    sym.sh_entsize = sizeof(Elf64_Sym);
    sym.sh_link = 2;
    str.sh_type = SHT_STRTAB;
    str.sh_offset = str_at;
    str.sh_size = names.size();
    std::memcpy(b.data() + sh_at + sizeof(Elf64_Shdr), &sym, sizeof sym);
    std::memcpy(b.data() + sh_at + 2 * sizeof(Elf64_Shdr), &str, sizeof str);
    return b;
}

// ROM files: a whole one (the ROM's reset vector jumps to its own start) and one cut short.
void bios_seeds() {
    Bytes rom(512 * 1024, 0);
    const u8 jump[] = {0x00, 0x00, 0xF0, 0x0B, 0x00, 0x00, 0x00, 0x00};  // j 0xBFC00000; nop
    std::memcpy(rom.data(), jump, sizeof jump);
    seed("bios_rom", "whole", rom);
    seed("bios_rom", "short", Bytes(rom.begin(), rom.begin() + 4096));
}

// A game.toml that takes its code addresses from the executable beside it.
void game_toml_seeds() {
    const std::string toml = "[game]\nname = \"Seed\"\nexe = \"PSX.EXE\"\nregion = \"pal\"\n\n"
                             "[recompiler]\nseeds = \"seeds.txt\"\n\n[video]\nfov_scale = 1.25\n";
    seed_files("game_toml", "from_exe", {{"game.toml", text(toml)}, {"PSX.EXE", psxexe_from_elf(tiny_elf())}});
}

// A package archive with stored, deflate and folder entries, one with a data descriptor; the
// inflater's inputs are plain data (the target deflates them) that also read as streams.
void mod_seeds() {
    const std::string manifest = "format_version = 13\nid = \"seed-pack\"\nversion = \"1.0.0-rc.1\"\nname = \"Seed\"\n"
                                 "[[target]]\ngame_id = \"SLUS-00000\"\n[[feature]]\nid = \"f\"\nname = \"F\"\n";
    const zip_test::Entry m = zip_test::entry("manifest.toml", text(manifest));
    const zip_test::Entry folder = zip_test::entry("data/", {}, 0);
    const zip_test::Entry stored = zip_test::entry("data/stored.txt", text("stored bytes"), 0);
    zip_test::Entry streamed = zip_test::entry("data\\streamed.bin", Bytes(3000, 0x41));
    streamed.flags = 8;
    seed("mod_zip_install", "package", zip_test::zip({m, folder, stored, streamed}, "a comment"));
    seed("mod_zip_install", "manifest_only", zip_test::zip({m}));
    seed("mod_inflate", "text", text("\x09\x40manifest feature option manifest feature option overlay patch"));
    seed("mod_inflate", "stored_block", Bytes{0x05, 0x00, 0x01, 0x03, 0x00, 0xfc, 0xff, 'a', 'b', 'c'});
    seed("mod_inflate", "deflated", [] {
        Bytes s{0x00, 0x10};
        const Bytes packed = zip_test::raw_deflate(Bytes(4096, 'z'));
        s.insert(s.end(), packed.begin(), packed.end());
        return s;
    }());
}

// Donor media: the disc in its raw, cooked and cue/bin forms, the data track's canonical Mode-2
// sectors (which the target also searches as a volume) and a small cartridge image.
void donor_media_seeds(const Discs& d) {
    seed_files("mod_donor_media", "single", d.single);
    seed_files("mod_donor_media", "raw", {{"disc.bin", d.raw}});
    seed_files("mod_donor_media", "cooked", {{"disc.iso", d.cooked}});
    Bytes mode2;
    for (size_t off = 0; off + k_disc_sector_bytes <= d.raw.size(); off += k_disc_sector_bytes) {
        mode2.insert(mode2.end(), d.raw.begin() + static_cast<long>(off) + 16,
                     d.raw.begin() + static_cast<long>(off + k_disc_sector_bytes));
    }
    seed_files("mod_donor_media", "mode2", {{"donor.mode2", mode2}});
    Bytes rom(64, 0x5a);
    const u8 z64[] = {0x80, 0x37, 0x12, 0x40};
    std::copy(std::begin(z64), std::end(z64), rom.begin());
    seed_files("mod_donor_media", "z64", {{"rom.z64", rom}});
    std::swap(rom[0], rom[1]);
    std::swap(rom[2], rom[3]);
    seed_files("mod_donor_media", "v64", {{"rom.v64", rom}});
    // The disc view: a plan of writes and overlays over the volume descriptor and the root.
    const Bytes plan{3, 3, 2, 0x10, 0x80, 0, 0, 2, 0x01, 0, 0x7F, 1, 0x20, 0x90, 0, 0, 4, 0x00, 0x99,
                     2, 0x10, 0x80, 0, 0, 0x10, 0, 0xAA, 1, 0x00, 0xA4, 0, 0, 0x00, 0x09, 0x55, 2, 1, 7};
    seed_files("mod_disc_view", "single", {d.single[0], d.single[1], {"plan", plan}});
    seed_files("mod_disc_view", "raw", {{"disc.bin", d.raw}, {"plan", plan}});
    seed_files("mod_disc_view", "cooked", {{"disc.iso", d.cooked}, {"plan", plan}});
}

// Replacement images of every format the packs read, and headers at the size limits.
void texpack_seeds() {
    const Bytes px = texture_images::pattern(7, 5);
    seed("texture_image", "rgba.png", texture_images::png(7, 5, px));
    seed("texture_image", "rgb.jpg", texture_images::jpeg(7, 5, px));
    seed("texture_image", "lossless.webp", texture_images::webp(7, 5, px));
    seed("texture_image", "lossy.webp", texture_images::webp(7, 5, px, false));
    seed("texture_image", "animated.webp", texture_images::animated_webp_header());
    seed("texture_image", "limit.png", texture_images::png_header(8192, 2048));

    // Tracking records of a hash-named pack: empty, then wrapped and cut uploads.
    const fs::path pack_dir = g_out / ".work" / "hd_pack";
    fs::create_directories(pack_dir);
    halcyne_fuzz::write_file(pack_dir / "1-0.png", {});
    HdTexturePack* pack = nullptr;
    if (!hd_texture_pack_create(pack_dir.c_str(), &pack, nullptr, 0)) throw std::runtime_error("hash-named pack");
    auto record = [&](const std::string& name) {
        u8* data = nullptr;
        u64 size = 0;
        if (!hd_texture_pack_tracking_state_save(pack, &data, &size)) throw std::runtime_error("HDT1 record");
        seed("hdt1_record", name, Bytes(data, data + size));
        std::free(data);
    };
    record("empty");
    const std::vector<u16> words(1024 * 512, 0x7C1F);
    hd_texture_pack_track_upload(pack, 1000, 500, 48, 20, words.data(), words.size(), nullptr);
    hd_texture_pack_track_upload(pack, 0, 0, 64, 64, words.data(), words.size(), nullptr);
    hd_texture_pack_track_upload(pack, 16, 16, 16, 16, words.data(), words.size(), nullptr);
    record("wrapped_and_cut");
    hd_texture_pack_destroy(pack);

    // The session target: a keyed-format pack that targets the game, its image named after an
    // upload the script makes, and a script that uploads it and draws it.
    std::vector<u16> texels(16);
    for (int i = 0; i < 16; ++i) texels[i] = static_cast<u16>(0x1234 + i);
    KeyedTextureKey key{};
    key.kind = k_keyed_kind_texupload;
    key.mode = k_keyed_mode_c16;
    key.hash = keyed_texture_hash_words_le(texels.data(), texels.size());
    key.source_width = key.source_height = key.width = key.height = 4;
    char stem[keyed_texture::k_max_name_length];
    if (!keyed_texture_format_name(&key, stem, sizeof stem)) throw std::runtime_error("keyed name");
    const std::string image = std::string(stem) + ".png";
    char hashed[32];
    std::snprintf(hashed, sizeof hashed, "%08x-00000000.png", hd_texture_crc32_words_le(texels.data(), texels.size()));
    Bytes script = {3};  // replacing and dumping on
    const auto half = [&](u16 v) {
        script.push_back(static_cast<u8>(v));
        script.push_back(static_cast<u8>(v >> 8));
    };
    script.push_back(0);  // upload 4 x 4 words at (640, 0)
    for (const u16 v : {640, 0, 4, 4}) half(v);
    for (int i = 0; i < 16; ++i) half(static_cast<u16>(0x1234 + i));
    script.push_back(3);  // draw u, v 0..3 of page 10 at 15 bits
    for (const u16 v : {20, 20, 23, 23}) half(v);
    half(10 | 2 << 7);
    half(0);
    for (int i = 0; i < 5; ++i) script.push_back(0);
    script.push_back(5);  // dumping off, diagnostics, restage
    for (const u16 v : {0, 1, 0, 0}) half(v);
    const std::string toml = "game_ids = [\"SLUS-01234\"]\n";
    seed_files("texpack_session", "keyed",
               {{"texture-pack.toml", Bytes(toml.begin(), toml.end())}, {"script", script},
                {image, texture_images::png(4, 4, texture_images::pattern(4, 4))}});
    seed_files("texpack_session", "hash_named",
               {{"texture-pack.toml", {}}, {"script", script}, {"Hashes.ini", {}},
                {hashed, texture_images::png(4, 4, texture_images::pattern(4, 4))}});

    // The residency target: a record of its own session, after an upload its pack replaces.
    std::fill(halcyne_fuzz::session_vram().begin(), halcyne_fuzz::session_vram().end(), 0);
    gpu_hd_textures_set_vram(halcyne_fuzz::session_vram().data());
    if (!gpu_hd_textures_configure(halcyne_fuzz::residency_pack_folder().c_str(), 1, 0, nullptr, 0))
        throw std::runtime_error("residency session");
    auto residency = [&](const std::string& name) {
        u8* data = nullptr;
        size_t size = 0;
        if (!gpu_hd_textures_residency_save(&data, &size)) throw std::runtime_error("residency record");
        seed("texpack_residency", name, Bytes(data, data + size));
        std::free(data);
    };
    residency("empty");
    gpu_hd_textures_track_upload(8, 8, 16, 4);
    gpu_hd_textures_track_upload(1020, 510, 8, 4);
    residency("two_uploads");
    gpu_hd_textures_shutdown();
}

}  // namespace

int main(int argc, char** argv) {
    const char* usage =
        "usage: halcyne-fuzz-seeds OUT [--chdman PATH] [--elf PATH] [--exe PATH] [--generator MANIFEST IMAGE]...\n";
    if (argc < 2) {
        std::fputs(usage, stderr);
        return 2;
    }
    std::string chdman, elf, exe;
    std::vector<std::pair<std::string, std::string>> generator;
    for (int i = 2; i < argc; ++i) {
        const std::string key = argv[i];
        const int left = argc - i - 1;
        if (key == "--chdman" && left >= 1) {
            chdman = argv[++i];
        } else if (key == "--elf" && left >= 1) {
            elf = argv[++i];
        } else if (key == "--exe" && left >= 1) {
            exe = argv[++i];
        } else if (key == "--generator" && left >= 2) {
            generator.push_back({argv[i + 1], argv[i + 2]});
            i += 2;
        } else {
            std::fputs(usage, stderr);
            return 2;
        }
    }
    try {
        g_out = argv[1];
        fs::remove_all(g_out);
        fs::create_directories(g_out);
        const fs::path work = g_out / ".work";
        fs::create_directories(work);

        const Discs d = make_discs(work, chdman);
        seed_files("cue_sheet", "single", d.single);
        seed_files("cue_sheet", "per_track", d.per_track);
        seed_files("disc_image", "single", d.single);
        seed_files("disc_image", "per_track", d.per_track);
        seed_files("disc_image", "raw", {{"disc.bin", d.raw}});
        seed_files("disc_image", "cooked", {{"disc.iso", d.cooked}});
        seed_files("disc_identity", "single", d.single);
        seed_files("disc_identity", "raw", {{"disc.bin", d.raw}});
        seed_files("cdrom_drive", "read", {{"script", drive_read_script()}, d.data_only[0], d.data_only[1]});
        Files audio = {{"script", drive_audio_script()}};
        audio.insert(audio.end(), d.single.begin(), d.single.end());
        seed_files("cdrom_drive", "audio", audio);
        for (const auto& [name, bytes] : d.chds) {
            seed("chd", name, bytes);
            seed_files("disc_identity", name, {{"disc.chd", bytes}});
        }
        donor_media_seeds(d);

        device_seeds();
        savestate_seeds();
        card_seeds(work);
        settings_seeds(work);
        host_file_seeds(work);
        render_seeds();
        exe_seeds(elf, exe);
        game_toml_seeds();
        bios_seeds();
        mod_seeds();
        seed("shard_elf", "tiny.so", tiny_shared_object());
        seed("shard_module_file", "tiny.so", tiny_shared_object());
        texpack_seeds();
        seed("mod_snapshot_blob", "two_providers_and_legacy", halcyne_fuzz::fuzz_mod_snapshot_blob_seed());
        seed("resident_cache", "two_files", halcyne_fuzz::fuzz_resident_cache_seed());
        // The generator's own inputs: each manifest with the image it translates.
        for (const auto& [manifest, image] : generator) {
            const std::string stem = fs::path(manifest).stem().string();
            seed_files("recompiler_image", stem, {{"manifest.toml", read_all(manifest)}, {"image.bin", read_all(image)}});
        }
        fs::remove_all(work);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "halcyne: fuzz seeds: %s\n", e.what());
        return 1;
    }
    return 0;
}
