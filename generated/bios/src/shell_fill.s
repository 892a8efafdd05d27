# Byte fill (RAM 0x80030C60-0x80030C83, ROM 0x1FC0B160): stores the low byte of a1 into the a2
# bytes from a0, one byte store each in ascending order; returns v0 = a0. The music player's
# module loader clears its channel records with it.

        .org    0x80030c60 - SBASE
shell_fill:
        or      $v0, $a0, $zero
        addu    $a2, $a0, $a2           # end
        or      $v1, $a0, $zero
shell_fill_test:                        # 0x80030C6C
        bne     $v1, $a2, shell_fill_store
        addiu   $v1, $v1, 1
        jr      $ra                     # 0x80030C74
        nop
shell_fill_store:                       # 0x80030C7C
        b       shell_fill_test
        sb      $a1, -1($v1)
