# The reverb attribute setter 0x8002A680-0x8002AB53: a0 = an attribute record (+0 mask: bit 0
# mode, 1 depth left, 2 depth right, 3 delay, 4 feedback, 0 all five; +4 mode, bit 8 asking for
# the work area to be cleared; +8, +0xA depth left and right; +0xC delay; +0x10 feedback).
# The mode installs its preset (0x80036FCC + 68 x mode) and work-area start (0x80036F2C), the
# echo modes 7 and 8 turn delay and feedback into register values of the preset, and the block
# built at sp+0x10 goes to the register block writer. State words 0x800319E8-0x800319FC; the
# SPU registers through the base word 0x8003193C. v0 = 0, or -1 for a bad mode or a work area
# that overlaps allocated sound RAM.

# Copies the 68 bytes of the preset of the mode in \mode to the block (s7), byte by byte.
        .macro  reverb_preset_copy mode
        sll     $v0, \mode, 4
        addu    $v0, $v0, \mode
        sll     $v0, $v0, 2             # 68 x mode
        lui     $v1, 0x8003
        addiu   $v1, $v1, 0x6FCC
        addu    $v1, $v1, $v0
        addu    $a0, $s7, $zero
        addiu   $a1, $zero, 67
1:      lbu     $v0, 0($v1)
        addiu   $a1, $a1, -1
        sb      $v0, 0($a0)
        addiu   $v1, $v1, 1
        bgez    $a1, 1b
        addiu   $a0, $a0, 1
        .endm

# v0 = \value / 127 truncated towards zero (\value is left as it was); clobbers v1.
        .macro  reverb_div127 value
        mult    \value, $a1
        mfhi    $v1
        addu    $v1, $v1, \value
        sra     $v1, $v1, 6
        sra     $v0, \value, 31
        subu    $v0, $v1, $v0
        .endm

        .org    0x8002A680 - 0x80010000
reverb_attributes:                      # 8002A680
        addiu   $sp, $sp, -0x88
        sw      $s0, 0x60($sp)
        sw      $s1, 0x64($sp)
        sw      $s2, 0x68($sp)
        sw      $s3, 0x6C($sp)
        sw      $s4, 0x70($sp)
        sw      $s5, 0x74($sp)
        sw      $s6, 0x78($sp)
        sw      $s7, 0x7C($sp)
        sw      $fp, 0x80($sp)
        sw      $ra, 0x84($sp)
        addu    $s0, $a0, $zero         # s0 the record
        lw      $s2, 0($s0)             # s2 the mask
        addu    $s3, $zero, $zero       # s3 the mode set
        addu    $s4, $zero, $zero       # s4 the delay set
        addu    $s5, $zero, $zero       # s5 the feedback set
        addu    $s6, $zero, $zero       # s6 the reverb was on
        sw      $zero, 0x58($sp)        # the clear flag
        sw      $zero, 0x10($sp)        # the block's mask
        sltiu   $s1, $s2, 1             # s1 all five
        addiu   $s7, $sp, 0x10          # s7 the block
        bne     $s1, $zero, 1f
        andi    $v0, $s2, 0x1
        beq     $v0, $zero, reverb_attr_delay
        nop

# The mode (fp): its work area must be free.
1:      lw      $fp, 4($s0)
        nop
        andi    $v0, $fp, 0x100
        beq     $v0, $zero, 2f
        addiu   $v0, $zero, 1
        xori    $fp, $fp, 0x100
        sw      $v0, 0x58($sp)
2:      sltiu   $v0, $fp, 10
        beq     $v0, $zero, reverb_attr_fail
        sll     $v0, $fp, 2
        lui     $a0, 0x8003
        addu    $a0, $a0, $v0
        jal     0x8002BF70
        lw      $a0, 0x6F2C($a0)
        addiu   $s3, $zero, 1
        bne     $v0, $zero, reverb_attr_busy
        nop
        lui     $at, 0x8003
        sw      $fp, 0x19F0($at)
        reverb_preset_copy $fp
        sll     $v0, $fp, 2
        lui     $v1, 0x8003
        addu    $v1, $v1, $v0
        lw      $v1, 0x6F2C($v1)
        addiu   $v0, $zero, 7
        lui     $at, 0x8003
        sw      $v1, 0x19E8($at)
        beq     $fp, $v0, 3f
        addiu   $v0, $zero, 8
        beq     $fp, $v0, 4f
        nop
        lui     $at, 0x8003
        sw      $zero, 0x19F8($at)      # no echo: delay and feedback 0
        lui     $at, 0x8003
        j       reverb_attr_delay
        sw      $zero, 0x19FC($at)
