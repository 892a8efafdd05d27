# The disc probe's boot file names (RAM 0x800434E8-0x80043501): the directory scan compares a
# record's identifier with the first over 9 bytes, with the second over 12.

        .org    SHELL_BOOT_NAME_EXE - SBASE
        .asciz  "PSX.EXE;1"
        .org    SHELL_BOOT_NAME_CNF - SBASE
        .asciz  "SYSTEM.CNF;1"
