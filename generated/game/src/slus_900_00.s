# The game's boot executable text, 0x80010000-0x8003B7FF: one assembly unit, so that every
# routine sits at its fixed address. Each included file starts with .org at its first address
# (offset from 0x80010000); files follow in address order. What is not written is zero.
# README.md describes the layout and who owns which file.
        .set    noreorder
        .set    noat
        .set    nomacro

        .section .game, "ax", @progbits
        .include "empty_routine.s"
        .include "library_texts.s"
        .include "memory_random.s"
        .include "absolute_value.s"
        .include "byte_fill.s"
        .include "print_entry.s"
        .include "vsync_wait.s"
        .include "gpu_driver_state.s"
        .include "program_start.s"
        .include "vsync_words.s"
        .include "gpu_driver_data.s"

        .org    0x2B800                 # the image ends at 0x8003B7FF
