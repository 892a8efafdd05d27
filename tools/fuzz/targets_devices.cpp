// Memory-card files through the serial port, and every device snapshot followed by register
// accesses through the bus.
#include <algorithm>
#include <vector>

#include "runtime/cdrom/cdrom.h"
#include "runtime/bus/bus.h"
#include "runtime/devices/dma.h"
#include "runtime/devices/mdec.h"
#include "runtime/devices/sio.h"
#include "runtime/devices/spu.h"
#include "runtime/devices/timers.h"
#include "runtime/gpu/gpu.h"
#include "tools/fuzz/fuzz_support.h"
#include "tools/fuzz/fuzz_targets.h"

namespace halcyne_fuzz {

namespace fs = std::filesystem;

namespace {

// One byte through the port the way a program exchanges it: write, let the shift finish, read
// the answer, wait for the acknowledge and clear it.
void card_byte(u8 b) {
    sio_write(SIO_REG_DATA, b);
    sio_advance(SIO_BYTE_SHIFT_CYCLES);
    sio_read(SIO_REG_DATA);
    sio_advance(SIO_ACK_DELAY_CYCLES);
    sio_write(SIO_REG_CTRL, sio_peek_ctrl() | 0x10);
    i_stat = 0;
}

void serial_script(Script& s) {
    static const u32 k_regs[] = {SIO_REG_DATA, SIO_REG_STAT, SIO_REG_MODE, SIO_REG_CTRL, SIO_REG_BAUD};
    std::vector<u8> image(MEMCARD_IMAGE_SIZE);
    // Guest time is bounded per input, as in the register scripts: an input is a few frames.
    u32 budget = 2'000'000;
    int saves = 0;
    for (int steps = 0; steps < 4096 && !s.done(); ++steps) {
        const u8 op = s.byte();
        const u32 reg = k_regs[(op >> 3) % 5];
        switch (op & 7) {
        case 0: sio_write(reg, s.half()); break;
        case 1: sio_read(reg); break;
        case 2: card_byte(s.byte()); break;
        case 3: sio_write(SIO_REG_CTRL, (op & 0x80) ? 0x3003 : 0x1003); break;  // select port 1 or 2
        case 4: sio_write(SIO_REG_CTRL, 0); break;
        case 5: {
            const u32 cycles = std::min<u32>(budget, s.half());
            sio_advance(cycles);
            budget -= cycles;
            break;
        }
        case 6:
            // A flush and an import write a card file to disk and sync it: a few per input
            // reach every path without making the input a disk benchmark.
            if (saves < 4) {
                memcard_flush_all();
                ++saves;
            }
            break;
        default:
            if (!(op & 0x80)) {
                memcard_export_raw((op >> 6) & 1, image.data());
            } else if (saves < 4) {
                memcard_import_raw((op >> 6) & 1, image.data());
                ++saves;
            }
            break;
        }
    }
}

}  // namespace

int fuzz_memcard(const u8* data, size_t size) {
    // The card file of slot 1, then the serial-port script; slot 2 holds the same file's copy.
    const std::vector<Part> parts = split_parts(data, size);
    std::vector<Part> files = {parts[0]};
    files.push_back({"copy.mcd", parts[0].bytes});
    const std::vector<fs::path> paths = write_parts(files);
    MemcardSummary summary{};
    memcard_summary_path(paths[0].c_str(), &summary);
    reset_machine();
    memcard_set_extension_codec(nullptr, nullptr);
    const MemcardSlotBinding bindings[2] = {{paths[0].c_str(), 1}, {paths[1].c_str(), 1}};
    memcard_init_slots(paths[0].parent_path().c_str(), bindings);
    Script s(parts.size() > 1 ? parts[1].bytes : std::span<const u8>());
    serial_script(s);
    memcard_flush_all();
    memcard_init_slots(nullptr, nullptr);
    return 0;
}

namespace {

struct Window {
    u32 base;
    u32 size;
};

// A block transfer longer than the DMA controller's limit halts the machine by design (a guest
// that asks for one has lost its way); scripts keep every channel's block count under it so that
// the run goes on to the paths behind it.
void keep_dma_lengths_sane() {
    for (u32 n = 0; n < 7; ++n) {
        const u32 at = 0xA0000000u | (0x1F801084u + 0x10u * n);
        const u32 bcr = psx_read_word(at);
        const u32 size = (bcr & 0xFFFFu) ? (bcr & 0xFFFFu) : 0x10000u;
        const u32 count = (bcr >> 16) ? (bcr >> 16) : 0x10000u;
        if (static_cast<u64>(size) * count > DMA_MAX_TRANSFER_WORDS)
            psx_write_word(at, (bcr & 0xFFFFu) | ((DMA_MAX_TRANSFER_WORDS / size) << 16));
    }
}

// Register accesses through the bus into the device's window (and the DMA window, which moves
// words to and from the device), with guest time between them.
void bus_script(Script& s, Window own, u32 budget) {
    const Window dma = {0x1F801080u, 0x80};
    for (int steps = 0; steps < 1024 && !s.done(); ++steps) {
        keep_dma_lengths_sane();
        const u8 op = s.byte();
        const Window w = (op & 0x80) ? dma : own;
        const u32 at = 0xA0000000u | (w.base + s.half() % w.size);
        switch (op & 7) {
        case 0: psx_write_word(at & ~3u, s.word()); break;
        case 1: psx_read_word(at & ~3u); break;
        case 2: psx_write_half(at & ~1u, s.half()); break;
        case 3: psx_read_half(at & ~1u); break;
        case 4: psx_write_byte(at, s.byte()); break;
        case 5: psx_read_byte(at); break;
        default: {
            const u32 cycles = std::min<u32>(budget, (s.half() + 1u) * 64u);
            run_devices(cycles);
            budget -= cycles;
            break;
        }
        }
    }
}

// Guest time is bounded per input: a few frames reach every path.
constexpr u32 k_script_cycles = 2'000'000;

template <typename Read>
int snapshot_target(const u8* data, size_t size, Read read, Window own, u32 budget = k_script_cycles) {
    // The blob, then the register script.
    const std::vector<Part> parts = split_parts(data, size);
    reset_machine();
    read(parts[0].bytes.data(), static_cast<u32>(parts[0].bytes.size()));
    Script s(parts.size() > 1 ? parts[1].bytes : std::span<const u8>());
    bus_script(s, own, budget);
    return 0;
}

}  // namespace

int fuzz_snapshot_dma(const u8* data, size_t size) {
    return snapshot_target(data, size, dma_snapshot_read, {0x1F801080u, 0x80});
}

int fuzz_snapshot_mdec(const u8* data, size_t size) {
    return snapshot_target(
        data, size,
        [](const u8* d, u32 n) {
            if (mdec_snapshot_validate(d, n)) mdec_snapshot_read(d, n);
        },
        {0x1F801820u, 8});
}

int fuzz_snapshot_timers(const u8* data, size_t size) {
    return snapshot_target(data, size, timers_snapshot_read, {0x1F801100u, 0x30});
}

int fuzz_snapshot_sio(const u8* data, size_t size) {
    return snapshot_target(
        data, size,
        [](const u8* d, u32 n) {
            if (sio_snapshot_validate(d, n)) sio_snapshot_read(d, n);
        },
        // While a card transfer makes progress the vblank is held and stays due, so the devices
        // are stepped one cycle at a time: a tenth of the time of the other scripts.
        {0x1F801040u, 0x10}, k_script_cycles / 10);
}

int fuzz_snapshot_spu(const u8* data, size_t size) {
    return snapshot_target(
        data, size,
        [](const u8* d, u32 n) {
            if (spu_snapshot_len_ok(n)) spu_snapshot_read(d, n);
        },
        {0x1F801C00u, 0x400});
}

int fuzz_snapshot_spu_cd(const u8* data, size_t size) {
    return snapshot_target(data, size, spu_cd_snapshot_read, {0x1F801C00u, 0x400});
}

int fuzz_snapshot_gpu(const u8* data, size_t size) {
    return snapshot_target(data, size, gpu_snapshot_read, {0x1F801810u, 8});
}

int fuzz_snapshot_cdrom(const u8* data, size_t size) {
    // The blob, then a drive script as the drive target reads it, with no disc in the drive.
    const std::vector<Part> parts = split_parts(data, size);
    drive_with_script(nullptr, parts.size() > 1 ? parts[1].bytes : std::span<const u8>(), &parts[0].bytes);
    return 0;
}

}  // namespace halcyne_fuzz
