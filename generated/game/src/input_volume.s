# 0x8001FB5C-0x8001FC5F: the CD-input (a0's low byte 0) or external-input (1) volume, left a1
# and right a2, each clamped to at most 127 and scaled by 258, into an attribute record at sp+16
# that the attribute writer 0x800295E4 applies. t0 = left, t1 = right, t2 = the selector.

        .macro  iv_at address
        .if     (. - iv_base) - (\address - iv_base_at)
        .error  "input volume block out of place"
        .endif
        .endm

# The clamp of left (t0) and right (t1) to at most 127 and their stores x 258 at \off and \off+2.
        .macro  input_pair right, store, off
        sll     $v0, $t0, 16
        sra     $v0, $v0, 16
        slti    $v0, $v0, 128
        bne     $v0, $zero, \right
        sll     $t1, $t1, 16
        addiu   $t0, $zero, 127
\right:
        sra     $t1, $t1, 16
        slti    $v0, $t1, 128
        bne     $v0, $zero, \store
        nop
        addiu   $t1, $zero, 127
\store:
        sll     $v0, $t0, 16
        sra     $v0, $v0, 16
        sll     $v1, $v0, 7
        addu    $v1, $v1, $v0
        sll     $v1, $v1, 1
        sh      $v1, \off($sp)
        sll     $v0, $t1, 7
        addu    $v0, $v0, $t1
        sll     $v0, $v0, 1
        sh      $v0, \off+2($sp)
        nop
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
        input_pair input_volume_cd_right, input_volume_cd_store, 32   # 8001FB80-8001FBD7
input_volume_external:                  # 8001FBD8: the selector sign-extended
        sll     $v0, $t2, 24
        sra     $v0, $v0, 24
        addiu   $v1, $zero, 1
        bne     $v0, $v1, input_volume_apply
        addiu   $v0, $zero, 0xC00       # external left and right
        iv_at   0x8001FBEC
        sw      $v0, 16($sp)
        input_pair input_volume_ext_right, input_volume_ext_store, 44   # 8001FBF0-8001FC47
input_volume_apply:                     # 8001FC48
        jal     0x800295E4              # the attribute writer
        addiu   $a0, $sp, 16
        iv_at   0x8001FC50
        lw      $ra, 56($sp)
        nop
        jr      $ra
        addiu   $sp, $sp, 64
        iv_at   0x8001FC60
