# Sound library, first stretch 0x80016E0C-0x80016FA7: the voice envelope setter and the transfer
# start address. Every SPU register is reached through the base word `sound_register_base`
# (0x8003193C, sound_words.s), read afresh before each group of accesses.
        .include "sound_macros.s"

        .org    0x6E0C
        .globl  sound_set_envelope
sound_set_envelope:                     # 80016E0C: a0 voice, a1 attack, a2 decay, a3 sustain rate;
                                        # stack +0x10 release rate, +0x14 sustain level, +0x18 attack
                                        # mode, +0x1C sustain mode, +0x20 release mode
        addiu   $sp, $sp, -8
        lw      $v0, 0x1C($sp)          # sustain level
        andi    $a1, $a1, 0x7F
        sll     $a1, $a1, 8
        andi    $a2, $a2, 0xF
        sll     $a2, $a2, 4
        andi    $v0, $v0, 0xF
        or      $v1, $a1, $a2
        or      $v1, $v1, $v0
        lw      $v0, 0x18($sp)          # release rate
        andi    $a3, $a3, 0x7F
        sll     $a3, $a3, 6
        andi    $v0, $v0, 0x1F
        or      $a3, $a3, $v0
        lw      $v0, 0x20($sp)          # attack mode: 5 is exponential
        sll     $a1, $a0, 3             # the voice's first register, in halfwords
        xori    $v0, $v0, 5
        sltiu   $v0, $v0, 1
        sll     $v0, $v0, 15
        or      $v1, $v1, $v0           # ADSR1
        lui     $v0, 0x8003
        lw      $v0, 0x193C($v0)        # sound_register_base
        sll     $a0, $a1, 1
        lw      $t0, 0x24($sp)          # sustain mode
        addu    $a0, $a0, $v0
        sh      $v1, 8($a0)
        lw      $a0, 0x28($sp)          # release mode
        addiu   $v0, $zero, 5
        nop
        beq     $t0, $v0, 3f
        slti    $v0, $t0, 6
        beq     $v0, $zero, 1f          # 80016E88: 6 or more
        addiu   $v1, $zero, 7
        beq     $t0, $v0, 0f            # 80016E90: below 6, v0 = 1
        nop
        j       4f                      # 80016E98
        nop
0:      j       5f                      # 80016EA0: 1, linear increasing
        addu    $t0, $zero, $zero
1:      beq     $t0, $v1, 2f            # 80016EA8
        nop
        j       4f                      # 80016EB0
        nop
2:      j       5f                      # 80016EB8: 7, exponential decreasing
        ori     $t0, $zero, 0xC000
3:      j       5f                      # 80016EC0: 5, exponential increasing
        ori     $t0, $zero, 0x8000
4:      ori     $t0, $zero, 0x4000      # 80016EC8: linear decreasing
5:      addiu   $v0, $zero, 7           # 80016ECC: release mode 7 is exponential
        bne     $a0, $v0, 6f
        or      $a0, $a3, $t0
        ori     $a0, $a0, 0x20          # 80016ED8
6:      lui     $v0, 0x8003             # 80016EDC
        lw      $v0, 0x193C($v0)
        sll     $v1, $a1, 1
        addu    $v1, $v1, $v0
        sh      $a0, 0xA($v1)           # ADSR2
        addiu   $v0, $zero, 1
        sw      $v0, 4($sp)
        j       8f
        sw      $zero, 0($sp)
        sound_settle_loop 0, 4, 8
        jr      $ra                     # 80016F44
        addiu   $sp, $sp, 8

        .org    0x6F4C
        .globl  sound_transfer_address
sound_transfer_address:                 # 80016F4C: a0 byte address in sound memory
        addiu   $sp, $sp, -24
        addu    $a1, $a0, $zero
        addiu   $v1, $a0, -0x1010
        lui     $v0, 0x0007
        ori     $v0, $v0, 0xEFE8
        sltu    $v0, $v0, $v1           # below 0x1010 or above 0x7FFF8
        bne     $v0, $zero, 0f
        sw      $ra, 0x10($sp)
        jal     0x80022DBC              # 80016F6C: converted, nothing written
        addiu   $a0, $zero, -1
        lui     $at, 0x8003             # 80016F74
        sh      $v0, 0x1954($at)        # the next transfer's start, in SPU units
        lhu     $v1, 0x1954($at)
        lui     $v0, 0x8003
        lw      $v0, 0x1964($v0)        # the address shift
        nop
        j       1f
        sllv    $v0, $v1, $v0
0:      addu    $v0, $zero, $zero       # 80016F94
1:      lw      $ra, 0x10($sp)          # 80016F98
        nop
        jr      $ra
        addiu   $sp, $sp, 24
