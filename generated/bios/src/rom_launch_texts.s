# The texts of the load-and-run routine 0xBFC0648C (0xBFC09A3C-0xBFC09A77).
        .org    0x9a3c
        .asciz  "load failed\n"
        .org    0x9a4c
        .asciz  "program ended (%d)\n"
        .org    0x9a68
        .asciz  "system stopped\n"
