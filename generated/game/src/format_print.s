# 0x8001D694-0x8001DF07: formatted print into a buffer (a0 = buffer, a1 = format, the argument
# words from the caller's sp + 8 on); returns the count written, the zero byte not counted.
# Nothing is bounded: the buffer, the 512-byte conversion area and the arguments.
#
# Frame 0x248: +0x010..+0x20F the conversion area, filled downward from +0x210; +0x210 the flags
# (0x01 '-', 0x02 '+', 0x04 '#', 0x08 '0', 0x10 a precision, 0x20 'h', 0x40 'l', 0x80 'L'),
# +0x211 the sign character, +0x214 the width, +0x218 the precision, +0x220 the next argument's
# address, +0x228 s0-s6, +0x244 ra; the caller's +0x24C (a1's home) holds the format pointer.
# Registers: s3 the buffer, s2 the count, s4 ' ', s5 '-', s6 '+', a1 the format character, s1 the
# field text, s0 its length, a3 the hexadecimal digits, a0 the value being converted.
# Each conversion is entered by the table at 0x800162A4, one word per character 'L'..'x'.

# The width and precision digits: the field at \slot times 10 plus the digit in v0, then the next
# character in a1 and v0 = a1 - '0'.
        .macro  fmt_digit slot
        lw      $v1, \slot($sp)
        lw      $a0, 0x24C($sp)
        sll     $a2, $v1, 2
        addu    $a2, $a2, $v1
        sll     $a2, $a2, 1
        addu    $a2, $a2, $v0
        sw      $a2, \slot($sp)
        addiu   $a0, $a0, 1
        lb      $a1, 0($a0)
        sw      $a0, 0x24C($sp)
        addiu   $v0, $a1, -0x30
        nop
        nop
        nop
        nop
        .endm

# One more flag character: sets \bit and reads the next.
        .macro  fmt_set_flag bit
        lw      $v0, 0x210($sp)
        nop
        ori     $v0, $v0, \bit
        b       fmt_flag
        sw      $v0, 0x210($sp)
        .endm

# The next argument word into \reg (v1 is the argument pointer).
        .macro  fmt_argument reg
        lw      $v1, 0x220($sp)
        lw      $v0, 0x210($sp)
        lw      \reg, 0($v1)
        addiu   $v1, $v1, 4
        sw      $v1, 0x220($sp)
        .endm

        .org    0xD694
        .globl  func_8001D694
func_8001D694:
        addiu   $sp, $sp, -0x248
        sw      $s3, 0x234($sp)
        sw      $ra, 0x244($sp)
        sw      $s6, 0x240($sp)
        sw      $s5, 0x23C($sp)
        sw      $s4, 0x238($sp)
        sw      $s2, 0x230($sp)
        sw      $s1, 0x22C($sp)
        sw      $s0, 0x228($sp)
        or      $s3, $a0, $zero
        sw      $a1, 0x24C($sp)
        addiu   $v0, $sp, 0x250
        sw      $v0, 0x220($sp)
        lb      $a1, 0($a1)
        or      $s2, $zero, $zero
        addiu   $v0, $zero, 0x25        # '%'
        nop
fmt_start:                              # 8001D6D8
        addiu   $s5, $zero, 0x2D
        addiu   $s6, $zero, 0x2B
        beq     $a1, $zero, fmt_end
        addiu   $s4, $zero, 0x20
fmt_char:                               # 8001D6E8: v0 = '%'
        bne     $a1, $v0, fmt_literal
        addu    $v0, $s3, $s2
fmt_percent:                            # 8001D6F0
        lui     $v0, 0x8003
        addiu   $v0, $v0, -0x818        # the template 0x8002F7E8
        lw      $v1, 0($v0)
        lw      $a0, 4($v0)
        lw      $a2, 8($v0)
        sw      $v1, 0x210($sp)
        sw      $a0, 0x214($sp)
        sw      $a2, 0x218($sp)
        nop
        nop
fmt_flag:                               # 8001D718
        lw      $a0, 0x24C($sp)
        nop
        addiu   $a0, $a0, 1
        sw      $a0, 0x24C($sp)
        lb      $a1, 0($a0)
        nop
        bne     $a1, $s5, fmt_flag_plus
        nop
fmt_flag_minus_set:                     # 8001D738
        fmt_set_flag 0x01
fmt_flag_plus:                          # 8001D74C
        bne     $a1, $s6, fmt_flag_space
        nop
