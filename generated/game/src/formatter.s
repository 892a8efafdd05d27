# Formatted console output 0x80023310-0x800239A3: a1 = format (0: returns 0), a2 = the argument
# words; every character through 0x8002C380, one flush 0x8002C47C at the end; v0 = the count of
# the characters conversions printed. A 0x25 starts a conversion whose characters select their
# handlers through the table 0x8001660C. Frame 0x78: 0x10-0x37 the conversion buffer (digits
# downward to 0x37), 0x38 count, 0x3C digit precision, 0x40 trailing zeros, 0x44 width, 0x48 the
# digit set, 0x50-0x74 s0-s7, fp, ra. s7 format, s1 arguments, s3 flags, s4 precision, fp sign.
        .org    0x13310
        .globl  formatter
formatter:                              # 80023310
        addiu   $sp, $sp, -0x78
        sw      $s1, 0x54($sp)
        addu    $s1, $a2, $zero
        sw      $ra, 0x74($sp)
        sw      $fp, 0x70($sp)
        sw      $s7, 0x6C($sp)
        sw      $s6, 0x68($sp)
        sw      $s5, 0x64($sp)
        sw      $s4, 0x60($sp)
        sw      $s3, 0x5C($sp)
        sw      $s2, 0x58($sp)
        bne     $a1, $zero, f_setup
        sw      $s0, 0x50($sp)
        j       f_exit                  # 80023344: no format
        addu    $v0, $zero, $zero
f_setup:                                # 8002334C
        addu    $s7, $a1, $zero
        lui     $a3, 0x8001
        addiu   $a3, $a3, 0x65DC
        sw      $a3, 0x48($sp)
        sw      $zero, 0x38($sp)
f_loop:                                 # 80023360
        lbu     $a0, 0($s7)
        addiu   $v0, $zero, 0x25
        beq     $a0, $zero, f_end
        nop
        bne     $a0, $v0, f_put         # 80023370
        addu    $s3, $zero, $zero
        addiu   $s4, $zero, -1          # 80023378: a conversion
        addu    $fp, $zero, $zero
        sw      $zero, 0x3C($sp)
        sw      $zero, 0x40($sp)
        sw      $zero, 0x44($sp)
f_next:                                 # 8002338C
        addiu   $s7, $s7, 1
        lbu     $v1, 0($s7)
        nop
        sltiu   $v0, $v1, 0x79
        beq     $v0, $zero, f_default
        sll     $v0, $v1, 2
        lui     $at, 0x8001             # 800233A4
        addu    $at, $at, $v0
        lw      $v0, 0x660C($at)        # the handler
        nop
        jr      $v0
        nop
f_blank:                                # 800233BC
        bne     $fp, $zero, f_next
        nop
        j       f_next                  # 800233C4
        addiu   $fp, $zero, 0x20
f_alternate:                            # 800233CC
        j       f_next
        ori     $s3, $s3, 0x08
f_width_arg:                            # 800233D4
        addiu   $s1, $s1, 4
        lw      $a3, -4($s1)
        nop
        bgez    $a3, f_next
        sw      $a3, 0x44($sp)
        subu    $a3, $zero, $a3         # 800233E8
        sw      $a3, 0x44($sp)
f_left:                                 # 800233F0
        j       f_next
        ori     $s3, $s3, 0x10
f_plus:                                 # 800233F8
        j       f_next
        addiu   $fp, $zero, 0x2B
f_precision:                            # 80023400
        addiu   $s7, $s7, 1
        lbu     $v1, 0($s7)
        addiu   $v0, $zero, 0x2A
        bne     $v1, $v0, f_prec_digits
        sltiu   $v0, $v1, 0x80
        addiu   $s1, $s1, 4             # 80023414: from the argument
        lw      $s0, -4($s1)
        j       f_prec_sign
        addu    $s4, $s0, $zero
f_prec_digits:                          # 80023424
        beq     $v0, $zero, f_prec_done
        addu    $s0, $zero, $zero
