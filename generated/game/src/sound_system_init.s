# The sound system initialisation (0x8002C000-0x8002C34F): a0's low byte (signed) the voice
# count, 24 for anything from 24 up and every negative value; the busy state idle, the sound
# RAM table (32 entries at 0x800CC248), the staging tables and slot states cleared, every
# managed voice's record (0x800CBB1C + 56 v) and registers set silent and the voice released;
# the pending masks, the reverb attribute record and other words reset; then one voice service
# tick. Globals by `lui at` / `addu at` / the low half; s0 the voice, s1 0x40 in the loop, s3
# 0xFF, s4 0x18, s5 0xFFFF. The attribute record lies at sp+0x10 of the 0x70-byte frame.
        .org    0x8002C000 - 0x80010000
sound_system_init:                      # 0x8002C000
        addiu   $sp, $sp, -0x70
        sw      $s1, 0x54($sp)
        addu    $s1, $a0, $zero
        sw      $ra, 0x68($sp)
        sw      $s5, 0x64($sp)
        sw      $s4, 0x60($sp)
        sw      $s3, 0x5C($sp)
        sw      $s2, 0x58($sp)
        sw      $s0, 0x50($sp)
        jal     0x8002AB60
        addu    $a0, $zero, $zero
        lui     $v0, 0x800D
        sh      $zero, -0x3E78($v0)
        addiu   $a0, $zero, 32
        lui     $a1, 0x800D
        jal     0x8002D838
        addiu   $a1, $a1, -0x3DB8
        addu    $v1, $zero, $zero
        nop
        nop
        nop
sound_init_staging:                      # 0x8002C054: 192 half-words at 0x800CB940
        sll     $v0, $v1, 1
        lui     $at, 0x800D
        addu    $at, $at, $v0
        sh      $zero, -0x46C0($at)
        addiu   $v1, $v1, 1
        slti    $v0, $v1, 192
        bne     $v0, $zero, sound_init_staging
        nop
        addu    $v1, $zero, $zero
        nop
sound_init_flags:                        # 0x8002C07C: 24 bytes at 0x800CBAC4
        lui     $at, 0x800D
        addu    $at, $at, $v1
        sb      $zero, -0x453C($at)
        addiu   $v1, $v1, 1
        slti    $v0, $v1, 24
        nop
        bne     $v0, $zero, sound_init_flags
        nop
        lui     $at, 0x800D
        sh      $zero, -0x3E74($at)
        addu    $v1, $zero, $zero
        nop
sound_init_slots:                        # 0x8002C0AC: the 16 slot states
        lui     $at, 0x800D
        addu    $at, $at, $v1
        sb      $zero, -0x3E88($at)
        addiu   $v1, $v1, 1
        slti    $v0, $v1, 16
        nop
        bne     $v0, $zero, sound_init_slots
        nop
        sll     $v0, $s1, 24
        sra     $v0, $v0, 24
        sltiu   $v1, $v0, 24
        beq     $v1, $zero, sound_init_all
        lui     $at, 0x800D
        sb      $v0, -0x3DD4($at)
        nop
        nop
        j       sound_init_record
        nop
sound_init_all:                          # 0x8002C0F4
        addiu   $v0, $zero, 24
        sb      $v0, -0x3DD4($at)
sound_init_record:                       # 0x8002C0FC: the attribute record
        lui     $v0, 0x0006
        ori     $v0, $v0, 0x0093
        sw      $v0, 0x14($sp)
        addiu   $v0, $zero, 0x1000
        sh      $v0, 0x24($sp)
        sw      $v0, 0x2C($sp)
        ori     $v0, $zero, 0x80FF
        sh      $v0, 0x4A($sp)
        lui     $v1, 0x800D
        lb      $v1, -0x3DD4($v1)
        sh      $zero, 0x18($sp)
        sh      $zero, 0x1A($sp)
        addiu   $v0, $zero, 0x4000
        sh      $v0, 0x4C($sp)
        blez    $v1, sound_init_globals
        addu    $s0, $zero, $zero
        addiu   $s3, $zero, 0xFF
        addiu   $s4, $zero, 0x18
        ori     $s5, $zero, 0xFFFF
        addiu   $s1, $zero, 0x40
        nop
        nop
