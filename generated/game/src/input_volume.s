# 0x8001FB5C-0x8001FC5F: the CD-input (a0's low byte 0) or external-input (1) volume, left a1
# and right a2, each clamped to at most 127 and scaled by 258, into an attribute record at sp+16
# that the attribute writer 0x800295E4 applies. t0 = left, t1 = right, t2 = the selector.

        .macro  iv_at address
        .if     (. - iv_base) - (\address - iv_base_at)
        .error  "input volume block out of place"
        .endif
        .endm

        .org    0x8001FB5C - 0x80010000
        .set    iv_base, .
        .set    iv_base_at, 0x8001FB5C
input_volume:
        addiu   $sp, $sp, -64
        or      $t0, $a1, $zero
        or      $t1, $a2, $zero
        andi    $v0, $a0, 0xFF
        sw      $ra, 56($sp)
        bne     $v0, $zero, input_volume_external
        or      $t2, $a0, $zero
        iv_at   0x8001FB78
        addiu   $v0, $zero, 0xC0        # CD left and right
        sw      $v0, 16($sp)
        sll     $v0, $t0, 16
        sra     $v0, $v0, 16
        slti    $v0, $v0, 128
        bne     $v0, $zero, input_volume_cd_right
        sll     $t1, $t1, 16
        iv_at   0x8001FB94
        addiu   $t0, $zero, 127
input_volume_cd_right:                  # 8001FB98
        sra     $t1, $t1, 16
        slti    $v0, $t1, 128
        bne     $v0, $zero, input_volume_cd_store
        nop
        iv_at   0x8001FBA8
        addiu   $t1, $zero, 127
input_volume_cd_store:                  # 8001FBAC
        sll     $v0, $t0, 16
        sra     $v0, $v0, 16
        sll     $v1, $v0, 7
        addu    $v1, $v1, $v0
        sll     $v1, $v1, 1
        sh      $v1, 32($sp)            # record +16
        sll     $v0, $t1, 7
        addu    $v0, $v0, $t1
        sll     $v0, $v0, 1
        sh      $v0, 34($sp)            # record +18
        nop
input_volume_external:                  # 8001FBD8: the selector sign-extended
        sll     $v0, $t2, 24
        sra     $v0, $v0, 24
        addiu   $v1, $zero, 1
        bne     $v0, $v1, input_volume_apply
        addiu   $v0, $zero, 0xC00       # external left and right
        iv_at   0x8001FBEC
        sw      $v0, 16($sp)
        sll     $v0, $t0, 16
        sra     $v0, $v0, 16
        slti    $v0, $v0, 128
        bne     $v0, $zero, input_volume_ext_right
        sll     $t1, $t1, 16
        iv_at   0x8001FC04
        addiu   $t0, $zero, 127
input_volume_ext_right:                 # 8001FC08
        sra     $t1, $t1, 16
        slti    $v0, $t1, 128
        bne     $v0, $zero, input_volume_ext_store
        nop
        iv_at   0x8001FC18
        addiu   $t1, $zero, 127
input_volume_ext_store:                 # 8001FC1C
        sll     $v0, $t0, 16
        sra     $v0, $v0, 16
        sll     $v1, $v0, 7
        addu    $v1, $v1, $v0
        sll     $v1, $v1, 1
        sh      $v1, 44($sp)            # record +28
        sll     $v0, $t1, 7
        addu    $v0, $v0, $t1
        sll     $v0, $v0, 1
        sh      $v0, 46($sp)            # record +30
        nop
input_volume_apply:                     # 8001FC48
        jal     0x800295E4              # the attribute writer
        addiu   $a0, $sp, 16
        iv_at   0x8001FC50
        lw      $ra, 56($sp)
        nop
        jr      $ra
        addiu   $sp, $sp, 64
        iv_at   0x8001FC60
