# The sound driver's voice service tick (0x80029C84-0x8002A147), once per sequencer tick: the
# envelopes of the owned voices sampled into the 16-entry silence ring, voices silent on ring
# entries 0-14 released, key-ons dropped that are also keyed off, the two voice hooks, the
# attribute flush of the voices whose shadow registers changed, key-off then key-on, the owned
# voices' reverb and noise bits set to the wanted masks, the one-tick masks cleared. The driver's
# words lie below 0x800D0000 (reached as negative offsets from it): the ring position 0x800CBAC0,
# the ring 0x800CBADC, the voice records 0x800CBB1C (0x38 bytes), the register shadows
# 0x800CB940 (16 bytes), the dirty bytes 0x800CBAC4, the masks 0x800CC05C-0x800CC078, the hooks
# 0x800CC07C and 0x800CC080, the silence check switch 0x800CC228 and the voice count 0x800CC22C.
# s0 the voice, s1 its record, s2 voice 0's record, s3 the silent mask, s4 the shadow, s5 the
# dirty byte, s6 the owned mask, s7 a wanted mask. The attribute record is built at sp+0x10.
        .org    0x80029C84 - 0x80010000
voice_service:
        addiu   $sp, $sp, -0x78
        sw      $s0, 0x50($sp)
        sw      $s1, 0x54($sp)
        sw      $s2, 0x58($sp)
        sw      $s3, 0x5C($sp)
        sw      $s4, 0x60($sp)
        sw      $s5, 0x64($sp)
        sw      $s6, 0x68($sp)
        sw      $s7, 0x6C($sp)
        sw      $ra, 0x70($sp)
# The ring moves on; its new entry starts empty.
        lui     $v1, 0x800D
        lw      $v0, -0x4540($v1)       # the ring position
        nop
        addiu   $v0, $v0, 1
        andi    $v0, $v0, 0xF
        sw      $v0, -0x4540($v1)
        sll     $v0, $v0, 2
        lui     $a0, 0x800D
        addiu   $a0, $a0, -0x4524       # the ring
        addu    $v0, $v0, $a0
        sw      $zero, 0($v0)
# Each owned voice's envelope level; a silent one is marked in the ring's new entry.
        lui     $s2, 0x800D
        lui     $v0, 0x800D
        lb      $v0, -0x3DD4($v0)       # the voice count
        addiu   $s2, $s2, -0x44E4       # voice 0's record
        blez    $v0, tick_release
        addu    $s0, $zero, $zero
tick_sample:                            # 80029CF0
        sll     $v0, $s0, 3
        subu    $v0, $v0, $s0
        sll     $v0, $v0, 3
        addu    $s1, $v0, $s2
        addu    $a0, $s0, $zero
        jal     0x8002C778              # the envelope level into the record
        addiu   $a1, $s1, 6
        lhu     $v0, 6($s1)             # 80029D0C
        nop
        bne     $v0, $zero, tick_sampled
        nop
        lui     $v1, 0x800D
        lw      $v0, -0x4540($v1)       # the position, read again
        lui     $a0, 0x800D
        addiu   $a0, $a0, -0x4524
        sll     $v0, $v0, 2
        addu    $a0, $a0, $v0
        lw      $v0, 0($a0)
        addiu   $v1, $zero, 1
        sllv    $v1, $v1, $s0
        or      $v0, $v0, $v1
        sw      $v0, 0($a0)
tick_sampled:
        addiu   $s0, $s0, 1
        lui     $v0, 0x800D
        lb      $v0, -0x3DD4($v0)
        nop
        slt     $v0, $s0, $v0
        bne     $v0, $zero, tick_sample
        nop
# Voices silent on every tick that wrote ring entries 0-14 are released.
tick_release:
        lui     $v0, 0x800D
        lb      $v0, -0x3DD8($v0)       # the silence check switch
        nop
        bne     $v0, $zero, tick_keys
        addiu   $s3, $zero, -1
        lui     $a0, 0x800D
        addiu   $a0, $a0, -0x4524       # entries 0-14; entry 15 is not taken in
        addu    $v1, $zero, $zero
tick_ring_and:
        sll     $v0, $v1, 2
        addu    $v0, $v0, $a0
        lw      $v0, 0($v0)
        addiu   $v1, $v1, 1
        slti    $a1, $v1, 15
        bne     $a1, $zero, tick_ring_and
        and     $s3, $s3, $v0
        lui     $v0, 0x800D
        lb      $v0, -0x3DD4($v0)
        nop
        blez    $v0, tick_keys
        addu    $s0, $zero, $zero
