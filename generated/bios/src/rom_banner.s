# The banner the initialisation routine writes to the expansion-2 byte port.
        .org    0x9f4c
rom_banner:
        .asciz  "DazeDUDE substitute BIOS\n"