sound_init_voice:                        # 0x8002C154: voice s0, 56 v in v1
        sll     $v1, $s0, 3
        subu    $v1, $v1, $s0
        sll     $v1, $v1, 3
        lui     $at, 0x800D
        addu    $at, $at, $v1
        sh      $s4, -0x44E2($at)
        sh      $s3, -0x44E4($at)
        lui     $at, 0x800D
        addu    $at, $at, $v1
        sb      $zero, -0x44C7($at)
        lui     $at, 0x800D
        addu    $at, $at, $v1
        sh      $zero, -0x44E0($at)
        lui     $at, 0x800D
        addu    $at, $at, $v1
        sh      $zero, -0x44DE($at)
        lui     $at, 0x800D
        addu    $at, $at, $v1
        sh      $s5, -0x44D4($at)
        lui     $at, 0x800D
        addu    $at, $at, $v1
        sh      $zero, -0x44D2($at)
        lui     $at, 0x800D
        addu    $at, $at, $v1
        sh      $zero, -0x44D0($at)
        lui     $at, 0x800D
        addu    $at, $at, $v1
        sh      $s3, -0x44CE($at)
        lui     $at, 0x800D
        addu    $at, $at, $v1
        sh      $zero, -0x44DC($at)
        lui     $at, 0x800D
        addu    $at, $at, $v1
        sh      $zero, -0x44D8($at)
        lui     $at, 0x800D
        addu    $at, $at, $v1
        sb      $s1, -0x44DA($at)
        lui     $at, 0x800D
        addu    $at, $at, $v1
        sh      $zero, -0x44AE($at)
        lui     $at, 0x800D
        addu    $at, $at, $v1
        sh      $zero, -0x44C6($at)
        lui     $at, 0x800D
        addu    $at, $at, $v1
        sh      $zero, -0x44C4($at)
        lui     $at, 0x800D
        addu    $at, $at, $v1
        sh      $zero, -0x44C2($at)
        lui     $at, 0x800D
        addu    $at, $at, $v1
        sh      $zero, -0x44C0($at)
        lui     $at, 0x800D
        addu    $at, $at, $v1
        sh      $zero, -0x44BA($at)
        lui     $at, 0x800D
        addu    $at, $at, $v1
        sh      $zero, -0x44B8($at)
        lui     $at, 0x800D
        addu    $at, $at, $v1
        sh      $zero, -0x44B6($at)
        lui     $at, 0x800D
        addu    $at, $at, $v1
        sh      $zero, -0x44B4($at)
        lui     $at, 0x800D
        addu    $at, $at, $v1
        sh      $zero, -0x44B2($at)
        lui     $at, 0x800D
        addu    $at, $at, $v1
        sh      $zero, -0x44BE($at)
        addiu   $v0, $zero, 1
        sllv    $v0, $v0, $s0
        sw      $v0, 0x10($sp)
        addiu   $a0, $sp, 0x10
        jal     0x8002B5B0
        nop
        lui     $at, 0x800D
        sh      $s0, -0x3E8C($at)
        jal     0x8002D898
        addiu   $a0, $zero, 1
        addiu   $s0, $s0, 1
        lui     $v0, 0x800D
        lb      $v0, -0x3DD4($v0)
        andi    $s0, $s0, 0xFFFF
        slt     $v0, $s0, $v0
        bne     $v0, $zero, sound_init_voice
        nop
sound_init_globals:                      # 0x8002C2B0: the reverb record 0x800CC148, the masks
        addiu   $v0, $zero, 0x3FFF
        lui     $at, 0x800D
        sw      $zero, -0x3EB8($at)
        sh      $v0, -0x3EB0($at)
        sh      $v0, -0x3EAE($at)
        lui     $at, 0x800D
        sw      $zero, -0x3EB4($at)
        lui     $at, 0x800D
        sh      $zero, -0x3F94($at)
        lui     $at, 0x800D
        sh      $zero, -0x3F90($at)
        lui     $at, 0x800D
        sh      $zero, -0x3F9C($at)
        lui     $at, 0x800D
        sh      $zero, -0x3FA4($at)
        lui     $at, 0x800D
        sh      $zero, -0x3FA0($at)
        lui     $at, 0x800D
        sh      $zero, -0x3F8C($at)
        lui     $at, 0x800D
        sh      $zero, -0x3F88($at)
        lui     $at, 0x800D
        sb      $zero, -0x3DD8($at)
        lui     $at, 0x800D
        sh      $zero, -0x3EBC($at)
        lui     $at, 0x800D
        sw      $zero, -0x3E70($at)
        addiu   $v0, $zero, 0x80
        lui     $at, 0x800D
        jal     0x80029C84
        sh      $v0, -0x3DDC($at)
        lw      $ra, 0x68($sp)
        lw      $s5, 0x64($sp)
        lw      $s4, 0x60($sp)
        lw      $s3, 0x5C($sp)
        lw      $s2, 0x58($sp)
        lw      $s1, 0x54($sp)
        lw      $s0, 0x50($sp)
        jr      $ra
        addiu   $sp, $sp, 0x70
