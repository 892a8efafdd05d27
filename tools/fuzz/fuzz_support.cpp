/*
 * Cuts a flat fuzz input into named parts, stores them as files in a scratch folder, and brings
 * the emulated machine back to a start state between runs. split_parts yields views into the
 * input, so the input must outlive them; write_parts copies them to disk. The scratch folder is
 * made on first use and removed at exit, while its "in" subfolder is emptied for each set of
 * parts. The machine state is global, so reset_machine has to run before a target uses the
 * devices.
 */
#include "tools/fuzz/fuzz_support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "psx_cpu.h"
#include "runtime/cdrom/cdrom.h"
#include "runtime/bus/bus.h"
#include "runtime/bus/cycles.h"
#include "runtime/devices/dma.h"
#include "runtime/devices/mdec.h"
#include "runtime/devices/sio.h"
#include "runtime/devices/spu.h"
#include "runtime/devices/timers.h"
#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_render.h"

namespace halcyne_fuzz {

namespace fs = std::filesystem;

namespace {

bool name_char(u8 c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' || c == '.' ||
           c == '_' || c == '(' || c == ')' || c == '-';
}

// "A.BIN\nxyz" gives the name A.BIN and the bytes xyz. If the first line is no valid name, the
// whole input, that line included, becomes the content of "part" plus the index. Slashes, "." and
// ".." are refused, so a name stays a plain entry of the folder.
Part make_part(std::span<const u8> bytes, size_t index) {
    Part p;
    const u8* nl = static_cast<const u8*>(std::memchr(bytes.data(), '\n', bytes.size()));
    if (nl) {
        const size_t len = static_cast<size_t>(nl - bytes.data());
        bool ok = len > 0 && len <= 64;
        for (size_t i = 0; ok && i < len; ++i) ok = name_char(bytes[i]);
        std::string name(reinterpret_cast<const char*>(bytes.data()), ok ? len : 0);
        if (ok && name != "." && name != "..") {
            p.name = std::move(name);
            p.bytes = bytes.subspan(len + 1);
            return p;
        }
    }
    p.name = "part" + std::to_string(index);
    p.bytes = bytes;
    return p;
}

fs::path s_scratch_root;
fs::path s_scratch;

void remove_scratch() {
    std::error_code ec;
    if (!s_scratch_root.empty()) fs::remove_all(s_scratch_root, ec);
}

}  // namespace

std::vector<Part> split_parts(const u8* data, size_t size) {
    std::vector<Part> parts;
    std::span<const u8> rest(data, size);
    // Leaves room for the final part, which takes all that remains, further delimiters included.
    // Empty input still gives one part.
    while (parts.size() + 1 < k_max_parts) {
        const void* hit = ::memmem(rest.data(), rest.size(), k_part_delimiter.data(), k_part_delimiter.size());
        if (!hit) break;
        const size_t len = static_cast<size_t>(static_cast<const u8*>(hit) - rest.data());
        parts.push_back(make_part(rest.first(len), parts.size()));
        rest = rest.subspan(len + k_part_delimiter.size());
    }
    parts.push_back(make_part(rest, parts.size()));
    return parts;
}

// split_parts restores the same list only if the names pass make_part, the contents hold no
// delimiter and the count stays within k_max_parts.
std::vector<u8> join_parts(const std::vector<std::pair<std::string, std::vector<u8>>>& files) {
    std::vector<u8> out;
    for (size_t i = 0; i < files.size(); ++i) {
        if (i) out.insert(out.end(), k_part_delimiter.begin(), k_part_delimiter.end());
        out.insert(out.end(), files[i].first.begin(), files[i].first.end());
        out.push_back('\n');
        out.insert(out.end(), files[i].second.begin(), files[i].second.end());
    }
    return out;
}

const fs::path& scratch_root() {
    if (s_scratch_root.empty()) {
        std::string base = fs::temp_directory_path().string() + "/halcyne-fuzz-XXXXXX";
        // mkdtemp replaces the X characters in place, so base holds the real path afterwards.
        if (!::mkdtemp(base.data())) throw std::runtime_error("cannot make a scratch folder in " + base);
        s_scratch_root = base;
        s_scratch = s_scratch_root / "in";
        std::atexit(remove_scratch);
    }
    return s_scratch_root;
}

const fs::path& fresh_scratch() {
    scratch_root();
    std::error_code ec;
    fs::remove_all(s_scratch, ec);
    fs::create_directory(s_scratch);
    return s_scratch;
}

void write_file(const fs::path& path, std::span<const u8> bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) throw std::runtime_error("cannot write " + path.string());
    const bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    std::fclose(f);
    if (!ok) throw std::runtime_error("cannot write " + path.string());
}

