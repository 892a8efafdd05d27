# The game's boot executable text, 0x80010000-0x8003B7FF: one assembly unit, so that every
# routine sits at its fixed address. Each included file starts with .org at its first address
# (offset from 0x80010000); files follow in address order. What is not written is zero.
# README.md describes the layout and who owns which file.
        .set    noreorder
        .set    noat
        .set    nomacro

        .section .game, "ax", @progbits
        .include "node_transform.s"
        .include "node_transform_twin.s"
        .include "visibility_walk.s"
        .include "command_queue.s"
        .include "command_callbacks.s"
        .include "float_library.s"
        .include "program_start.s"
        .include "float_to_integer.s"
        .include "command_table.s"

        .org    0x2B800                 # the image ends at 0x8003B7FF