3:      addiu   $v0, $zero, 127         # echo: feedback 127
        lui     $at, 0x8003
        j       5f
        sw      $v0, 0x19FC($at)
4:      lui     $at, 0x8003             # delay: feedback 0
        sw      $zero, 0x19FC($at)
5:      addiu   $v0, $zero, 127         # both: delay 127
        lui     $at, 0x8003
        sw      $v0, 0x19F8($at)

# The delay, in the echo modes: the reflection and all-pass addresses that follow it.
reverb_attr_delay:
        bne     $s1, $zero, 1f
        andi    $v0, $s2, 0x8
        beq     $v0, $zero, reverb_attr_feedback
        nop
1:      lui     $fp, 0x8003
        lw      $fp, 0x19F0($fp)        # the current mode
        nop
        slti    $v1, $fp, 7
        bne     $v1, $zero, reverb_attr_feedback
        slti    $v1, $fp, 9
        beq     $v1, $zero, reverb_attr_feedback
        nop
        bne     $s3, $zero, 2f
        addiu   $s4, $zero, 1
        reverb_preset_copy $fp          # the mode stays: only the six registers
        lui     $v0, 0x0C01
        ori     $v0, $v0, 0x1C00
        sw      $v0, 0x10($sp)
2:      lw      $a2, 0xC($s0)
        lui     $a1, 0x8102
        ori     $a1, $a1, 0x0409        # x / 127 as the high word of x x 0x81020409
        lui     $at, 0x8003
        sw      $a2, 0x19F8($at)
        sll     $a3, $a2, 13
        reverb_div127 $a3
        addu    $t0, $v0, $zero         # t0 delay x 8192 / 127
        sll     $a3, $a2, 12
        reverb_div127 $a3
        addu    $t1, $v0, $zero         # t1 delay x 4096 / 127
        lhu     $v0, 0x14($sp)          # register 10 = t0 - register 0
        nop
        subu    $v0, $t0, $v0
        sh      $v0, 0x28($sp)
        lhu     $v0, 0x16($sp)          # register 11 = t1 - register 1
        nop
        subu    $v0, $t1, $v0
        sh      $v0, 0x2A($sp)
        lhu     $v0, 0x36($sp)          # register 16 = register 17 + t1
        nop
        addu    $v0, $v0, $t1
        sh      $v0, 0x34($sp)
        lhu     $v0, 0x2E($sp)          # register 12 = register 13 + t1
        nop
        addu    $v0, $v0, $t1
        sh      $v0, 0x2C($sp)
        lhu     $v0, 0x4E($sp)          # register 27 = register 29 + t1
        nop
        addu    $v0, $v0, $t1
        sh      $v0, 0x4A($sp)
        lhu     $v0, 0x4C($sp)          # register 26 = register 28 + t1
        nop
        addu    $v0, $v0, $t1
        sh      $v0, 0x48($sp)

# The feedback, in the echo modes: reflection volume 2 (register 7).
reverb_attr_feedback:
        bne     $s1, $zero, 1f
        andi    $v0, $s2, 0x10
        beq     $v0, $zero, reverb_attr_depth
        nop
1:      lui     $fp, 0x8003
        lw      $fp, 0x19F0($fp)
        nop
        slti    $v1, $fp, 7
        bne     $v1, $zero, reverb_attr_depth
        slti    $v1, $fp, 9
        beq     $v1, $zero, reverb_attr_depth
        nop
        bne     $s3, $zero, 3f
        addiu   $s5, $zero, 1
        bne     $s4, $zero, 2f
        nop
        reverb_preset_copy $fp          # the mode stays: register 7 only
        addiu   $v0, $zero, 0x80
        j       3f
        sw      $v0, 0x10($sp)
2:      lw      $v0, 0x10($sp)          # with the delay's registers
        nop
        ori     $v0, $v0, 0x80
        sw      $v0, 0x10($sp)
