# Sound library, 0x8001714C-0x80017393: key on / key off and the voice status. With bit 0 of the
# mode word 0x80031A38 set, key requests go to the record 0x800CACEC instead of the hardware.
        .org    0x714C
        .globl  sound_key
sound_key:                              # 8001714C: a0 1 key on, 0 key off; a1 voice mask
        lui     $v0, 0x00FF
        ori     $v0, $v0, 0xFFFF
        and     $a1, $a1, $v0
        beq     $a0, $zero, 3f
        srl     $a2, $a1, 16
        addiu   $v0, $zero, 1           # 80017160
        beq     $a0, $v0, 0f
        nop
        j       9f                      # 8001716C: anything else does nothing
        nop
0:      lui     $v0, 0x8003             # 80017174: key on
        lw      $v0, 0x1A38($v0)
        nop
        andi    $v0, $v0, 1
        bne     $v0, $zero, 1f
        nop
        lui     $v1, 0x8003             # 8001718C: to the hardware
        lw      $v1, 0x193C($v1)
        lui     $v0, 0x8003
        lw      $v0, 0x19D8($v0)        # voices_keyed_on
        sh      $a1, 0x188($v1)
        sh      $a2, 0x18A($v1)
        or      $v0, $v0, $a1
        nop
        lui     $at, 0x8003
        j       9f
        sw      $v0, 0x19D8($at)
1:      lui     $a0, 0x800D             # 800171B8: deferred
        addiu   $a0, $a0, -0x5314       # 800CACEC
        sh      $a1, 0($a0)
        sh      $a2, 2($a0)
        lui     $v0, 0x8003
        lw      $v0, 0x1A04($v0)
        nop
        ori     $v0, $v0, 1
        lui     $at, 0x8003
        sw      $v0, 0x1A04($at)
        lui     $v0, 0x8003
        lw      $v0, 0x1A00($v0)
        nop
        or      $v0, $v0, $a1
        lui     $at, 0x8003
        sw      $v0, 0x1A00($at)
        lhu     $v1, 4($a0)             # a pending key off of these voices?
        nop
        and     $v0, $v1, $a1
        beq     $v0, $zero, 2f
        nop
        nor     $v0, $zero, $a1         # 8001720C
        and     $v1, $v1, $v0
        sh      $v1, 4($a0)
2:      lhu     $v1, 6($a0)             # 80017218
        nop
        and     $v0, $v1, $a2
        beq     $v0, $zero, 9f
        nop
        nor     $v0, $zero, $a2         # 8001722C
        and     $v1, $v1, $v0
        j       9f
        sh      $v1, 6($a0)
3:      lui     $v0, 0x8003             # 8001723C: key off
        lw      $v0, 0x1A38($v0)
        nop
        andi    $v0, $v0, 1
        bne     $v0, $zero, 4f
        nop
        lui     $v1, 0x8003             # 80017254: to the hardware
        lw      $v1, 0x193C($v1)
        lui     $v0, 0x8003
        lw      $v0, 0x19D8($v0)
        sh      $a1, 0x18C($v1)
        sh      $a2, 0x18E($v1)
        nor     $at, $zero, $a1
        and     $v0, $v0, $at
        lui     $at, 0x8003
        j       9f
        sw      $v0, 0x19D8($at)
4:      lui     $a0, 0x800D             # 80017280: deferred
        addiu   $a0, $a0, -0x5314
        sh      $a1, 4($a0)
        sh      $a2, 6($a0)
        lui     $v0, 0x8003
        lw      $v0, 0x1A04($v0)
        nop
        ori     $v0, $v0, 1
        lui     $at, 0x8003
        sw      $v0, 0x1A04($at)
        lui     $v0, 0x8003
        lw      $v0, 0x1A00($v0)
        nor     $v1, $zero, $a1
        and     $v0, $v0, $v1
        lui     $at, 0x8003
        sw      $v0, 0x1A00($at)
        lhu     $v1, 0($a0)             # a pending key on of these voices?
        nop
        and     $v0, $v1, $a1
        beq     $v0, $zero, 5f
        nop
        nor     $v0, $zero, $a1         # 800172D4
        and     $v1, $v1, $v0
        sh      $v1, 0($a0)
5:      lhu     $v1, 2($a0)             # 800172E0
        nop
        and     $v0, $v1, $a2
        beq     $v0, $zero, 9f
        nop
        nor     $v0, $zero, $a2         # 800172F4
        and     $v1, $v1, $v0
        sh      $v1, 2($a0)
9:      jr      $ra                     # 80017300
        nop

        .org    0x730C
        .globl  sound_voice_status
sound_voice_status:                     # 8001730C: a0 = 24 status bytes
        addu    $a1, $a0, $zero
        addu    $a2, $zero, $zero
        addiu   $a3, $zero, 1
        addiu   $t0, $zero, 2
        addiu   $t1, $zero, 3
        addiu   $t2, $zero, 24
0:      lui     $v0, 0x8003             # 80017324
        lw      $v0, 0x193C($v0)
        lui     $v1, 0x8003
        lw      $v1, 0x19D8($v1)
        sll     $a0, $a2, 4
        addu    $a0, $a0, $v0
        sllv    $v0, $a3, $a2
        and     $v1, $v1, $v0           # keyed on?
        lhu     $v0, 0xC($a0)           # the envelope level
        beq     $v1, $zero, 3f
        nop
        beq     $v0, $zero, 1f          # 80017350
        nop
        j       5f                      # 80017358: keyed, sounding
        sb      $a3, 0($a1)
1:      j       5f                      # 80017360: keyed, silent
        sb      $t1, 0($a1)
3:      beq     $v0, $zero, 4f          # 80017368
        nop
        j       5f                      # 80017370: released, sounding
        sb      $t0, 0($a1)
4:      sb      $zero, 0($a1)           # 80017378
5:      addiu   $a2, $a2, 1             # 8001737C
        slt     $v0, $a2, $t2
        bne     $v0, $zero, 0b
        addiu   $a1, $a1, 1
        jr      $ra                     # 8001738C
        nop