f_prec_digit:                           # 8002342C
        lbu     $a0, 0($s7)
        lui     $v0, 0x8003
        addu    $v0, $v0, $a0
        lbu     $v0, 0x091D($v0)        # its class
        nop
        andi    $v0, $v0, 4
        beq     $v0, $zero, f_prec_done
        sll     $v0, $s0, 2
        addiu   $s7, $s7, 1             # 8002344C
        addu    $v0, $v0, $s0
        sll     $v0, $v0, 1
        addiu   $v0, $v0, -0x30
        lbu     $v1, 0($s7)
        nop
        sltiu   $v1, $v1, 0x80
        bne     $v1, $zero, f_prec_digit
        addu    $s0, $v0, $a0
f_prec_done:                            # 80023470
        addiu   $s7, $s7, -1
        addu    $s4, $s0, $zero
f_prec_sign:                            # 80023478
        bgez    $s0, f_next
        nop
        j       f_next                  # 80023480
        addiu   $s4, $zero, -1
f_zero_pad:                             # 80023488
        j       f_next
        ori     $s3, $s3, 0x20
f_width:                                # 80023490
        addu    $s0, $zero, $zero
f_width_digit:                          # 80023494
        lbu     $v0, 0($s7)
        addiu   $s7, $s7, 1
        sll     $v1, $s0, 2
        addu    $v1, $v1, $s0
        sll     $v1, $v1, 1
        addiu   $v1, $v1, -0x30
        lbu     $a0, 0($s7)
        nop
        sltiu   $a0, $a0, 0x80
        beq     $a0, $zero, f_width_done
        addu    $s0, $v1, $v0
        lbu     $v0, 0($s7)             # 800234C0
        lui     $at, 0x8003
        addu    $at, $at, $v0
        lbu     $v0, 0x091D($at)
        nop
        andi    $v0, $v0, 4
        bne     $v0, $zero, f_width_digit
        nop
f_width_done:                           # 800234E0
        sw      $s0, 0x44($sp)
        j       f_next
        addiu   $s7, $s7, -1
f_flag_2:                               # 800234EC
        j       f_next
        ori     $s3, $s3, 0x02
f_short:                                # 800234F4
        j       f_next
        ori     $s3, $s3, 0x04
f_long:                                 # 800234FC
        j       f_next
        ori     $s3, $s3, 0x01
f_character:                            # 80023504
        addiu   $s2, $sp, 0x10
        addiu   $s1, $s1, 4
        addiu   $s6, $zero, 1
        lbu     $v0, -4($s1)
        addu    $fp, $zero, $zero
        j       f_output
        sb      $v0, 0x10($sp)
f_long_decimal:                         # 80023520
        ori     $s3, $s3, 0x01
f_decimal:                              # 80023524
        andi    $v0, $s3, 0x01
        bne     $v0, $zero, f_decimal_word
        andi    $v0, $s3, 0x04
        beq     $v0, $zero, f_decimal_word      # 80023530
        nop
        addiu   $s1, $s1, 4             # 80023538
        lh      $v1, -4($s1)
        j       f_decimal_sign
        nop
f_decimal_word:                         # 80023548
        addiu   $s1, $s1, 4
        lw      $v1, -4($s1)
        nop
f_decimal_sign:                         # 80023554
        bgez    $v1, f_number
        addiu   $a1, $zero, 10
        subu    $v1, $zero, $v1         # 8002355C
        j       f_number
        addiu   $fp, $zero, 0x2D
f_count:                                # 80023568
        andi    $v0, $s3, 0x01
        bne     $v0, $zero, f_count_word
        andi    $v0, $s3, 0x04
        beq     $v0, $zero, f_count_word        # 80023574
        nop
        addiu   $s1, $s1, 4             # 8002357C
        lw      $v0, -4($s1)
        lhu     $a3, 0x38($sp)
        j       f_after
        sh      $a3, 0($v0)
