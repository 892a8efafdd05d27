# The pad driver's name and the pad set-up's mode messages (0xBFC09C70-0xBFC09CF1), printed by
# the kernel's 0x44C8: the accepted mode with a1 = the report area, 0x10000001 without an
# argument, any other mode with a1 = the mode word.
        .org    0x9c70
        .asciz  "pad driver"
        .org    0x9c88
        .asciz  "pad: report area %x\n"
        .org    0x9cb0
        .asciz  "pad: mode 0x10000001 refused\n"
        .org    0x9cdc
        .asciz  "pad: mode %x refused\n"