tick_release_voice:
        srlv    $v0, $s3, $s0
        andi    $v0, $v0, 1
        beq     $v0, $zero, tick_released
        sll     $v0, $s0, 3
        subu    $v0, $v0, $s0
        sll     $v0, $v0, 3
        addu    $s1, $v0, $s2
        lb      $v0, 0x1D($s1)          # voice_state
        addiu   $v1, $zero, 2
        bne     $v0, $v1, tick_silenced
        slti    $v0, $s0, 16
        beq     $v0, $zero, tick_noise_high
        addiu   $v0, $zero, 1
        sllv    $v0, $v0, $s0           # voices 0-15: the bit as a signed halfword
        sll     $a1, $v0, 16
        j       tick_noise_off
        sra     $a1, $a1, 16
tick_noise_high:
        addiu   $a1, $s0, -16
        sllv    $a1, $v0, $a1
        andi    $a1, $a1, 0xFF
        sll     $a1, $a1, 16
tick_noise_off:
        jal     0x8002C798              # mode 0: the noise bits cleared
        addu    $a0, $zero, $zero
tick_silenced:                          # 80029E10
        sb      $zero, 0x1D($s1)
tick_released:
        addiu   $s0, $s0, 1
        lui     $v0, 0x800D
        lb      $v0, -0x3DD4($v0)
        nop
        slt     $v0, $s0, $v0
        bne     $v0, $zero, tick_release_voice
        nop
# A voice keyed off is not keyed on in the same tick.
tick_keys:
        lui     $v1, 0x800D
        lhu     $v0, -0x3F94($v1)       # key-on, voices 0-15
        lhu     $a0, -0x3F9C($v1)       # key-off
        nop
        nor     $a0, $a0, $zero
        and     $v0, $v0, $a0
        sh      $v0, -0x3F94($v1)
        lhu     $a0, -0x3F98($v1)       # voices 16-23
        lhu     $v0, -0x3F90($v1)
        nor     $a0, $a0, $zero
        and     $v0, $v0, $a0
        sh      $v0, -0x3F90($v1)
# The voice hooks, for all 24 voices; each flag read after the call before it.
        addu    $s0, $zero, $zero
tick_hooks:
        sll     $v0, $s0, 3
        subu    $v0, $v0, $s0
        sll     $v0, $v0, 3
        addu    $s1, $v0, $s2
        lh      $v0, 0x1E($s1)          # hook1_active
        nop
        beq     $v0, $zero, tick_hook2
        nop
        lui     $v0, 0x800D
        addiu   $v0, $v0, -0x3F80
        lw      $v0, 0($v0)             # the first hook (0: address 0 is called)
        nop
        addu    $a0, $s0, $zero
        jalr    $v0
        nop
tick_hook2:                             # 80029EA0
        lh      $v0, 0x2A($s1)          # hook2_active
        nop
        beq     $v0, $zero, tick_hooked
        nop
        lui     $v0, 0x800D
        addiu   $v0, $v0, -0x3F84
        lw      $v0, 0($v0)             # the second hook
        nop
        addu    $a0, $s0, $zero
        jalr    $v0
        nop
tick_hooked:                            # 80029ECC
        addiu   $s0, $s0, 1
        slti    $v0, $s0, 24
        bne     $v0, $zero, tick_hooks
        nop
# The changed shadow registers of all 24 voices through the voice attribute setter.
        addu    $s0, $zero, $zero
        lui     $s4, 0x800D
        addiu   $s4, $s4, -0x46C0       # the register shadows
tick_flush:
        addiu   $v0, $zero, 1
        sllv    $v0, $v0, $s0
        sw      $v0, 0x10($sp)          # the voice
        sw      $zero, 0x14($sp)        # the attribute mask
        lui     $v0, 0x800D
        addu    $v0, $v0, $s0
        lbu     $v0, -0x453C($v0)       # the voice's dirty byte, read for each test
        nop
        andi    $v0, $v0, 0x01
        beq     $v0, $zero, tick_flush_pitch
        addiu   $v0, $zero, 3
        sw      $v0, 0x14($sp)          # both volumes
        lhu     $v0, 0($s4)
        nop
        sh      $v0, 0x18($sp)
        lhu     $v0, 2($s4)
        nop
        sh      $v0, 0x1A($sp)
tick_flush_pitch:
        lui     $v0, 0x800D
        addu    $v0, $v0, $s0
        lbu     $v0, -0x453C($v0)       # the voice's dirty byte, read for each test
        nop
        andi    $v0, $v0, 0x04
        beq     $v0, $zero, tick_flush_start
        nop
        lw      $v0, 0x14($sp)
        nop
        ori     $v0, $v0, 0x10
        sw      $v0, 0x14($sp)
        lhu     $v0, 4($s4)
        nop
        sh      $v0, 0x24($sp)
tick_flush_start:
        lui     $v0, 0x800D
        addu    $v0, $v0, $s0
        lbu     $v0, -0x453C($v0)       # the voice's dirty byte, read for each test
        nop
        andi    $v0, $v0, 0x08
        beq     $v0, $zero, tick_flush_adsr
        nop
        lw      $v0, 0x14($sp)
        nop
        ori     $v0, $v0, 0x80
        sw      $v0, 0x14($sp)
        lhu     $v0, 6($s4)
        nop
        sll     $v0, $v0, 3             # 8-byte units to bytes
        sw      $v0, 0x2C($sp)
