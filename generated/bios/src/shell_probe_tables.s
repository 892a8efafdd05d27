# The CD-ROM service routine's handler tables (RAM 0x800435B4-0x80043623): code addresses inside
# the routine, chosen by interrupt type and by probe state. A state that expects nothing of an
# interrupt goes to the common exit 0x80030E78 (the completion handler has dropped the status
# byte already) or, for an acknowledge, to 0x800312D4, which drops it.

        .org    SHELL_CD_IRQ_TABLE - SBASE
        .word   0x80030f84              # 1 data ready
        .word   0x80030fd0              # 2 completion
        .word   0x800312a0              # 3 acknowledge
        .word   0x800312d4              # 4 data end: nothing to do
        .word   0x80031388              # 5 error

        .org    SHELL_CD_DONE_TABLE - SBASE
        .word   0x80031014              # 1 Init: the second Init
        .word   0x80031038              # 2 second Init: GetTN
        .word   0x80030e78              # 3
        .word   0x80031058              # 4 GetID: Setmode
        .word   0x80030e78              # 5
        .word   0x80030e78              # 6
        .word   0x80030e78              # 7
        .word   0x80030e78              # 8
        .word   0x80031094              # 9 Pause: the volume descriptor check
        .word   0x80030e78              # 10
        .word   0x80030e78              # 11
        .word   0x80030e78              # 12
        .word   0x80031260              # 13 Pause: the directory scan

        .org    SHELL_CD_ACK_TABLE - SBASE
        .word   0x800312d4              # 1
        .word   0x800312d4              # 2
        .word   0x800312ec              # 3 GetTN: GetID
        .word   0x800312d4              # 4
        .word   0x80031310              # 5 Setmode: Setloc of the volume descriptor
        .word   0x80031344              # 6 Setloc: ReadN
        .word   0x800312d4              # 7
        .word   0x800312d4              # 8
        .word   0x800312d4              # 9
        .word   0x80031368              # 10 root Setloc: ReadN
