# The pad buffer set-up's message (0xBFC09B80), printed by the kernel's 0x40C4 with a1 =
# 0xBFC09C70, the driver's name in rom_pad_texts.s. Four bytes: the boot sequence's message
# 0xBFC09B84 follows.
        .org    0x9b80
        .asciz  "%s\n"
