# The I_MASK bits of the four root counters (0xBFC0A2CC-0xBFC0A2DB), read by the root counter
# start and stop routines of the kernel: timer 0, timer 1, timer 2, vertical blank.
        .org    0xa2cc
counter_masks:
        .word   0x10, 0x20, 0x40, 0x01
