# The buffered console output 0x8002C380-0x8002C4B7 and the kernel A-function 0x3A stub
# 0x8002C4B8 (its fourth word runs on into 0x8002C4C8). Characters collect in the 32-byte
# buffer 0x800CC350 (count 0x80036F70) and go to descriptor 1 by the write stub 0x800299A4
# (B-function 0x35) when it is full or flushed; the column 0x80036F6C counts the characters
# whose class byte (0x8003091D) has one of the bits 0x97.
        .org    0x8002C380 - 0x80010000
        .globl  console_put
console_put:                            # 8002C380: a0 = character
        addiu   $sp, $sp, -24
        sw      $s0, 16($sp)
        addu    $s0, $a0, $zero
        sw      $ra, 20($sp)
        sll     $v1, $a0, 24
        sra     $v1, $v1, 24
        addiu   $v0, $zero, 9
        beq     $v1, $v0, 2f
        addiu   $v0, $zero, 10
        bne     $v1, $v0, 3f            # 8002C3A4
        nop
        jal     0x8002C380              # 8002C3AC: the carriage return first
        addiu   $a0, $zero, 13
        lui     $v0, 0x8003             # 8002C3B4
        b       4f
        sw      $zero, 0x6F6C($v0)      # column 0
2:      jal     0x8002C380              # 8002C3C0: a tab, spaces to a multiple of 8
        addiu   $a0, $zero, 0x20
        lui     $v0, 0x8003             # 8002C3C8
        lw      $v0, 0x6F6C($v0)
        nop
        andi    $v0, $v0, 7
        bne     $v0, $zero, 2b
        nop
        b       9f                      # 8002C3E0
        nop
3:      andi    $v0, $s0, 0xFF          # 8002C3E8: does it take a column?
        lui     $v1, 0x8003
        addu    $v1, $v1, $v0
        lbu     $v0, 0x091D($v1)
        nop
        andi    $v0, $v0, 0x97
        beq     $v0, $zero, 4f
        lui     $v1, 0x8003
        lw      $v0, 0x6F6C($v1)        # 8002C408
        nop
        addiu   $v0, $v0, 1
        sw      $v0, 0x6F6C($v1)
4:      lui     $v1, 0x8003             # 8002C418: store, writing a full buffer first
        lw      $a2, 0x6F70($v1)
        nop
        slti    $v0, $a2, 32
        bne     $v0, $zero, 5f
        nop
        addiu   $a0, $zero, 1           # 8002C430
        lui     $a1, 0x800D
        addiu   $a1, $a1, -0x3CB0       # 0x800CC350
        jal     0x800299A4
        nop
        lui     $v1, 0x8003             # 8002C444
        sw      $zero, 0x6F70($v1)
5:      lui     $v1, 0x8003             # 8002C44C
        lw      $v0, 0x6F70($v1)
        nop
        lui     $a0, 0x800D
        addu    $a0, $a0, $v0
        sb      $s0, -0x3CB0($a0)
        addiu   $v0, $v0, 1
        sw      $v0, 0x6F70($v1)
9:      lw      $ra, 20($sp)            # 8002C46C
        lw      $s0, 16($sp)
        jr      $ra
        addiu   $sp, $sp, 24

        .globl  console_flush
console_flush:                          # 8002C47C
        addiu   $sp, $sp, -24
        sw      $ra, 16($sp)
        lui     $v0, 0x8003
        lw      $a2, 0x6F70($v0)
        lui     $a1, 0x800D
        blez    $a2, 1f
        addiu   $a0, $zero, 1
        jal     0x800299A4              # 8002C498
        addiu   $a1, $a1, -0x3CB0       # 0x800CC350
        lui     $v0, 0x8003             # 8002C4A0
        sw      $zero, 0x6F70($v0)
1:      lw      $ra, 16($sp)            # 8002C4A8
        nop
        jr      $ra
        addiu   $sp, $sp, 24

        addiu   $t2, $zero, 0xA0        # 8002C4B8: A-function 0x3A
        jr      $t2
        addiu   $t1, $zero, 0x3A
        nop                             # 8002C4C4