fmt_flag_plus_set:                      # 8001D754
        fmt_set_flag 0x02
fmt_flag_space:                         # 8001D768
        bne     $a1, $s4, fmt_flag_hash
        addiu   $v0, $zero, 0x23        # '#'
fmt_flag_space_set:                     # 8001D770
        b       fmt_flag
        sb      $s4, 0x211($sp)
fmt_flag_hash:                          # 8001D778
        bne     $a1, $v0, fmt_flag_zero
        addiu   $v0, $zero, 0x30        # '0'
fmt_flag_hash_set:                      # 8001D780
        fmt_set_flag 0x04
fmt_flag_zero:                          # 8001D794
        bne     $a1, $v0, fmt_width
        addiu   $v0, $zero, 0x2A        # '*'
fmt_flag_zero_set:                      # 8001D79C
        fmt_set_flag 0x08
fmt_width:                              # 8001D7B0
        bne     $a1, $v0, fmt_width_test
        addiu   $v0, $a1, -0x30
fmt_width_star:                         # 8001D7B8
        lw      $v1, 0x220($sp)
        lw      $a0, 0x24C($sp)
        lw      $v0, 0($v1)
        addiu   $v1, $v1, 4
        sw      $v1, 0x220($sp)
        bgez    $v0, fmt_width_star_read
        sw      $v0, 0x214($sp)
fmt_width_star_negative:                # 8001D7D4: its magnitude, left-justified
        lw      $v1, 0x210($sp)
        subu    $v0, $zero, $v0
        sw      $v0, 0x214($sp)
        ori     $v1, $v1, 0x01
        sw      $v1, 0x210($sp)
fmt_width_star_read:                    # 8001D7E8: no digits after the '*'
        addiu   $a0, $a0, 1
        sw      $a0, 0x24C($sp)
        lb      $a1, 0($a0)
        b       fmt_precision
        addiu   $v1, $zero, 0x2E        # '.'
fmt_width_digit:                        # 8001D7FC
        fmt_digit 0x214
fmt_width_test:                         # 8001D838: v0 = a1 - '0'
        sltiu   $v1, $v0, 10
        bne     $v1, $zero, fmt_width_digit
        addiu   $v1, $zero, 0x2E        # '.'
fmt_precision:                          # 8001D844: v1 = '.'
        bne     $a1, $v1, fmt_conversion
        nop
fmt_precision_dot:                      # 8001D84C
        lw      $a0, 0x24C($sp)
        addiu   $v1, $zero, 0x2A        # '*'
        addiu   $a0, $a0, 1
        sw      $a0, 0x24C($sp)
        lb      $a1, 0($a0)
        nop
        bne     $a1, $v1, fmt_precision_test
        addiu   $v0, $a1, -0x30
fmt_precision_star:                     # 8001D86C
        lw      $v1, 0x220($sp)
        lw      $a0, 0x24C($sp)
        lw      $v0, 0($v1)
        addiu   $v1, $v1, 4
        sw      $v1, 0x220($sp)
        sw      $v0, 0x218($sp)
        addiu   $a0, $a0, 1
        sw      $a0, 0x24C($sp)
        lb      $a1, 0($a0)
        b       fmt_precision_given
        nop
fmt_precision_digit:                    # 8001D898
        fmt_digit 0x218
fmt_precision_test:                     # 8001D8D4: v0 = a1 - '0'
        sltiu   $v1, $v0, 10
        bne     $v1, $zero, fmt_precision_digit
        nop
fmt_precision_given:                    # 8001D8E0: a negative precision counts as none
        lw      $v0, 0x218($sp)
        nop
        bltz    $v0, fmt_conversion
        nop
fmt_precision_set:                      # 8001D8F0
        lw      $v0, 0x210($sp)
        nop
        ori     $v0, $v0, 0x10
        sw      $v0, 0x210($sp)
fmt_conversion:                         # 8001D900: '-' overrides '0'
        lw      $v0, 0x210($sp)
        nop
        andi    $v1, $v0, 0x01
        beq     $v1, $zero, fmt_dispatch
        addiu   $s1, $sp, 0x210
fmt_left_no_zero:                       # 8001D914
        addiu   $v1, $zero, -9
        and     $v0, $v0, $v1
        sw      $v0, 0x210($sp)
fmt_dispatch:                           # 8001D920
        addiu   $v0, $a1, -0x4C
fmt_dispatch_index:                     # 8001D924: v0 = character - 'L'
        sltiu   $v1, $v0, 45
        beq     $v1, $zero, fmt_default
        sll     $v0, $v0, 2
