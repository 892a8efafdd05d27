# The sound library's time-out message (0x8001658C) and the three waits it names: the SPU
# initialisation's settle wait (0x8001659C) and the data-port write's chunk and final waits
# (0x800165AC, 0x800165C0). Each text fits before the next address.
        .org    0x658C
sound_timeout_format:                   # 8001658C
        .asciz  "SPU %s timeout\n"
        .org    0x659C
        .asciz  "initialisation"
        .org    0x65AC
        .asciz  "data port chunk"
        .org    0x65C0
        .asciz  "data port end"
