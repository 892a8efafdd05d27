// Disc images: cue sheets and path resolution, the image reader with its ISO9660 walk, CHD
// files, disc identity with the CRC pass, and the drive on a fuzzed disc.
#include <algorithm>
#include <cstdlib>
#include <exception>
#include <span>
#include <vector>

#include "psx_cycles.h"
#include "runtime/cdrom/cdrom.h"
#include "runtime/cdrom/chd_file.h"
#include "runtime/cdrom/cue_sheet.h"
#include "runtime/cdrom/disc_identity.h"
#include "runtime/cdrom/disc_path.h"
#include "runtime/cdrom/iso_reader.h"
#include "tools/fuzz/fuzz_support.h"
#include "tools/fuzz/fuzz_targets.h"

namespace halcyne_fuzz {

namespace fs = std::filesystem;

namespace {

// Reads a bounded sample of what an image presents: the first sectors, the last ones, the
// table of contents and the file system one level deep.
void walk_image(PS1::ISOReader& r) {
    u8 cooked[2048];
    u8 raw[2352];
    u8 q[12];
    bool valid = false;
    const u32 count = r.GetSectorCount();
    for (u32 lba = 0; lba < std::min<u32>(count, 40); ++lba) {
        r.ReadSector(lba, cooked);
        r.ReadRawSector(lba, raw);
        r.ReadSubChannelQ(lba, q, &valid);
    }
    for (u32 back = 1; back <= std::min<u32>(count, 4); ++back) {
        r.ReadSector(count - back, cooked);
        r.ReadRawSector(count - back, raw);
    }
    r.ReadSector(count, cooked);
    r.ReadSector(0xFFFFFFFFu, cooked);
    for (size_t t = 0; t <= r.TrackCount() + 1; ++t) {
        r.TrackStartLBA(static_cast<int>(t));
        r.TrackPregapLBA(static_cast<int>(t));
        r.TrackIsAudio(static_cast<int>(t));
    }
    r.GetVolumeID();
    std::vector<u8> file(64 * 1024);
    for (const PS1::ISOFileEntry& e : r.ListFiles("")) {
        if (e.is_directory) {
            for (const PS1::ISOFileEntry& inner : r.ListFiles(e.name)) r.ReadFile(e.name + "/" + inner.name, file.data(), file.size());
        } else {
            r.ReadFile(e.name, file.data(), file.size());
        }
    }
    r.GetFileSize("SYSTEM.CNF");
}

// Whether a line of the sheet's text (without its line feed and CR) passes the sheet's bound.
bool has_line_past_the_bound(std::span<const u8> text) {
    size_t run = 0;
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == '\n') {
            const bool cr = run > 0 && text[i - 1] == '\r';
            if (run - (cr ? 1 : 0) > HalcyneV4::k_cue_line_max_bytes) return true;
            run = 0;
        } else {
            ++run;
        }
    }
    return false;
}

}  // namespace

int fuzz_cue_sheet(const u8* data, size_t size) {
    const std::vector<Part> parts = split_parts(data, size);
    const std::vector<fs::path> paths = write_parts(parts);
    const HalcyneV4::CueSheet sheet = HalcyneV4::parse_cue_sheet(paths[0]);
    // A line longer than any sheet needs refuses the whole sheet.
    if (sheet.ok && has_line_past_the_bound(parts[0].bytes)) std::abort();
    sheet.usable();
    sheet.has_non_binary_file();
    sheet.has_refused_file();
    sheet.data_file_index();
    for (const fs::path& p : paths) HalcyneV4::resolve_disc_path(p);
    return 0;
}

int fuzz_disc_image(const u8* data, size_t size) {
    const std::vector<fs::path> paths = write_parts(split_parts(data, size));
    bool raw = false;
    PS1::ISOReader::FirstFileIsRaw(paths[0].string(), &raw);
    PS1::ISOReader r;
    if (r.Open(paths[0].string())) walk_image(r);
    return 0;
}

int fuzz_chd(const u8* data, size_t size) {
    const fs::path path = fresh_scratch() / "disc.chd";
    write_file(path, {data, size});
    {
        HalcyneV4::ChdFile chd;
        try {
            chd.open(path.string());
            std::vector<u8> hunk(chd.header().hunk_bytes);
            const u32 hunks = std::min<u32>(static_cast<u32>(chd.map().size()), 64);
            for (u32 h = 0; h < hunks; ++h) {
                try {
                    chd.read_hunk(h, hunk.data());
                } catch (const HalcyneV4::ChdError&) {
                }
            }
            std::string text;
            for (u32 i = 0; i < 4; ++i) {
                chd.metadata_text(HalcyneV4::chd_tag("CHT2"), i, &text);
                chd.metadata_text(HalcyneV4::chd_tag("CHTR"), i, &text);
            }
        } catch (const HalcyneV4::ChdError&) {
        }
    }
    PS1::ISOReader r;
    if (r.Open(path.string())) walk_image(r);
    return 0;
}

