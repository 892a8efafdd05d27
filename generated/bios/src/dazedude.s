# The substitute BIOS image: one assembly unit, so that every routine sits at its fixed address.
# Each included file starts with .org at its first address; files follow in address order.
        .set    noreorder
        .set    noat
        .set    nomacro

        .section .rom, "ax", @progbits
        .include "rom_reset.s"
