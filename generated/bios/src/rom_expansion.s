# Expansion-ROM start 0xBFC0742C, the system error report 0xBFC07440 (kernel call A 0xA1) in the
# words the start leaves free, and the expansion-region check 0xBFC07484. Both checks look for an
# expansion ROM only when the word at 0xBFC00000 equals 0xBFC00000; in this image that word is
# the reset vector's first instruction, so both return at once.

        .org    0x742c
rom_expansion_start:
        jr      $ra
        nop

# ---- 0xBFC07440: kernel call A 0xA1, the system error report: a0 = the kind (0x42 'B' a boot
# error, 0x44 'D' a disc error), a1 = the code. Prints both; a disc error returns to the caller, a
# boot error ends in the halt loop 0xBFC08390 (the print returns there). Without a branch, so that
# the routine has no resume point. ----
        .org    0x7440
rom_system_error:
        xori    $t0, $a0, 0x42
        sltiu   $t0, $t0, 1             # 1 for a boot error
        subu    $t0, $zero, $t0         # all ones for a boot error
        lui     $t1, 0xbfc0
        ori     $t1, $t1, 0x8390        # the halt loop
        xor     $t1, $t1, $ra
        and     $t1, $t1, $t0
        xor     $ra, $ra, $t1           # ra = the halt loop for a boot error
        or      $a2, $a1, $zero
        or      $a1, $a0, $zero
        lui     $a0, 0xbfc1
        j       0xBFC04F64
        addiu   $a0, $a0, -0x6540       # 0xBFC09AC0

        .org    0x7484
rom_expansion_check:
        jr      $ra
        nop