f_count_word:                           # 80023590
        addiu   $s1, $s1, 4
        lw      $v0, -4($s1)
        lw      $a3, 0x38($sp)
        j       f_after
        sw      $a3, 0($v0)
f_long_octal:                           # 800235A4
        ori     $s3, $s3, 0x01
f_octal:                                # 800235A8
        andi    $v0, $s3, 0x01
        bne     $v0, $zero, f_octal_word
        andi    $v0, $s3, 0x04
        beq     $v0, $zero, f_octal_word        # 800235B4
        addiu   $a1, $zero, 8
        addiu   $s1, $s1, 4             # 800235BC
        lh      $v1, -4($s1)
        j       f_number
        addu    $fp, $zero, $zero
f_octal_word:                           # 800235CC
        addiu   $s1, $s1, 4
        lw      $v1, -4($s1)
        j       f_unsigned
        addiu   $a1, $zero, 8
f_word_hex:                             # 800235DC
        addiu   $s1, $s1, 4
        lw      $v1, -4($s1)
        j       f_unsigned
        addiu   $a1, $zero, 16
f_string:                               # 800235EC
        addiu   $s1, $s1, 4
        lw      $s2, -4($s1)
        nop
        bne     $s2, $zero, f_string_length
        nop
        lui     $s2, 0x8001             # 80023600: the text for a null string
        addiu   $s2, $s2, 0x65F0
f_string_length:                        # 80023608
        bltz    $s4, f_string_whole
        addu    $a0, $s2, $zero
        addu    $a1, $zero, $zero       # 80023610: a zero byte among the first s4
        jal     0x80027CEC
        addu    $a2, $s4, $zero
        beq     $v0, $zero, f_string_cut        # 8002361C
        subu    $s6, $v0, $s2
        slt     $v0, $s4, $s6           # 80023624
        beq     $v0, $zero, f_output
        addu    $fp, $zero, $zero
f_string_cut:                           # 80023630
        j       f_string_done
        addu    $s6, $s4, $zero
f_string_whole:                         # 80023638
        jal     0x8001C4F8
        addu    $a0, $s2, $zero
        addu    $s6, $v0, $zero         # 80023640
f_string_done:                          # 80023644
        j       f_output
        addu    $fp, $zero, $zero
f_long_unsigned:                        # 8002364C
        ori     $s3, $s3, 0x01
f_unsigned_decimal:                     # 80023650
        andi    $v0, $s3, 0x01
        bne     $v0, $zero, f_unsigned_word
        andi    $v0, $s3, 0x04
        beq     $v0, $zero, f_unsigned_word     # 8002365C
        addiu   $a1, $zero, 10
        addiu   $s1, $s1, 4             # 80023664
        lh      $v1, -4($s1)
        j       f_number
        addu    $fp, $zero, $zero
f_unsigned_word:                        # 80023674
        addiu   $s1, $s1, 4
        lw      $v1, -4($s1)
        j       f_unsigned
        addiu   $a1, $zero, 10
f_hex_second:                           # 80023684
        lui     $a3, 0x8001
        addiu   $a3, $a3, 0x65F8
        sw      $a3, 0x48($sp)
f_hex:                                  # 80023690
        andi    $v0, $s3, 0x01
        bne     $v0, $zero, f_hex_word
        andi    $v0, $s3, 0x04
        beq     $v0, $zero, f_hex_word  # 8002369C
        addiu   $a1, $zero, 16
        addiu   $s1, $s1, 4             # 800236A4
        lh      $v1, -4($s1)
        j       f_hex_prefix
        andi    $v0, $s3, 0x08
f_hex_word:                             # 800236B4
        addiu   $s1, $s1, 4
        lw      $v1, -4($s1)
        addiu   $a1, $zero, 16
        andi    $v0, $s3, 0x08
f_hex_prefix:                           # 800236C4
        beq     $v0, $zero, f_number
        addu    $fp, $zero, $zero
        beq     $v1, $zero, f_number    # 800236CC
        nop
        ori     $s3, $s3, 0x40          # 800236D4
