# Boot shell entry (RAM 0x80030000-0x80030063, ROM 0x1FC0A500): raises the expansion-2 delay/size
# register to at least 0x00080000, clears the zero-initialised data and jumps to the main routine
# with a0 = 1 and a1 = the data's start. ra is left as it came: the main routine returns straight
# to whoever entered the shell.

        .org    0x80030000 - SBASE
shell_entry:
        lui     $t2, 0x1f80
        lw      $t2, 0x101c($t2)        # expansion-2 delay/size
        lui     $t0, 0x0008
        lui     $t1, 0x0001
shell_entry_raise:                      # 0x80030010
        slt     $at, $t2, $t0
        beq     $at, $zero, shell_entry_raised
        lui     $at, 0x1f80
        b       shell_entry_raise       # 0x8003001C
        add     $t2, $t2, $t1           # trapping add, never overflows from below
shell_entry_raised:                     # 0x80030024
        sw      $t2, 0x101c($at)
        nop                             # the clear loop starts at 0x80030044
        lui     $t0, %hi(SHELL_BSS)
        addiu   $t0, $t0, %lo(SHELL_BSS)
        lui     $t1, %hi(SHELL_BSS_END)
        addiu   $t1, $t1, %lo(SHELL_BSS_END)
        beq     $t0, $t1, shell_entry_go
        nop
shell_entry_clear:                      # 0x80030044
        sw      $zero, 0($t0)
        addiu   $t0, $t0, 4
        bne     $t0, $t1, shell_entry_clear
        nop
shell_entry_go:                         # 0x80030054
        lui     $a1, %hi(SHELL_DATA)
        addiu   $a1, $a1, %lo(SHELL_DATA)
        j       0x80030064              # the main routine
        addiu   $a0, $zero, 1
