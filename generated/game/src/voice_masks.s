# 0x8002C768-0x8002C84B: the image word 0x80036FBC, a voice's envelope level, and the noise and
# reverb voice-enable masks through the voice-set pair writer 0x8002D958 and reader 0x8002DC18
# (noise: registers 0xCA, 0xCB; reverb: 0xCC, 0xCD).
        .org    0x8002C768 - 0x80010000
image_word:                             # 8002C768
        lui     $v0, 0x8003
        lw      $v0, 0x6FBC($v0)
        jr      $ra
        nop

# 8002C778: a0 = voice (not bounded), a1 = where the level goes; v0 = the level.
voice_envelope:
        lui     $v0, 0x8003
        lw      $v0, 0x193C($v0)
        sll     $a0, $a0, 4
        addu    $a0, $a0, $v0
        lhu     $v0, 12($a0)
        jr      $ra
        sh      $v0, 0($a1)

        .macro  voice_mask_call callee, first, second, low, high
        addiu   $sp, $sp, -24
        sw      $ra, 16($sp)
        addiu   \first, $zero, \low
        jal     \callee
        addiu   \second, $zero, \high
        lw      $ra, 16($sp)
        nop
        jr      $ra
        addiu   $sp, $sp, 24
        .endm

        .org    0x8002C798 - 0x80010000
noise_mask_set:                         # 8002C798: a0 = operation, a1 = voices
        voice_mask_call 0x8002D958, $a2, $a3, 0xCA, 0xCB
        .org    0x8002C7C8 - 0x80010000
reverb_mask_read:                       # 8002C7C8
        voice_mask_call 0x8002DC18, $a0, $a1, 0xCC, 0xCD
        .org    0x8002C7F8 - 0x80010000
reverb_mask_set:                        # 8002C7F8: a0 = operation, a1 = voices
        voice_mask_call 0x8002D958, $a2, $a3, 0xCC, 0xCD
        .org    0x8002C828 - 0x80010000
noise_mask_read:                        # 8002C828
        voice_mask_call 0x8002DC18, $a0, $a1, 0xCA, 0xCB