tick_flush_adsr:
        lui     $v0, 0x800D
        addu    $v0, $v0, $s0
        lbu     $v0, -0x453C($v0)       # the voice's dirty byte, read for each test
        nop
        andi    $v0, $v0, 0x10
        beq     $v0, $zero, tick_flush_call
        nop
        lw      $v0, 0x14($sp)
        lui     $v1, 0x0006
        or      $v0, $v0, $v1
        sw      $v0, 0x14($sp)
        lhu     $v0, 8($s4)
        nop
        sh      $v0, 0x4A($sp)
        lhu     $v0, 0xA($s4)
        nop
        sh      $v0, 0x4C($sp)
tick_flush_call:
        lw      $v0, 0x14($sp)
        nop
        beq     $v0, $zero, tick_flushed
        nop
        jal     0x8002B5B0
        addiu   $a0, $sp, 0x10
tick_flushed:                           # 8002A000
        lui     $v0, 0x800D
        addu    $v0, $v0, $s0
        sb      $zero, -0x453C($v0)
        addiu   $s0, $s0, 1
        addiu   $s4, $s4, 0x10
        slti    $v0, $s0, 24
        bne     $v0, $zero, tick_flush
        nop
# Key-off, then key-on.
        lui     $v0, 0x800D
        lhu     $v0, -0x3F98($v0)       # key-off, voices 16-23
        nop
        andi    $v0, $v0, 0xFF
        sll     $v0, $v0, 16
        lui     $a1, 0x800D
        lhu     $a1, -0x3F9C($a1)       # voices 0-15
        nop
        or      $a1, $a1, $v0
        jal     0x8001714C
        addu    $a0, $zero, $zero
        lui     $v1, 0x800D             # 8002A04C
        lhu     $v0, -0x3F90($v1)
        lhu     $a1, -0x3F94($v1)
        andi    $v0, $v0, 0xFF
        sll     $v0, $v0, 16
        or      $a1, $a1, $v0
        jal     0x8001714C
        addiu   $a0, $zero, 1
# The owned voices' reverb and noise bits as wanted; the other voices' as the SPU holds them.
        lui     $v0, 0x800D             # 8002A06C
        lb      $v0, -0x3DD4($v0)
        addiu   $v1, $zero, 24
        subu    $v1, $v1, $v0
        andi    $v1, $v1, 31
        lui     $v0, 0x00FF
        ori     $v0, $v0, 0xFFFF
        srav    $s6, $v0, $v1           # the owned voices
        lui     $v1, 0x800D
        lhu     $v0, -0x3FA0($v1)
        lhu     $s7, -0x3FA4($v1)       # the reverb voices
        sll     $v0, $v0, 16
        or      $s7, $s7, $v0
        jal     0x8002C7C8
        and     $s7, $s7, $s6
        nor     $v1, $s6, $zero         # 8002A0A8
        and     $v0, $v0, $v1
        or      $a1, $v0, $s7
        jal     0x8002C7F8
        addiu   $a0, $zero, 8
        lui     $v1, 0x800D             # 8002A0BC
        lhu     $v0, -0x3F88($v1)
        lhu     $s7, -0x3F8C($v1)       # the noise voices
        sll     $v0, $v0, 16
        or      $s7, $s7, $v0
        and     $s7, $s7, $s6
        jal     0x8002C828
        nor     $s5, $s6, $zero
        and     $v0, $v0, $s5           # 8002A0DC
        or      $a1, $v0, $s7
        jal     0x8002C798
        addiu   $a0, $zero, 8
# The one-tick masks cleared; the reverb voices stand.
        lui     $v0, 0x800D             # 8002A0EC
        sh      $zero, -0x3F9C($v0)
        lui     $v0, 0x800D
        sh      $zero, -0x3F98($v0)
        lui     $v0, 0x800D
        sh      $zero, -0x3F94($v0)
        lui     $v0, 0x800D
        sh      $zero, -0x3F90($v0)
        lui     $v0, 0x800D
        sh      $zero, -0x3F8C($v0)
        lui     $v0, 0x800D
        sh      $zero, -0x3F88($v0)
        lw      $ra, 0x70($sp)
        lw      $s7, 0x6C($sp)
        lw      $s6, 0x68($sp)
        lw      $s5, 0x64($sp)
        lw      $s4, 0x60($sp)
        lw      $s3, 0x5C($sp)
        lw      $s2, 0x58($sp)
        lw      $s1, 0x54($sp)
        lw      $s0, 0x50($sp)
        jr      $ra
        addiu   $sp, $sp, 0x78