int fuzz_disc_identity(const u8* data, size_t size) {
    const std::vector<fs::path> paths = write_parts(split_parts(data, size));
    static const char kFingerprint[] = "0000000000000000000000000000000000000000000000000000000000000000";
    HalcyneV4::NetplayDiscExpect expect;
    expect.require_full_cue = true;
    expect.track_count = 2;
    expect.check_leadout = true;
    expect.leadout = 1000;
    expect.fingerprint = kFingerprint;
    expect.fingerprint_len = 64;
    HalcyneV4::identify_disc(paths[0], "SLUS-00001", 0x12345678u, true, true, &expect);
    return 0;
}

namespace {

void nothing_raised(int, int) {}
bool no_dma() { return false; }
i32 s_audio_sum = 0;
void no_audio(const i16* frames, i32 count) {
    // Touch what the drive hands over, so that a bad frame count shows.
    for (i32 i = 0; i < 2 * count; ++i) s_audio_sum += frames[i];
}
void no_reset() {}
const CdromServices k_services = {nothing_raised, no_dma, no_audio, no_reset};

// Steps the drive the way the cycle core does: to its deadline, at most 16,384 cycles a step.
void step_drive(u64 cycles) {
    while (cycles) {
        u32 d = cdrom_cycles_to_irq(0xFF);
        if (d == 0) d = 1;
        const u64 step = std::min<u64>({static_cast<u64>(d), 16384, cycles});
        psx_cycle_count += step;
        cdrom_advance(static_cast<u32>(step));
        cycles -= step;
    }
}

// A script of port accesses, commands, DMA reads and time for the drive. Each step is one
// opcode byte and its operands.
void drive_script(Script& s) {
    u64 budget = 40'000'000;  // guest cycles: about a second and a quarter
    for (int steps = 0; steps < 512 && !s.done(); ++steps) {
        const u8 op = s.byte();
        const u32 port = 0x1F801800u + ((op >> 3) & 3);
        switch (op & 7) {
        case 0:
            cdrom_write(port, s.byte());
            break;
        case 1:
            cdrom_read(port);
            break;
        case 2: {  // a command with up to seven parameters
            cdrom_write(0x1F801800u, 0);
            const int n = (op >> 3) & 7;
            for (int i = 0; i < n; ++i) cdrom_write(0x1F801802u, s.byte());
            cdrom_write(0x1F801801u, s.byte());
            break;
        }
        case 3: {  // acknowledge every interrupt and drain the response
            cdrom_write(0x1F801800u, 1);
            cdrom_write(0x1F801803u, 0x1F);
            for (int i = 0; i < 16; ++i) cdrom_read(0x1F801801u);
            break;
        }
        case 4: {
            const u64 cycles = std::min<u64>(budget, (static_cast<u64>(s.half()) + 1) * 256);
            step_drive(cycles);
            budget -= cycles;
            break;
        }
        case 5: {
            const u32 words = s.byte() * 4u;
            for (u32 i = 0; i < words && cdrom_dma_ready(); ++i) cdrom_dma_read();
            cdrom_dma_sector_word_count();
            break;
        }
        case 6: {  // the data FIFO read byte by byte
            cdrom_write(0x1F801800u, 0);
            for (int i = 0; i < 32; ++i) cdrom_read(0x1F801802u);
            break;
        }
        default: {  // the drive's own snapshot taken and put back, as a save state would
            std::vector<u8> blob(cdrom_snapshot_bytes());
            cdrom_snapshot_write(blob.data());
            cdrom_snapshot_read(blob.data(), static_cast<u32>(blob.size()));
            break;
        }
        }
    }
}

}  // namespace

void drive_with_script(const char* disc, std::span<const u8> script_bytes, const std::span<const u8>* snapshot) {
    psx_cycle_count = 1000000;
    cdrom_set_services(&k_services);
    cdrom_init(disc);
    if (snapshot) cdrom_snapshot_read(snapshot->data(), static_cast<u32>(snapshot->size()));
    Script s(script_bytes);
    drive_script(s);
    cdrom_init(nullptr);
    cdrom_set_services(nullptr);
}

int fuzz_cdrom_drive(const u8* data, size_t size) {
    const std::vector<Part> parts = split_parts(data, size);
    const std::vector<fs::path> paths = write_parts(parts);
    drive_with_script(paths.size() > 1 ? paths[1].c_str() : nullptr, parts[0].bytes, nullptr);
    return 0;
}

}  // namespace halcyne_fuzz
