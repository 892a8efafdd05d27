# The boot sequence's data after the pad driver's message (0xBFC09B84-0xBFC09C1B): the load and
# launch messages and the 8 banner bytes.
        .org    0x9b84
        .asciz  "entry %x, text %x, %d bytes\n"    # a1 entry, a2 text address, a3 size
        .org    0x9bb0
        .asciz  "start %x, stack %x\n"              # a1 entry, a2 configured stack
        .org    0x9bd8
        .asciz  "stack base %x, size %x\n"
        .org    0x9c04
        .asciz  "program ended\n"
        .org    0x9c14
        .ascii  "DazeDUDE"
