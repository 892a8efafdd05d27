# Formatted print into a text stream 0x8002101C-0x800213CB. a0 = a stream number below the
# count 0x80030BCC, else the format (the default stream 0x80030BD0 is used); the format and the
# values follow from the caller's sp+4. Records of 48 bytes at 0x80030A4C: +0x1C limit, +0x24
# buffer, +0x28 length. The conversions are entered through the table 0x80016464 ('X'-'x').
# Frame 0x238: 0x10-0x20F the conversion area (filled downward from 0x210), 0x210 the argument
# pointer, 0x218-0x22C s0-s5, 0x230 ra.
        .org    0x1101C
        .globl  stream_print
stream_print:                           # 8002101C
        addiu   $sp, $sp, -0x238
        addiu   $v0, $sp, 0x23C
        sw      $ra, 0x230($sp)
        sw      $s5, 0x22C($sp)
        sw      $s4, 0x228($sp)
        sw      $s3, 0x224($sp)
        sw      $s2, 0x220($sp)
        sw      $s1, 0x21C($sp)
        sw      $s0, 0x218($sp)
        sw      $a0, 0x238($sp)
        bltz    $a0, sp_default
        sw      $v0, 0x210($sp)
        lui     $v0, 0x8003             # 8002104C: a stream number?
        lw      $v0, 0x0BCC($v0)
        nop
        slt     $v0, $a0, $v0
        bne     $v0, $zero, sp_given
        addiu   $v0, $sp, 0x240
sp_default:                             # 80021064
        lui     $v0, 0x8003
        lw      $v0, 0x0BD0($v0)
        addu    $s3, $a0, $zero
        sll     $v1, $v0, 1
        addu    $v1, $v1, $v0
        sll     $v1, $v1, 4
        lui     $at, 0x8003
        addu    $v1, $v1, $at
        lw      $v1, 0x0A70($v1)        # its buffer
        nop
        bne     $v1, $zero, sp_record
        sw      $v0, 0x238($sp)
sp_fail:                                # 80021094
        j       sp_exit
        addiu   $v0, $zero, -1
sp_given:                               # 8002109C
        lw      $s3, 0x23C($sp)
        sw      $v0, 0x210($sp)
sp_record:                              # 800210A4
        lw      $v1, 0x238($sp)
        nop
        sll     $v0, $v1, 1
        addu    $v0, $v0, $v1
        sll     $v0, $v0, 4
        lui     $v1, 0x8003
        addiu   $v1, $v1, 0x0A4C
        addu    $s1, $v0, $v1
        lw      $v0, 0x1C($s1)
        lw      $v1, 0x28($s1)
        nop
        slt     $v0, $v0, $v1
        bne     $v0, $zero, sp_fail
        nop
        lb      $a0, 0($s3)             # 800210DC
        nop
        beq     $a0, $zero, sp_end
        nop
        addiu   $s4, $zero, 0x25        # 800210EC
        lui     $s5, 0xCCCC
        ori     $s5, $s5, 0xCCCD
sp_scan:                                # 800210F8
        bne     $a0, $s4, sp_char
        nop
        addiu   $s3, $s3, 1             # 80021100
        lb      $a0, 0($s3)
        addu    $s2, $zero, $zero
        bne     $a0, $s4, sp_flag
        nop
sp_char:                                # 80021114
        lw      $v0, 0x28($s1)
        lw      $v1, 0x24($s1)
        nop
        addu    $v1, $v1, $v0
        sb      $a0, 0($v1)
        lw      $v1, 0x1C($s1)
        addiu   $v0, $v0, 1
        slt     $v1, $v1, $v0
        beq     $v1, $zero, sp_next
        sw      $v0, 0x28($s1)
        j       sp_exit                 # 8002113C
        addiu   $v0, $zero, -1
sp_flag:                                # 80021144
        addiu   $v0, $zero, 0x30
        xor     $a2, $a0, $v0
        j       sp_width
        sltiu   $a2, $a2, 1
sp_digit:                               # 80021154
        addu    $v0, $v0, $s2
        sll     $v0, $v0, 1
        addiu   $v0, $v0, -0x30
        addu    $s2, $v0, $a0
        addiu   $s3, $s3, 1
        lb      $a0, 0($s3)
        nop
sp_width:                               # 80021170
        addiu   $v1, $a0, -0x30
        sltiu   $v1, $v1, 10
        bne     $v1, $zero, sp_digit
        sll     $v0, $s2, 2
        bgtz    $s2, sp_dispatch        # 80021180
        addiu   $v1, $a0, -0x58
        addiu   $s2, $zero, 1           # 80021188
sp_dispatch:                            # 8002118C
        sltiu   $v0, $v1, 0x21
        beq     $v0, $zero, sp_none
        addiu   $s0, $sp, 0x210
        sll     $v1, $v1, 2             # 80021198
        lui     $v0, 0x8001
        addu    $v0, $v0, $v1
        lw      $v0, 0x6464($v0)
        nop
        jr      $v0
        nop
        .globl  sp_decimal
sp_decimal:                             # 800211B4
        lw      $v0, 0x210($sp)
        nop
        lw      $a0, 0($v0)
        addiu   $v0, $v0, 4
        bgez    $a0, sp_plus
        sw      $v0, 0x210($sp)
        subu    $a0, $zero, $a0         # 800211CC
        j       sp_count
        addiu   $a2, $zero, 0x2D
sp_plus:                                # 800211D8
        addu    $a2, $zero, $zero
sp_count:                               # 800211DC
        addu    $a1, $zero, $zero