3:      lw      $a2, 0x10($s0)
        lui     $a1, 0x8102
        ori     $a1, $a1, 0x0409
        lui     $at, 0x8003
        sw      $a2, 0x19FC($at)
        sll     $a3, $a2, 7
        addu    $a3, $a3, $a2
        sll     $a3, $a3, 8             # feedback x 0x8100
        reverb_div127 $a3
        sh      $v0, 0x22($sp)

# The depth: a new mode starts silent, with the master enable off until its area is set.
reverb_attr_depth:
        beq     $s3, $zero, reverb_attr_depth_given
        nop
        lui     $v1, 0x8003
        lw      $v1, 0x193C($v1)
        nop
        lhu     $v0, 0x1AA($v1)
        nop
        andi    $v0, $v0, 0x80
        beq     $v0, $zero, 1f
        nop
        addiu   $s6, $zero, 1
        lhu     $v0, 0x1AA($v1)
        nop
        andi    $v0, $v0, 0xFF7F
        sh      $v0, 0x1AA($v1)
1:      lui     $v0, 0x8003
        lw      $v0, 0x193C($v0)
        nop
        sh      $zero, 0x184($v0)
        lui     $v0, 0x8003
        lw      $v0, 0x193C($v0)
        nop
        sh      $zero, 0x186($v0)
        lui     $at, 0x8003
        sh      $zero, 0x19F4($at)
        lui     $at, 0x8003
        j       reverb_attr_write
        sh      $zero, 0x19F6($at)
reverb_attr_depth_given:
        bne     $s1, $zero, 1f
        andi    $v0, $s2, 0x2
        beq     $v0, $zero, 2f
        nop
1:      lui     $v1, 0x8003
        lw      $v1, 0x193C($v1)
        lhu     $v0, 8($s0)
        nop
        sh      $v0, 0x184($v1)
        lui     $at, 0x8003
        sh      $v0, 0x19F4($at)
2:      bne     $s1, $zero, 3f
        andi    $v0, $s2, 0x4
        beq     $v0, $zero, reverb_attr_write
        nop
3:      lui     $v1, 0x8003
        lw      $v1, 0x193C($v1)
        lhu     $v0, 0xA($s0)
        nop
        sh      $v0, 0x186($v1)
        lui     $at, 0x8003
        sh      $v0, 0x19F6($at)

# The block, the clear while the enable is off, then the new area's start.
reverb_attr_write:
        bne     $s3, $zero, 1f
        nop
        bne     $s4, $zero, 1f
        nop
        beq     $s5, $zero, 2f
        nop
1:      jal     0x8002C858
        addu    $a0, $s7, $zero
2:      lw      $v1, 0x58($sp)
        addiu   $v0, $zero, 1
        bne     $v1, $v0, 3f
        nop
        lui     $a0, 0x8003
        jal     0x80022F70
        lw      $a0, 0x19F0($a0)
3:      beq     $s3, $zero, reverb_attr_done
        addiu   $a0, $zero, 0xD1
        lui     $a1, 0x8003
        lw      $a1, 0x19E8($a1)
        jal     0x80022D78
        addu    $a2, $zero, $zero
        addiu   $v0, $zero, 1
        bne     $s6, $v0, reverb_attr_done
        nop
        lui     $v1, 0x8003
        lw      $v1, 0x193C($v1)
        nop
        lhu     $v0, 0x1AA($v1)
        nop
        ori     $v0, $v0, 0x80
        sh      $v0, 0x1AA($v1)
reverb_attr_done:
        j       reverb_attr_out
        addu    $v0, $zero, $zero
reverb_attr_busy:                       # the work area is in use
        j       reverb_attr_out
        addiu   $v0, $zero, -1
reverb_attr_fail:                       # no such mode
        addiu   $v0, $zero, -1
reverb_attr_out:
        lw      $ra, 0x84($sp)
        lw      $fp, 0x80($sp)
        lw      $s7, 0x7C($sp)
        lw      $s6, 0x78($sp)
        lw      $s5, 0x74($sp)
        lw      $s4, 0x70($sp)
        lw      $s3, 0x6C($sp)
        lw      $s2, 0x68($sp)
        lw      $s1, 0x64($sp)
        lw      $s0, 0x60($sp)
        jr      $ra
        addiu   $sp, $sp, 0x88
reverb_attributes_end:
