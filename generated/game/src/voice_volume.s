# 0x8001FC9C-0x8001FDDF: a voice's volume pair into the per-voice table (0x800CB940, 16 bytes a
# voice; the update flags 0x800CBAC4, a byte a voice), the voice-volume switch 0x800CC144 on and
# off, the main volume through an attribute record for 0x800295E4, and the mute request for the
# mute switch 0x8002A154. Volumes are scaled by 129 as (x << 7) + x.

        .macro  vv_at address
        .if     (. - vv_base) - (\address - vv_base_at)
        .error  "voice volume block out of place"
        .endif
        .endm

        .org    0x8001FC9C - 0x80010000
        .set    vv_base, .
        .set    vv_base_at, 0x8001FC9C
# 8001FC9C: a0 = voice (low half, below 24), a1 = left, a2 = right; v0 = 0, or -1.
voice_volume:
        andi    $v1, $a0, 0xFFFF
        sltiu   $v1, $v1, 24
        sll     $a0, $a0, 16
        bne     $v1, $zero, voice_volume_store
        or      $v0, $zero, $zero
        vv_at   0x8001FCB0
        beq     $zero, $zero, voice_volume_exit
        addiu   $v0, $zero, -1
voice_volume_store:                     # 8001FCB8
        sra     $a0, $a0, 16            # the voice
        sll     $v1, $a2, 16
        sra     $v1, $v1, 16
        sll     $a2, $v1, 7
        addu    $a2, $a2, $v1           # right x 129
        sll     $t0, $a0, 4
        lui     $t1, 0x800D
        addiu   $t1, $t1, -0x46BE       # 0x800CB942
        addu    $t1, $t0, $t1
        sh      $a2, 0($t1)
        lui     $t2, 0x800D
        addiu   $t2, $t2, -0x453C       # 0x800CBAC4
        addu    $t2, $a0, $t2
        lbu     $t3, 0($t2)
        sll     $v1, $a1, 16
        sra     $v1, $v1, 16
        sll     $a1, $v1, 7
        addu    $a1, $a1, $v1           # left x 129
        lui     $t1, 0x800D
        addiu   $t1, $t1, -0x46C0       # 0x800CB940
        addu    $t1, $t0, $t1
        sh      $a1, 0($t1)
        ori     $t3, $t3, 3             # both sides written
        sb      $t3, 0($t2)
voice_volume_exit:                      # 8001FD18
        jr      $ra
        nop

        .org    0x8001FD2C - 0x80010000
        .set    vv_base, .
        .set    vv_base_at, 0x8001FD2C
volume_switch_on:                       # 8001FD2C
        addiu   $v0, $zero, 1
        lui     $v1, 0x800D
        jr      $ra
        sh      $v0, -0x3EBC($v1)       # 0x800CC144
volume_switch_off:                      # 8001FD3C
        lui     $v1, 0x800D
        jr      $ra
        sh      $zero, -0x3EBC($v1)

        .org    0x8001FD4C - 0x80010000
        .set    vv_base, .
        .set    vv_base_at, 0x8001FD4C
# 8001FD4C: the main volume, left a0 and right a1, each x 129, no clamping.
main_volume:
        addiu   $sp, $sp, -64
        addiu   $v0, $zero, 3           # main left and right
        sw      $v0, 16($sp)
        sll     $v1, $a0, 16
        sra     $v1, $v1, 16
        sll     $v0, $v1, 7
        addu    $v0, $v0, $v1
        sh      $v0, 20($sp)            # record +4
        sll     $v1, $a1, 16
        sra     $v1, $v1, 16
        sll     $v0, $v1, 7
        addu    $v0, $v0, $v1
        sw      $ra, 56($sp)
        addiu   $a0, $sp, 16
        jal     0x800295E4
        sh      $v0, 22($sp)            # record +6
        vv_at   0x8001FD8C
        lw      $ra, 56($sp)
        nop
        jr      $ra
        addiu   $sp, $sp, 64

# 8001FD9C: the mute request: a0's low byte, sign-extended, 0 or 1 for the mute switch; any
# other answers 1.
mute_request:
        addiu   $sp, $sp, -24
        sll     $v0, $a0, 24
        sra     $a0, $v0, 24
        beq     $a0, $zero, mute_request_zero
        sw      $ra, 16($sp)
        vv_at   0x8001FDB0
        addiu   $v0, $zero, 1
        beq     $a0, $v0, mute_request_call
        nop
        vv_at   0x8001FDBC
        beq     $zero, $zero, mute_request_exit
        nop
mute_request_zero:                      # 8001FDC4
        or      $a0, $zero, $zero
mute_request_call:                      # 8001FDC8
        jal     0x8002A154
        nop
mute_request_exit:                      # 8001FDD0
        lw      $ra, 16($sp)
        nop
        jr      $ra
        addiu   $sp, $sp, 24
        vv_at   0x8001FDE0
