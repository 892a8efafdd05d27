# The sound unit's interrupt hook, 0x80027DAC-0x80027DCF: a0 = the routine (0: none) becomes the
# handler of interrupt 9 through the interrupt registration 0x8001E318, whose answer it returns.
        .org    0x80027DAC - 0x80010000
        addiu   $sp, $sp, -0x18         # 80027DAC
        sw      $ra, 0x10($sp)
        addu    $a1, $a0, $zero
        jal     0x8001E318              # 80027DB8
        addiu   $a0, $zero, 9
        lw      $ra, 0x10($sp)          # 80027DC0
        nop
        jr      $ra
        addiu   $sp, $sp, 0x18          # 80027DCC
