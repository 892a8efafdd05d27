# The boot path texts the boot driver joins: "cdrom:SYSTEM.CNF;1" and "cdrom:PSX.EXE;1".
        .org    0x9c1c
        .asciz  "cdrom:"
        .org    0x9c24
        .asciz  "SYSTEM.CNF;1"
        .org    0x9c34
        .asciz  "PSX.EXE;1"
