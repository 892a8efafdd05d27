# The pad library's pending command setter and the probe's command choice, 0x80025EB0-0x80025F43.
# A port record (a0) sends the command byte at +0x37 with `param_count` (+0x36) bytes from
# `param_ptr` (+0x2C) on its next exchange.
        .org    0x80025EB0 - 0x80010000
func_80025EB0:                          # 80025EB0: a1 command, a2 the bytes, a3 their count
        sb      $a1, 0x37($a0)
        sw      $a2, 0x2C($a0)
        jr      $ra
        sb      $a3, 0x36($a0)

# The probe's command for configuration steps 2 (information block 0x45), 3 (the current
# mode's id, 0x4C) and 4 (one combination entry, 0x47); other steps leave the record alone.
func_80025EC0:                          # 80025EC0
        addiu   $sp, $sp, -0x18
        sw      $ra, 0x10($sp)
        lbu     $v1, 0x46($a0)          # cfg_step
        addiu   $v0, $zero, 3
        beq     $v1, $v0, 3f
        sltiu   $v0, $v1, 4
        bne     $v0, $zero, 1f
        addiu   $v0, $zero, 2
        b       4f
        addiu   $v0, $zero, 4
1:      beq     $v1, $v0, 2f            # 80025EE8
        nop
        b       9f + 4
        lw      $ra, 0x10($sp)
4:      beq     $v1, $v0, 5f            # 80025EF8
        nop
        b       9f + 4
        lw      $ra, 0x10($sp)
3:      jal     func_80026794           # 80025F08: 0x4C with the mode index
        lbu     $a1, 0xE4($a0)
        b       9f + 4
        lw      $ra, 0x10($sp)
2:      jal     func_80026780           # 80025F18: 0x45
        nop
        b       9f
        nop
5:      jal     func_800267D4           # 80025F28: 0x47 with the entry index
        lbu     $a1, 0x47($a0)
        nop
9:      lw      $ra, 0x10($sp)          # 80025F34
        nop
        jr      $ra
        addiu   $sp, $sp, 0x18
