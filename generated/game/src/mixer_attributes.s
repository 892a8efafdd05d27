# The mixer attribute setter (0x800295E4-0x8002995F): a0 = a mixer attribute record; the fields
# its mask selects (0: all) go into the SPU's common registers (base word 0x8003193C, read anew
# before every access): the master volumes through their modes, the CD and external input
# volumes, and the four control bits that route them. A master volume's mode jumps through the
# tables 0x80016B0C and 0x80016B2C to its entry: 0x8002963C-0x80029674 left, 0x800296FC-0x80029734
# right. t1 the mask, t2 1 for "all", a2 the left value, t0 the right, a1 the mode bits.
        .org    0x800295E4 - 0x80010000
mixer_attributes:
        lw      $t1, 0($a0)             # the mask
        addu    $a2, $zero, $zero
        addu    $t0, $zero, $zero
        sltiu   $t2, $t1, 1
        bne     $t2, $zero, mixer_left_mode
        andi    $v0, $t1, 0x1
        andi    $v1, $t1, 0x4           # 800295FC
        beq     $v0, $zero, mixer_right_master
        nop
        beq     $v1, $zero, mixer_left_fixed  # 80029608: the level without its mode
        nop
mixer_left_mode:                        # 80029610
        lh      $v0, 8($a0)
        nop
        sltiu   $v1, $v0, 8             # a negative mode is no table entry either
        beq     $v1, $zero, mixer_left_fixed
        sll     $v0, $v0, 2
        lui     $v1, 0x8001             # 80029624
        addu    $v1, $v1, $v0
        lw      $v1, 0x6B0C($v1)
        nop
        jr      $v1
        nop
        j       mixer_left_compose            # 8002963C: mode 1
        ori     $a1, $zero, 0x8000
        j       mixer_left_compose            # 80029644: mode 2
        ori     $a1, $zero, 0x9000
        j       mixer_left_compose            # 8002964C: mode 3
        ori     $a1, $zero, 0xA000
        j       mixer_left_compose            # 80029654: mode 4
        ori     $a1, $zero, 0xB000
        j       mixer_left_compose            # 8002965C: mode 5
        ori     $a1, $zero, 0xC000
        j       mixer_left_compose            # 80029664: mode 6
        ori     $a1, $zero, 0xD000
        j       mixer_left_compose            # 8002966C: mode 7
        ori     $a1, $zero, 0xE000
mixer_left_fixed:                       # 80029674: mode 0
        lhu     $a2, 4($a0)
        addu    $a1, $zero, $zero
mixer_left_compose:                     # 8002967C
        beq     $a1, $zero, mixer_left_write
        andi    $a2, $a2, 0x7FFF        # the fixed level
        lh      $v1, 4($a0)             # a sweep: the rate, 0 to 0x7F
        nop
        slti    $v0, $v1, 0x80
        bne     $v0, $zero, mixer_left_rate
        andi    $a2, $v1, 0x7FFF
        addiu   $a2, $zero, 0x7F
mixer_left_rate:
        bgez    $v1, mixer_left_write
        or      $a2, $a2, $a1
        addu    $a2, $a1, $zero         # a negative rate is 0
mixer_left_write:
        lui     $v1, 0x8003
        lw      $v1, 0x193C($v1)
        nop
        sh      $a2, 0x180($v1)
mixer_right_master:                     # 800296B8
        bne     $t2, $zero, mixer_right_mode
        andi    $v0, $t1, 0x2
        beq     $v0, $zero, mixer_inputs
        andi    $v0, $t1, 0x8
        beq     $v0, $zero, mixer_right_fixed
        nop
mixer_right_mode:
        lh      $v0, 0xA($a0)
        nop
        sltiu   $v1, $v0, 8
        beq     $v1, $zero, mixer_right_fixed
        sll     $v0, $v0, 2
        lui     $v1, 0x8001
        addu    $v1, $v1, $v0
        lw      $v1, 0x6B2C($v1)
        nop
        jr      $v1
        nop
        j       mixer_right_compose           # 800296FC: mode 1
        ori     $a1, $zero, 0x8000
        j       mixer_right_compose           # 80029704: mode 2
        ori     $a1, $zero, 0x9000
        j       mixer_right_compose           # 8002970C: mode 3
        ori     $a1, $zero, 0xA000
        j       mixer_right_compose           # 80029714: mode 4
        ori     $a1, $zero, 0xB000
        j       mixer_right_compose           # 8002971C: mode 5
        ori     $a1, $zero, 0xC000
        j       mixer_right_compose           # 80029724: mode 6
        ori     $a1, $zero, 0xD000
        j       mixer_right_compose           # 8002972C: mode 7
        ori     $a1, $zero, 0xE000
mixer_right_fixed:                      # 80029734: mode 0
        lhu     $t0, 6($a0)
        addu    $a1, $zero, $zero
mixer_right_compose:                    # 8002973C
        beq     $a1, $zero, mixer_right_write
        andi    $t0, $t0, 0x7FFF
        lh      $v1, 6($a0)
        nop
        slti    $v0, $v1, 0x80
        bne     $v0, $zero, mixer_right_rate
        andi    $t0, $v1, 0x7FFF
        addiu   $t0, $zero, 0x7F
mixer_right_rate:
        bgez    $v1, mixer_right_write
        or      $t0, $t0, $a1
        addu    $t0, $a1, $zero
mixer_right_write:
        lui     $v1, 0x8003
        lw      $v1, 0x193C($v1)
        nop
        sh      $t0, 0x182($v1)
mixer_inputs:                           # 80029778
# The input volumes, each stored as the record holds it.
        .macro  input_volume bit, field, reg
        bne     $t2, $zero, 1f
        andi    $v0, $t1, \bit
        beq     $v0, $zero, 2f
        nop
1:      lui     $v0, 0x8003
        lw      $v0, 0x193C($v0)
        lhu     $v1, \field($a0)
        nop
        sh      $v1, \reg($v0)
2:
        .endm
        input_volume 0x0040, 0x10, 0x1B0   # CD left
        input_volume 0x0080, 0x12, 0x1B2   # CD right
        input_volume 0x0400, 0x1C, 0x1B4   # external left
        input_volume 0x0800, 0x1E, 0x1B6   # external right
# The control bits, each its own read, change and write of the control register.
        .macro  control_bit bit, field, value
        bne     $t2, $zero, 1f
        andi    $v0, $t1, \bit
        beq     $v0, $zero, 4f
        nop
1:      lw      $v0, \field($a0)        # the whole word counts
        nop
        beq     $v0, $zero, 2f
        nop
        lui     $v0, 0x8003
        lw      $v0, 0x193C($v0)
        nop
        lhu     $v1, 0x1AA($v0)
        j       3f
        ori     $v1, $v1, \value
2:      lui     $v0, 0x8003
        lw      $v0, 0x193C($v0)
        nop
        lhu     $v1, 0x1AA($v0)
        nop
        andi    $v1, $v1, 0xFFFF ^ \value
3:      sh      $v1, 0x1AA($v0)
4:
        .endm
        control_bit 0x0100, 0x14, 0x0004  # CD reverb
        control_bit 0x0200, 0x18, 0x0001  # CD mix
        control_bit 0x1000, 0x20, 0x0008  # external reverb
        control_bit 0x2000, 0x24, 0x0002  # external mix
        jr      $ra                     # 80029958
        nop
