# The boot sequence's default configuration (0xBFC095F8-0xBFC09603): threads, notification
# records and the executable's stack, taken when no configuration file names them.
        .org    0x95f8
        .word   4                       # TCB
        .word   16                      # EVENT
        .word   0x801fff00              # STACK