f_unsigned:                             # 800236D8
        addu    $fp, $zero, $zero
f_number:                               # 800236DC
        bltz    $s4, f_digits_start
        sw      $s4, 0x3C($sp)
        addiu   $v0, $zero, -33         # 800236E4: a precision clears the zero pad
        and     $s3, $s3, $v0
f_digits_start:                         # 800236EC
        bne     $v1, $zero, f_divide
        addiu   $s2, $sp, 0x38
        lw      $a3, 0x3C($sp)          # 800236F4
        nop
        beq     $a3, $zero, f_length
        subu    $v0, $sp, $s2
f_divide:                               # 80023704
        divu    $zero, $v1, $a1
        bne     $a1, $zero, f_digit
        nop
        nop                             # 80023710: a divisor of 0, never
f_digit:                                # 80023714
        mflo    $v1
        mfhi    $v0
        lw      $a3, 0x48($sp)
        nop
        addu    $v0, $a3, $v0
        lbu     $a0, 0($v0)
        addiu   $s2, $s2, -1
        bne     $v1, $zero, f_divide
        sb      $a0, 0($s2)
        lui     $a3, 0x8001             # 80023738
        addiu   $a3, $a3, 0x65DC
        andi    $v0, $s3, 0x08
        beq     $v0, $zero, f_digits_done
        sw      $a3, 0x48($sp)
        addiu   $v0, $zero, 8           # 8002374C
        bne     $a1, $v0, f_length
        subu    $v0, $sp, $s2
        sll     $v0, $a0, 24            # 80023758
        sra     $v0, $v0, 24
        addiu   $v1, $zero, 0x30
        beq     $v0, $v1, f_length
        subu    $v0, $sp, $s2
        addiu   $s2, $s2, -1            # 8002376C: octal's leading 0
        sb      $v1, 0($s2)
f_digits_done:                          # 80023774
        subu    $v0, $sp, $s2
f_length:                               # 80023778
        addiu   $s6, $v0, 0x38
f_output:                               # 8002377C
        lw      $a3, 0x40($sp)
        beq     $fp, $zero, f_out_prefix_size
        addu    $s4, $s6, $a3
        addiu   $s4, $s4, 1             # 80023788
f_out_prefix_size:                      # 8002378C
        andi    $v0, $s3, 0x40
        beq     $v0, $zero, f_out_padded
        nop
        addiu   $s4, $s4, 2             # 80023798
f_out_padded:                           # 8002379C
        lw      $s5, 0x3C($sp)
        nop
        slt     $v0, $s5, $s4
        beq     $v0, $zero, f_out_blanks
        andi    $v0, $s3, 0x30
        addu    $s5, $s4, $zero         # 800237B0
f_out_blanks:                           # 800237B4
        bne     $v0, $zero, f_out_sign
        addu    $a0, $fp, $zero
        lw      $a3, 0x44($sp)          # 800237BC
        nop
        beq     $a3, $zero, f_out_sign
        slt     $v0, $s5, $a3
        beq     $v0, $zero, f_out_sign  # 800237CC
        addu    $s0, $s5, $zero
f_out_blank:                            # 800237D4
        jal     0x8002C380
        addiu   $a0, $zero, 0x20
        lw      $a3, 0x44($sp)          # 800237DC
        addiu   $s0, $s0, 1
        slt     $v0, $s0, $a3
        bne     $v0, $zero, f_out_blank
        addu    $a0, $fp, $zero
f_out_sign:                             # 800237F0
        beq     $a0, $zero, f_out_prefix
        andi    $v0, $s3, 0x40
        jal     0x8002C380              # 800237F8
        nop
        andi    $v0, $s3, 0x40          # 80023800