fmt_dispatch_jump:                      # 8001D930
        lui     $v1, 0x8001
        addu    $v1, $v1, $v0
        lw      $v0, 0x62A4($v1)        # the conversion table 0x800162A4
        nop
        jr      $v0
        nop

# The conversions, entered through the table.
fmt_size_h:                             # 8001D948
        lw      $v0, 0x210($sp)
        b       fmt_size
        addiu   $v1, $zero, 0x20
fmt_size_l:                             # 8001D954
        lw      $v0, 0x210($sp)
        b       fmt_size
        addiu   $v1, $zero, 0x40
fmt_size_L:                             # 8001D960
        lw      $v0, 0x210($sp)
        addiu   $v1, $zero, 0x80
        nop
fmt_size:                               # 8001D96C
        lw      $a0, 0x24C($sp)
        or      $v0, $v0, $v1
        sw      $v0, 0x210($sp)
        addiu   $a0, $a0, 1
        lb      $a1, 0($a0)
        sw      $a0, 0x24C($sp)
        b       fmt_dispatch_index
        addiu   $v0, $a1, -0x4C

fmt_signed:                             # 8001D98C
        fmt_argument $a0
        andi    $a2, $v0, 0x20
        nop
        nop
        nop
        beq     $a2, $zero, fmt_signed_sign
        sll     $v1, $a0, 16
fmt_signed_half:                        # 8001D9B8
        sra     $a0, $v1, 16
fmt_signed_sign:                        # 8001D9BC
        bgez    $a0, fmt_signed_plus
        nop
fmt_signed_negative:                    # 8001D9C4: 0x80000000 stays itself, its digits unsigned
        subu    $a0, $zero, $a0
        b       fmt_decimal
        sb      $s5, 0x211($sp)
fmt_signed_plus:                        # 8001D9D0
        andi    $a2, $v0, 0x02
        beq     $a2, $zero, fmt_decimal
        nop
fmt_signed_plus_set:                    # 8001D9DC
        b       fmt_decimal
        sb      $s6, 0x211($sp)

fmt_unsigned:                           # 8001D9E4
        fmt_argument $a0
        andi    $v0, $v0, 0x20
        sb      $zero, 0x211($sp)
        nop
        nop
        beq     $v0, $zero, fmt_unsigned_flags
        nop
fmt_unsigned_half:                      # 8001DA10
        andi    $a0, $a0, 0xFFFF
fmt_unsigned_flags:                     # 8001DA14
        lw      $v0, 0x210($sp)

# Decimal digits of a0 (v0 = the flags): a2 = 1/10 in 0.32 fixed point.
fmt_decimal:                            # 8001DA18
        lui     $a2, 0xCCCC
        ori     $a2, $a2, 0xCCCD
        or      $s0, $zero, $zero
        andi    $v1, $v0, 0x10
        bne     $v1, $zero, fmt_decimal_digits
        andi    $v1, $v0, 0x08
fmt_decimal_zero_flag:                  # 8001DA30
        lb      $a3, 0x211($sp)
        beq     $v1, $zero, fmt_decimal_minimum
        lw      $v0, 0x214($sp)
fmt_decimal_fill:                       # 8001DA3C: the width less the sign
        sltu    $a3, $zero, $a3
        subu    $v0, $v0, $a3
        nop
        bgtz    $v0, fmt_decimal_store
        nop
fmt_decimal_fill_none:                  # 8001DA50
        b       fmt_decimal_one
        nop
fmt_decimal_minimum:                    # 8001DA58
        lw      $v0, 0x218($sp)
        nop
        bgtz    $v0, fmt_decimal_digits
        nop
fmt_decimal_one:                        # 8001DA68
        addiu   $v0, $zero, 1
fmt_decimal_store:                      # 8001DA6C
        sw      $v0, 0x218($sp)
        nop
fmt_decimal_digits:                     # 8001DA74
        beq     $a0, $zero, fmt_decimal_pad
        nop
fmt_decimal_digit:                      # 8001DA7C
        multu   $a0, $a2
        addiu   $s1, $s1, -1
        mfhi    $v1
        addiu   $s0, $s0, 1
        srl     $v1, $v1, 3             # a0 / 10
        sll     $v0, $v1, 2
        addu    $v0, $v0, $v1
        sll     $v0, $v0, 1
        subu    $v0, $a0, $v0
        addiu   $v0, $v0, 0x30
        sb      $v0, 0($s1)
        bne     $v1, $zero, fmt_decimal_digit
        or      $a0, $v1, $zero
