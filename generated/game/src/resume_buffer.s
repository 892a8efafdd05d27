# The resume buffer save and the kernel B-function 0x19 stub, 0x80027DFC-0x80027E47. The stub's
# word after its delay slot is a dispatch entry that runs on into the DMA layer's set-up.
        .org    0x80027DFC - 0x80010000
        sw      $ra, 0($a0)             # 80027DFC: ra, gp, sp, fp, s0-s7
        sw      $gp, 0x2C($a0)
        sw      $sp, 4($a0)
        sw      $fp, 8($a0)
        sw      $s0, 0x0C($a0)          # 80027E0C
        sw      $s1, 0x10($a0)
        sw      $s2, 0x14($a0)
        sw      $s3, 0x18($a0)
        sw      $s4, 0x1C($a0)          # 80027E1C
        sw      $s5, 0x20($a0)
        sw      $s6, 0x24($a0)
        sw      $s7, 0x28($a0)
        addu    $v0, $zero, $zero       # 80027E2C
        jr      $ra
        nop
        addiu   $t2, $zero, 0xB0        # 80027E38: B-function 0x19, install the buffer
        jr      $t2
        addiu   $t1, $zero, 0x19
        nop                             # 80027E44