f_out_prefix:                           # 80023804
        beq     $v0, $zero, f_out_zeros
        andi    $v1, $s3, 0x30
        jal     0x8002C380              # 8002380C
        addiu   $a0, $zero, 0x30
        lb      $a0, 0($s7)             # 80023814: the conversion character
        jal     0x8002C380
        nop
        andi    $v1, $s3, 0x30          # 80023820
f_out_zeros:                            # 80023824
        addiu   $v0, $zero, 0x20
        bne     $v1, $v0, f_out_precision
        nop
        lw      $a3, 0x44($sp)          # 80023830
        nop
        slt     $v0, $s5, $a3
        beq     $v0, $zero, f_out_precision
        addu    $s0, $s5, $zero
f_out_zero:                             # 80023844
        jal     0x8002C380
        addiu   $a0, $zero, 0x30
        lw      $a3, 0x44($sp)          # 8002384C
        addiu   $s0, $s0, 1
        slt     $v0, $s0, $a3
        bne     $v0, $zero, f_out_zero
        nop
f_out_precision:                        # 80023860
        lw      $a3, 0x3C($sp)
        addu    $s0, $s4, $zero
        slt     $v0, $s0, $a3
        beq     $v0, $zero, f_out_text
        nop
f_out_precision_zero:                   # 80023874
        jal     0x8002C380
        addiu   $a0, $zero, 0x30
        lw      $a3, 0x3C($sp)          # 8002387C
        addiu   $s0, $s0, 1
        slt     $v0, $s0, $a3
        bne     $v0, $zero, f_out_precision_zero
        nop
f_out_text:                             # 80023890
        addiu   $s0, $s6, -1
        bltz    $s0, f_out_trailing
        nop
f_out_char:                             # 8002389C
        lb      $a0, 0($s2)
        addiu   $s2, $s2, 1
        jal     0x8002C380
        addiu   $s0, $s0, -1
        bltz    $s0, f_out_trailing     # 800238AC
        nop
        j       f_out_char              # 800238B4
        nop
f_out_trailing_zero:                    # 800238BC
        jal     0x8002C380
        addiu   $a0, $zero, 0x30
f_out_trailing:                         # 800238C4
        lw      $a3, 0x40($sp)
        nop
        addiu   $a3, $a3, -1
        bgez    $a3, f_out_trailing_zero
        sw      $a3, 0x40($sp)
        andi    $v0, $s3, 0x10          # 800238D8
        beq     $v0, $zero, f_out_count
        nop
        lw      $a3, 0x44($sp)          # 800238E4
        nop
        slt     $v0, $s5, $a3
        beq     $v0, $zero, f_out_count
        addu    $s0, $s5, $zero
f_out_after_blank:                      # 800238F8
        jal     0x8002C380
        addiu   $a0, $zero, 0x20
        lw      $a3, 0x44($sp)          # 80023900
        addiu   $s0, $s0, 1
        slt     $v0, $s0, $a3
        bne     $v0, $zero, f_out_after_blank
        nop
f_out_count:                            # 80023914
        lw      $v1, 0x44($sp)
        nop
        slt     $v0, $v1, $s5
        beq     $v0, $zero, f_out_add
        nop
        addu    $v1, $s5, $zero         # 80023928
f_out_add:                              # 8002392C
        lw      $a3, 0x38($sp)
        nop
        addu    $a3, $a3, $v1
        j       f_after
        sw      $a3, 0x38($sp)
f_end:                                  # 80023940
        jal     0x8002C47C
        nop
        lw      $v0, 0x38($sp)          # 80023948
        j       f_exit
        nop
f_default:                              # 80023954: the character itself, counted
        lw      $a3, 0x38($sp)
        lb      $a0, 0($s7)
        addiu   $a3, $a3, 1
        sw      $a3, 0x38($sp)
f_put:                                  # 80023964
        jal     0x8002C380
        nop
f_after:                                # 8002396C
        j       f_loop
        addiu   $s7, $s7, 1
f_exit:                                 # 80023974
        lw      $ra, 0x74($sp)
        lw      $fp, 0x70($sp)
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