fmt_decimal_pad:                        # 8001DAB0
        lw      $v1, 0x218($sp)
        nop
        slt     $v0, $s0, $v1
        beq     $v0, $zero, fmt_decimal_sign
        nop
fmt_decimal_pad_zero:                   # 8001DAC4
        addiu   $a0, $zero, 0x30
fmt_decimal_pad_loop:                   # 8001DAC8
        addiu   $s1, $s1, -1
        sb      $a0, 0($s1)
        addiu   $s0, $s0, 1
        slt     $v0, $s0, $v1
        bne     $v0, $zero, fmt_decimal_pad_loop
        nop
fmt_decimal_padded:                     # 8001DAE0
        nop
fmt_decimal_sign:                       # 8001DAE4
        lb      $v0, 0x211($sp)
        nop
        beq     $v0, $zero, fmt_field
        nop
fmt_decimal_sign_store:                 # 8001DAF4
        addiu   $s1, $s1, -1
        sb      $v0, 0($s1)
        b       fmt_field
        addiu   $s0, $s0, 1

fmt_octal:                              # 8001DB04
        fmt_argument $a0
        lw      $a2, 0x218($sp)
        or      $s0, $zero, $zero
        andi    $v1, $v0, 0x20
        nop
        beq     $v1, $zero, fmt_octal_flags
        nop
fmt_octal_half:                         # 8001DB30
        andi    $a0, $a0, 0xFFFF
fmt_octal_flags:                        # 8001DB34
        andi    $v1, $v0, 0x10
        bne     $v1, $zero, fmt_octal_digits_test
        andi    $v1, $v0, 0x08
fmt_octal_zero_flag:                    # 8001DB40
        lw      $a3, 0x214($sp)
        beq     $v1, $zero, fmt_octal_minimum
        nop
fmt_octal_fill:                         # 8001DB4C: the width becomes the precision
        sw      $a3, 0x218($sp)
        nop
        nop
fmt_octal_minimum:                      # 8001DB58
        lw      $a2, 0x218($sp)
        nop
        bgtz    $a2, fmt_octal_digits_test
        nop
fmt_octal_one:                          # 8001DB68
        addiu   $a2, $zero, 1
fmt_octal_digits_test:                  # 8001DB6C
        beq     $a0, $zero, fmt_octal_prefix
        sw      $a2, 0x218($sp)
fmt_octal_digit:                        # 8001DB74
        andi    $v0, $a0, 7
        addiu   $v0, $v0, 0x30
        addiu   $s1, $s1, -1
        sb      $v0, 0($s1)
        srl     $a0, $a0, 3
        bne     $a0, $zero, fmt_octal_digit
        addiu   $s0, $s0, 1
fmt_octal_prefix:                       # 8001DB90: '#' puts a '0' before other digits
        lw      $v0, 0x210($sp)
        lw      $a2, 0x218($sp)
        nop
        andi    $v0, $v0, 0x04
        beq     $v0, $zero, fmt_octal_pad
        nop
fmt_octal_prefix_any:                   # 8001DBA8
        beq     $s0, $zero, fmt_octal_pad
        nop
fmt_octal_prefix_first:                 # 8001DBB0
        lb      $v0, 0($s1)
        addiu   $v1, $zero, 0x30
        beq     $v0, $v1, fmt_octal_pad
        nop
fmt_octal_prefix_store:                 # 8001DBC0
        addiu   $s1, $s1, -1
        sb      $v1, 0($s1)
        addiu   $s0, $s0, 1
fmt_octal_pad:                          # 8001DBCC
        lw      $a2, 0x218($sp)
        nop
        slt     $v0, $s0, $a2
        beq     $v0, $zero, fmt_octal_done
        nop
fmt_octal_pad_zero:                     # 8001DBE0
        addiu   $v1, $zero, 0x30
fmt_octal_pad_loop:                     # 8001DBE4
        addiu   $s1, $s1, -1
        sb      $v1, 0($s1)
        addiu   $s0, $s0, 1
        slt     $v0, $s0, $a2
        bne     $v0, $zero, fmt_octal_pad_loop
        nop
fmt_octal_done:                         # 8001DBFC
        b       fmt_field
        nop

fmt_pointer:                            # 8001DC04: eight digits, upper case
        lw      $v0, 0x210($sp)
        addiu   $v1, $zero, 8
        sw      $v1, 0x218($sp)
        ori     $v0, $v0, 0x50
        sw      $v0, 0x210($sp)
