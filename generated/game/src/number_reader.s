# The number reader 0x8002BE30-0x8002BF5B: white space, a run of minus signs, the 0x/0b/0
# prefixes, then digits of the base through the digit value 0x8002D7C8 until one is not below
# the base. s0 = read pointer, s1 = base, s2 = value, s3 = sign.
        .org    0x8002BE30 - 0x80010000
        .globl  number_reader
number_reader:                          # 8002BE30: a0 = text (0 allowed)
        addiu   $sp, $sp, -40
        sw      $s0, 16($sp)
        sw      $s1, 20($sp)
        sw      $s2, 24($sp)
        sw      $s3, 28($sp)
        sw      $ra, 32($sp)
        addu    $s0, $a0, $zero
        addiu   $s3, $zero, 1
        addiu   $s1, $zero, 10
        addu    $s2, $zero, $zero
        beq     $a0, $zero, 9f
        addu    $v0, $zero, $zero
1:      lbu     $v0, 0($s0)             # 8002BE60: white space
        lui     $v1, 0x8003
        addu    $v1, $v1, $v0
        lbu     $v1, 0x091D($v1)
        addiu   $s0, $s0, 1
        andi    $v1, $v1, 8
        bne     $v1, $zero, 1b
        nop
        addiu   $s0, $s0, -1            # 8002BE80: back to the first other byte
        lb      $v0, 0($s0)
        addiu   $v1, $zero, 0x2D
        bne     $v0, $v1, 3f
        addiu   $v1, $zero, 0x30        # the prefix digit
        addiu   $v1, $zero, 0x2D        # 8002BE94: a minus sign, the run's test
2:      addiu   $s0, $s0, 1             # 8002BE98: past one minus
        lb      $v0, 0($s0)
        subu    $s3, $zero, $s3
        beq     $v0, $v1, 2b
        nop
        lb      $v0, 0($s0)             # 8002BEAC: the byte after the run
        addiu   $v1, $zero, 0x30
3:      bne     $v0, $v1, 6f            # 8002BEB4: no prefix, base 10
        nop
        addiu   $s0, $s0, 1             # 8002BEBC: the byte after the 0
        lb      $v0, 0($s0)
        addiu   $v1, $zero, 0x58
        beq     $v0, $v1, 4f
        slti    $v1, $v0, 0x59
        beq     $v1, $zero, 7f          # 8002BED0
        addiu   $v1, $zero, 0x42
        beq     $v0, $v1, 5f            # 8002BED8
        nop
8:      b       6f                      # 8002BEE0: base 8, the byte is the first digit
        addiu   $s1, $zero, 8
7:      addiu   $v1, $zero, 0x62        # 8002BEE8
        beq     $v0, $v1, 5f
        addiu   $v1, $zero, 0x78
        bne     $v0, $v1, 8b            # 8002BEF4
        nop
4:      addiu   $s0, $s0, 1             # 8002BEFC: past the x
        b       6f
        addiu   $s1, $zero, 16
5:      addiu   $s0, $s0, 1             # 8002BF08: past the b
        addiu   $s1, $zero, 2
6:      lb      $a0, 0($s0)             # 8002BF10: one digit
        jal     0x8002D7C8
        addiu   $s0, $s0, 1
        mult    $s2, $s1                # 8002BF1C
        sltu    $v1, $v0, $s1
        beq     $v1, $zero, 10f
        nop
        mflo    $v1                     # 8002BF2C
        b       6b
        addu    $s2, $v1, $v0
10:     mult    $s2, $s3                # 8002BF38
        mflo    $v0
9:      lw      $ra, 32($sp)            # 8002BF40
        lw      $s3, 28($sp)
        lw      $s2, 24($sp)
        lw      $s1, 20($sp)
        lw      $s0, 16($sp)
        jr      $ra
        addiu   $sp, $sp, 40