sp_decimal_digit:                       # 800211E0
        multu   $a0, $s5
        addiu   $s0, $s0, -1
        addiu   $a1, $a1, 1
        mfhi    $a3
        srl     $v1, $a3, 3
        sll     $v0, $v1, 2
        addu    $v0, $v0, $v1
        sll     $v0, $v0, 1
        subu    $v0, $a0, $v0
        addiu   $v0, $v0, 0x30
        sb      $v0, 0($s0)
        beq     $a1, $zero, sp_decimal_digit
        addu    $a0, $v1, $zero
        bne     $a0, $zero, sp_decimal_digit    # 80021214
        nop
        beq     $a2, $zero, sp_fill     # 8002121C
        slt     $v0, $a1, $s2
        addiu   $s0, $s0, -1            # 80021224
        sb      $a2, 0($s0)
        j       sp_none
        addiu   $a1, $a1, 1
        .globl  sp_hex
sp_hex:                                 # 80021234
        lw      $v0, 0x210($sp)
        addu    $a1, $zero, $zero
        lw      $a0, 0($v0)
        addiu   $v0, $v0, 4
        sw      $v0, 0x210($sp)
sp_hex_step:                            # 80021248
        addiu   $s0, $s0, -1
sp_hex_digit:                           # 8002124C
        andi    $v0, $a0, 0xF
        lui     $v1, 0x8003
        lw      $v1, 0x15D8($v1)        # the digit characters
        srl     $a0, $a0, 4
        addu    $v0, $v1, $v0
        lbu     $v0, 0($v0)
        addiu   $a1, $a1, 1
        beq     $a1, $zero, sp_hex_step
        sb      $v0, 0($s0)
        bne     $a0, $zero, sp_hex_digit        # 80021270
        addiu   $s0, $s0, -1
        addiu   $s0, $s0, 1             # 80021278
        addu    $v0, $a2, $zero
        beq     $v0, $zero, sp_none
        slt     $v0, $a1, $s2
        beq     $v0, $zero, sp_copy     # 80021288
        addiu   $v1, $zero, 0x30
sp_zero:                                # 80021290
        addiu   $s0, $s0, -1
        addiu   $a1, $a1, 1
        slt     $v0, $a1, $s2
        bne     $v0, $zero, sp_zero
        sb      $v1, 0($s0)
        j       sp_fill                 # 800212A4
        nop
        .globl  sp_character
sp_character:                           # 800212AC
        lw      $v0, 0x210($sp)
        addiu   $s0, $s0, -1
        lbu     $v1, 0($v0)
        addiu   $a1, $zero, 1
        sb      $v1, 0($s0)
        addiu   $v0, $v0, 4
        j       sp_none
        sw      $v0, 0x210($sp)
        .globl  sp_string
sp_string:                              # 800212CC
        lw      $v0, 0x210($sp)
        nop
        lw      $s0, 0($v0)
        addiu   $v0, $v0, 4
        sw      $v0, 0x210($sp)
        jal     0x8001C4F8              # the string's length
        addu    $a0, $s0, $zero
        addu    $a1, $v0, $zero         # 800212E8
        .globl  sp_none
sp_none:                                # 800212EC
        slt     $v0, $a1, $s2
sp_fill:                                # 800212F0
        beq     $v0, $zero, sp_copy
        addiu   $a0, $zero, 0x20
sp_space:                               # 800212F8
        lw      $v0, 0x28($s1)
        lw      $v1, 0x24($s1)
        nop
        addu    $v1, $v1, $v0
        sb      $a0, 0($v1)
        lw      $v1, 0x1C($s1)
        addiu   $v0, $v0, 1
        slt     $v1, $v1, $v0
        bne     $v1, $zero, sp_fail
        sw      $v0, 0x28($s1)
        addiu   $s2, $s2, -1            # 80021320
        slt     $v0, $a1, $s2
        bne     $v0, $zero, sp_space
        nop
sp_copy:                                # 80021330
        addiu   $a1, $a1, -1
        addiu   $v0, $zero, -1
        beq     $a1, $v0, sp_next
        nop
        addiu   $a2, $zero, -1          # 80021340
sp_copy_byte:                           # 80021344
        lw      $v1, 0x28($s1)
        lw      $v0, 0x24($s1)
        lbu     $a0, 0($s0)
        addiu   $s0, $s0, 1
        addu    $v0, $v0, $v1
        sb      $a0, 0($v0)
        lw      $v0, 0x1C($s1)
        addiu   $v1, $v1, 1
        slt     $v0, $v0, $v1
        bne     $v0, $zero, sp_fail
        sw      $v1, 0x28($s1)
        addiu   $a1, $a1, -1            # 80021370
        bne     $a1, $a2, sp_copy_byte
        nop
sp_next:                                # 8002137C
        addiu   $s3, $s3, 1
        lb      $a0, 0($s3)
        nop
        bne     $a0, $zero, sp_scan
        nop
sp_end:                                 # 80021390
        lw      $v0, 0x24($s1)
        lw      $v1, 0x28($s1)
        nop
        addu    $v0, $v0, $v1
        sb      $zero, 0($v0)
        lw      $v0, 0x28($s1)
sp_exit:                                # 800213A8
        lw      $ra, 0x230($sp)
        lw      $s5, 0x22C($sp)
        lw      $s4, 0x228($sp)
        lw      $s3, 0x224($sp)
        lw      $s2, 0x220($sp)
        lw      $s1, 0x21C($sp)
        lw      $s0, 0x218($sp)
        jr      $ra
        addiu   $sp, $sp, 0x238