fmt_hex_upper:                          # 8001DC18
        lui     $a3, 0x8001
        b       fmt_hex
        addiu   $a3, $a3, 0x627C        # "0123456789ABCDEF"
fmt_hex_lower:                          # 8001DC24
        lui     $a3, 0x8001
        addiu   $a3, $a3, 0x6290        # "0123456789abcdef"
fmt_hex:                                # 8001DC2C
        fmt_argument $a0
        lw      $a2, 0x218($sp)
        or      $s0, $zero, $zero
        andi    $v1, $v0, 0x20
        nop
        beq     $v1, $zero, fmt_hex_flags
        nop
fmt_hex_half:                           # 8001DC58
        andi    $a0, $a0, 0xFFFF
fmt_hex_flags:                          # 8001DC5C
        andi    $v1, $v0, 0x10
        bne     $v1, $zero, fmt_hex_digits_test
        nop
fmt_hex_zero_flag:                      # 8001DC68
        andi    $v1, $v0, 0x08
        beq     $v1, $zero, fmt_hex_minimum
        andi    $v1, $v0, 0x04
fmt_hex_fill:                           # 8001DC74: the width less the prefix
        lw      $a2, 0x214($sp)
        nop
        beq     $v1, $zero, fmt_hex_minimum
        nop
fmt_hex_fill_prefix:                    # 8001DC84
        addiu   $a2, $a2, -2
        nop
fmt_hex_minimum:                        # 8001DC8C
        nop
        nop
        bgtz    $a2, fmt_hex_digits_test
        nop
fmt_hex_one:                            # 8001DC9C
        addiu   $a2, $zero, 1
fmt_hex_digits_test:                    # 8001DCA0
        beq     $a0, $zero, fmt_hex_pad
        sw      $a2, 0x218($sp)
fmt_hex_digit:                          # 8001DCA8
        andi    $v0, $a0, 15
        addu    $v0, $a3, $v0
        lbu     $v0, 0($v0)
        addiu   $s1, $s1, -1
        srl     $a0, $a0, 4
        sb      $v0, 0($s1)
        bne     $a0, $zero, fmt_hex_digit
        addiu   $s0, $s0, 1
fmt_hex_pad:                            # 8001DCC8
        lw      $a2, 0x218($sp)
        nop
        slt     $v0, $s0, $a2
        beq     $v0, $zero, fmt_hex_prefix
        lw      $v0, 0x210($sp)
fmt_hex_pad_zero:                       # 8001DCDC
        addiu   $v1, $zero, 0x30
        nop
fmt_hex_pad_loop:                       # 8001DCE4
        addiu   $s1, $s1, -1
        sb      $v1, 0($s1)
        addiu   $s0, $s0, 1
        slt     $v0, $s0, $a2
        bne     $v0, $zero, fmt_hex_pad_loop
        nop
fmt_hex_padded:                         # 8001DCFC
        lw      $v0, 0x210($sp)
fmt_hex_prefix:                         # 8001DD00: '#' gives '0' and the conversion character
        addiu   $v1, $zero, 0x30
        nop
        andi    $v0, $v0, 0x04
        nop
        beq     $v0, $zero, fmt_field
        nop
fmt_hex_prefix_store:                   # 8001DD18
        addiu   $s1, $s1, -1
        sb      $a1, 0($s1)
        addiu   $s1, $s1, -1
        sb      $v1, 0($s1)
        b       fmt_field
        addiu   $s0, $s0, 2

fmt_character:                          # 8001DD30
        lw      $v1, 0x220($sp)
        addiu   $s1, $sp, 0x20F
        lw      $v0, 0($v1)
        addiu   $v1, $v1, 4
        sw      $v1, 0x220($sp)
        addiu   $s0, $zero, 1
        b       fmt_field
        sb      $v0, 0($s1)

fmt_string:                             # 8001DD50
        fmt_argument $a0
        andi    $a2, $v0, 0x04
        andi    $v0, $v0, 0x10
        beq     $a2, $zero, fmt_string_plain
        nop
fmt_string_counted:                     # 8001DD74: its length in its first byte
        lbu     $s0, 0($a0)
        addiu   $s1, $a0, 1
        beq     $v0, $zero, fmt_field
        nop
fmt_string_counted_limit:               # 8001DD84
        lw      $a2, 0x218($sp)
        nop
        slt     $v1, $a2, $s0
        beq     $v1, $zero, fmt_field
        nop
