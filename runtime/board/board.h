// The console's power-on: one call brings every part of the machine up, in order, from nothing.
#pragma once

#include "psx_cpu.h"
#include "runtime/bus/bus.h"

struct MemcardSlotBinding;

struct PsxPowerOn {
    const char* bios_path = nullptr;               // the BIOS ROM image
    CPUState* cpu = nullptr;                       // the CPU context to reset and wire; none: left alone
    int pal = 0;                                   // video standard at power-on (1 PAL, 0 NTSC)
    int spu_shadow = 0;                            // the SPU's float shadow mix
    const char* disc = nullptr;                    // the drive's disc image text; none: empty drive
    const char* card_folder = nullptr;             // memory cards; no folder binds none
    const MemcardSlotBinding* cards = nullptr;     // both slots' bindings, or the defaults
};

// Loads the ROM and, when it loaded, resets the whole machine in this order: the device tables
// (the board's devices behind the bus, guest time and the interrupt controller, then the DMA
// channels' and the drive's own), memory, guest time, the CPU context with its GTE registers, the
// GPU, DMA and MDEC, the root counters, the interrupt controller and dispatch counters, the serial
// port, the SPU, the CD-ROM drive, the memory cards. A ROM that cannot be read changes nothing and is returned as it failed.
// What stands above the machine is its caller's: the renderer back end is chosen before (the
// GPU's reset starts it), pads, output gates, the mount check and the disc's video standard after.
BiosRomLoad psx_machine_power_on(const PsxPowerOn& p);

// Wires the board's devices to the bus's register decode, guest time and the interrupt
// controller, and the CPU's exception state to the controller (board.cpp, the one file that names
// every device). Power-on calls it first; it stays wired.
void psx_board_wire();
