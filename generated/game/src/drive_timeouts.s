# The drive layer's timeout table, 0x80035CA8-0x80035D27: one word per command byte 0-31, the
# timeout in units of 60 ticks, 0 for the default of 30. The slow commands (init, the two
# seeks, reading the table of contents) get two units.
        .org    0x80035CA8 - 0x80010000
drive_timeouts:                         # 80035CA8
        .word   0, 0, 0, 0, 0, 0, 0, 0          # 0x00-0x07
        .word   0, 0, 2, 0, 0, 0, 0, 0          # 0x08-0x0F
        .word   0, 0, 0, 0, 0, 2, 2, 0          # 0x10-0x17
        .word   0, 0, 0, 0, 0, 0, 2, 0          # 0x18-0x1F