// Empties the folder first, so paths from an earlier call no longer hold their files.
std::vector<fs::path> write_parts(const std::vector<Part>& parts) {
    const fs::path& dir = fresh_scratch();
    std::vector<fs::path> paths;
    for (const Part& p : parts) {
        paths.push_back(dir / p.name);
        // A later part of the same name replaces the earlier one, as a second write would.
        write_file(paths.back(), p.bytes);
    }
    return paths;
}

namespace {

void nothing_raised(int, int) {}
bool no_dma() { return false; }
void no_audio(const i16*, i32) {}
void no_reset() {}
const CdromServices k_quiet_cdrom = {nothing_raised, no_dma, no_audio, no_reset};

// Static storage, because reset_machine hands out its address.
u32 s_sr = 0;

}  // namespace

void reset_machine() {
    static bool loaded = false;
    if (!loaded) {
        // Kept in the root folder, since fresh_scratch would delete it from "in". The ROM is
        // loaded once; later resets only clear the RAM.
        const fs::path rom = scratch_root() / "rom.bin";
        write_file(rom, std::vector<u8>(PSX_BIOS_ROM_BYTES, 0));
        psx_ram_reset_size_request();
        memory_init(rom.c_str());
        loaded = true;
    } else {
        std::memset(memory_get_ram_ptr(), 0, memory_get_ram_bytes());
    }
    psx_cycles_reset_for_boot();
    psx_cycles_set_device_timing(nullptr);
    psx_bus_set_devices(nullptr);
    memory_set_sr_ptr(&s_sr);
    s_sr = 0;
    dma_set_devices(nullptr);
    cdrom_set_services(&k_quiet_cdrom);
    gr_set_backend(0);
    gpu_set_power_on_video_mode(0);
    gpu_init();
    dma_init();
    // The decoder checks its vector kernels against the reference on every start, which would
    // take most of each run; after the first start its fresh state comes back from a snapshot.
    static std::vector<u8> s_fresh_mdec;
    // A snapshot that can't be read back also leads to a full start and a new snapshot.
    if (s_fresh_mdec.empty() || !mdec_snapshot_read(s_fresh_mdec.data(), static_cast<u32>(s_fresh_mdec.size()))) {
        mdec_init();
        s_fresh_mdec.assign(mdec_snapshot_bytes(), 0);
        mdec_snapshot_write(s_fresh_mdec.data());
    }
    timers_init();
    spu_shadow_set_enabled(0);
    spu_set_pcm_overlay(nullptr);
    spu_set_output_gate(nullptr);
    spu_init();
    sio_set_legacy_cfg(0);
    sio_init();
    cdrom_init(nullptr);
    i_stat = 0;
    i_mask = 0;
}

// Advances in steps of at most 2048 cycles: 5000 runs as 2048, 2048 and 904.
void run_devices(u32 cycles) {
    while (cycles) {
        const u32 step = cycles < 2048 ? cycles : 2048;
        psx_cyc_commit(step);
        cycles -= step;
    }
}

}  // namespace halcyne_fuzz
