# Texts of the thread table set-up (0xBFC09A78, a1 = the thread count) and of the configuration
# value (0xBFC09A84, a1 = the key, a2 = the value), printed through the formatted output.
        .org    0x9a78
        .asciz  "threads %d\n"
        .org    0x9a84
        .asciz  "%s = %x\n"