fmt_string_counted_cut:                 # 8001DD98
        b       fmt_field
        or      $s0, $a2, $zero
fmt_string_plain:                       # 8001DDA0
        or      $s1, $a0, $zero
        bne     $v0, $zero, fmt_string_limited
        nop
fmt_string_length:                      # 8001DDAC
        jal     0x8001C4F8
        nop
fmt_string_measured:                    # 8001DDB4
        b       fmt_field
        or      $s0, $v0, $zero
fmt_string_limited:                     # 8001DDBC: a zero byte within the precision
        lw      $a2, 0x218($sp)
        jal     0x80027CEC
        or      $a1, $zero, $zero
fmt_string_searched:                    # 8001DDC8
        bne     $v0, $zero, fmt_field
        subu    $s0, $v0, $s1
fmt_string_unended:                     # 8001DDD0
        lw      $s0, 0x218($sp)
        b       fmt_field
        nop

fmt_count:                              # 8001DDDC: the count so far, into the argument
        fmt_argument $a0
        andi    $v0, $v0, 0x20
        nop
        beq     $v0, $zero, fmt_count_word
        nop
fmt_count_half:                         # 8001DE00
        b       fmt_next
        sh      $s2, 0($a0)
fmt_count_word:                         # 8001DE08
        b       fmt_next
        sw      $s2, 0($a0)

fmt_default:                            # 8001DE10: '%' is written, anything else ends the text
        addiu   $v0, $zero, 0x25
        bne     $a1, $v0, fmt_end
        addu    $v0, $s3, $s2
fmt_literal:                            # 8001DE1C: v0 = buffer + count
        sb      $a1, 0($v0)
        b       fmt_next
        addiu   $s2, $s2, 1

# The field: s0 bytes at s1 within the width, spaces before it or, with '-', after it.
fmt_field:                              # 8001DE28
        lw      $v0, 0x214($sp)
        addu    $a0, $s3, $s2
        slt     $v0, $s0, $v0
        beq     $v0, $zero, fmt_field_copy
        or      $a1, $s1, $zero
fmt_field_right:                        # 8001DE3C
        lw      $v0, 0x210($sp)
        nop
        andi    $v0, $v0, 0x01
        bne     $v0, $zero, fmt_field_at
        nop
fmt_field_lead:                         # 8001DE50
        addu    $v0, $s3, $s2
        sb      $s4, 0($v0)
        lw      $v0, 0x214($sp)
        nop
        addiu   $v0, $v0, -1
        sw      $v0, 0x214($sp)
        slt     $v0, $s0, $v0
        bne     $v0, $zero, fmt_field_lead
        addiu   $s2, $s2, 1
fmt_field_led:                          # 8001DE74
        nop
fmt_field_at:                           # 8001DE78
        addu    $a0, $s3, $s2
fmt_field_copy:                         # 8001DE7C
        jal     0x80027D3C
        or      $a2, $s0, $zero
fmt_field_copied:                       # 8001DE84
        lw      $v0, 0x214($sp)
        addu    $s2, $s2, $s0
        slt     $v0, $s0, $v0
        beq     $v0, $zero, fmt_next
        nop
fmt_field_trail:                        # 8001DE98
        addu    $v0, $s3, $s2
        sb      $s4, 0($v0)
        lw      $v0, 0x214($sp)
        addiu   $s0, $s0, 1
        slt     $v0, $s0, $v0
        bne     $v0, $zero, fmt_field_trail
        addiu   $s2, $s2, 1
fmt_next:                               # 8001DEB4
        lw      $v0, 0x24C($sp)
        nop
        addiu   $v0, $v0, 1
        sw      $v0, 0x24C($sp)
        lb      $a1, 0($v0)
        nop
        bne     $a1, $zero, fmt_char
        addiu   $v0, $zero, 0x25        # '%'
fmt_end:                                # 8001DED4
        addu    $v0, $s3, $s2
        sb      $zero, 0($v0)
        or      $v0, $s2, $zero
        lw      $ra, 0x244($sp)
        lw      $s6, 0x240($sp)
        lw      $s5, 0x23C($sp)
        lw      $s4, 0x238($sp)
        lw      $s3, 0x234($sp)
        lw      $s2, 0x230($sp)
        lw      $s1, 0x22C($sp)
        lw      $s0, 0x228($sp)
        jr      $ra
        addiu   $sp, $sp, 0x248
