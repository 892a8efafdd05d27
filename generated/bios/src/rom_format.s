# The formatted-output engine (ROM 0xBFC088F0-0xBFC09107): a0 output routine, a1 its context,
# a2 format, a3 argument words. Literal runs and converted fields go to the output routine as
# (bytes, count, context); the result is the count of all bytes handed over, or -1 when the
# format ends in a lone "%".
#
# The frame (0xB8 bytes): 0x10-0x73 text buffer, 0x74 end of the digits, 0x78 pad block
# 0xBFC1E278, 0x7C 0xBFC20000 (the conversion table lies 0x1D50 below it), 0x80 the handler
# table 0xBFC1E244, 0x84/0x88 the unmatched path's count and character, 0x90-0xB4 saved s0-s7,
# fp, ra; 0xBC (the caller's slot) the context.
#
# Conversion state at a handler: v1 character, s1 its address, s3 argument pointer, s4 output
# routine, fp count, s7 width (0-90), a0 precision (-1 or 0-60), s6 left, s5 centre, t3
# alternate form, t4 zero fill, t5 space sign, t6 plus sign, t8 kind, a2 record index, a1 twice
# the index, t2 the conversion table; s0/s2 the text and length the output step writes.

        .set    fmt_pad_block, 0xbfc1e278
        .set    fmt_handlers, 0xbfc1e244
        .set    fmt_null_text, 0xbfc09ef8
        .set    fmt_percent_text, 0xbfc09f00

        .org    0x88f0
fmt_engine:
        addiu   $sp, $sp, -0xb8
        sw      $s0, 0x90($sp)
        sw      $s1, 0x94($sp)
        sw      $s2, 0x98($sp)
        sw      $s3, 0x9c($sp)
        sw      $s4, 0xa0($sp)
        sw      $s5, 0xa4($sp)
        sw      $s6, 0xa8($sp)
        sw      $s7, 0xac($sp)
        sw      $fp, 0xb0($sp)
        sw      $ra, 0xb4($sp)
        sw      $a1, 0xbc($sp)
        lui     $t0, 0xbfc2
        sw      $t0, 0x7c($sp)
        lui     $t1, 0xbfc2
        addiu   $t1, $t1, -0x1d88       # 0xBFC1E278
        sw      $t1, 0x78($sp)
        lui     $t2, 0xbfc2
        addiu   $t2, $t2, -0x1dbc       # 0xBFC1E244
        sw      $t2, 0x80($sp)
        or      $s4, $a0, $zero
        or      $s1, $a2, $zero
        or      $s3, $a3, $zero
        or      $fp, $zero, $zero
        or      $s2, $zero, $zero
        or      $s0, $zero, $zero
fmt_scan:                               # 0xBFC08958: the output step comes back here
        lb      $v1, 0($s1)
        addiu   $t0, $zero, 0x25
        beq     $v1, $zero, fmt_return
        lw      $a2, 0xbc($sp)
        nop                             # 0xBFC08968
        beq     $v1, $t0, fmt_percent
        nop
        or      $s5, $s1, $zero         # 0xBFC08974: a literal run up to "%" or the end
fmt_run:                                # 0xBFC08978
        addiu   $s5, $s5, 1
        lb      $s6, 0($s5)
        nop
        beq     $s6, $zero, fmt_run_end
        nop
        bne     $s6, $t0, fmt_run       # 0xBFC0898C
        nop
        nop                             # 0xBFC08994
fmt_run_end:                            # 0xBFC08998: s5 the stop byte's address, s6 the byte
        subu    $s0, $s5, $s1
        or      $a0, $s1, $zero
        jalr    $s4
        or      $a1, $s0, $zero
        beq     $s6, $zero, fmt_return  # 0xBFC089A8
        addu    $fp, $fp, $s0
        or      $s0, $s1, $zero         # 0xBFC089B0: the run's start
        or      $s1, $s5, $zero
fmt_percent:                            # 0xBFC089B8: a "%" at s1
        lb      $v1, 1($s1)
        or      $s5, $zero, $zero
        bne     $v1, $zero, fmt_spec
        lw      $a2, 0xbc($sp)
        lui     $a0, 0xbfc0             # 0xBFC089C8: a lone "%" at the end
        ori     $a0, $a0, 0x9f00
        nop
        jalr    $s4
        addiu   $a1, $zero, 1
        addiu   $fp, $zero, -1          # 0xBFC089DC
fmt_return:                             # 0xBFC089E0
        or      $v0, $fp, $zero
        lw      $ra, 0xb4($sp)
        lw      $fp, 0xb0($sp)
        lw      $s7, 0xac($sp)
        lw      $s6, 0xa8($sp)
        lw      $s5, 0xa4($sp)
        lw      $s4, 0xa0($sp)
        lw      $s3, 0x9c($sp)
        lw      $s2, 0x98($sp)
        lw      $s1, 0x94($sp)
        lw      $s0, 0x90($sp)
        jr      $ra
        addiu   $sp, $sp, 0xb8
fmt_spec:                               # 0xBFC08A14: s1 onto the byte after "%"
# Flags, width, precision and length letters in any order, up to the conversion character, as
# the console's printf reads them ("%2-d" is left-justified): a digit is part of the precision
# after a ".", else of the width, and a "0" before any width digit is the zero fill. t9 bit 0
# "-", bit 1 a negative "*" width; a1 the width, a0 the precision, t7 past a "."; a3 holds "-"
# for the loop head, t0 the character each test compares with.
        addiu   $s1, $s1, 1
        or      $t3, $zero, $zero
        or      $t4, $zero, $zero
        or      $t5, $zero, $zero
        or      $t6, $zero, $zero
        or      $t9, $zero, $zero
        or      $a1, $zero, $zero
        or      $t7, $zero, $zero
        addiu   $a0, $zero, -1          # precision: none
        addiu   $a3, $zero, 0x2d
        nop
        nop
fmt_conv_char:                          # 0xBFC08A44: v1 the byte at s1
        beq     $v1, $a3, fmt_flag_left
        slti    $t8, $v1, 0x2e
        beq     $t8, $zero, fmt_conv_high    # 0xBFC08A4C
        addiu   $t0, $zero, 0x23
        beq     $v1, $t0, fmt_flag_alt  # 0xBFC08A54
        addiu   $t0, $zero, 0x20
        beq     $v1, $t0, fmt_flag_space     # 0xBFC08A5C
        addiu   $t0, $zero, 0x2b
        bne     $v1, $t0, fmt_conv_star_test # 0xBFC08A64
        addiu   $t0, $zero, 0x2a
        addiu   $t6, $zero, 1           # 0xBFC08A6C: plus
fmt_conv_next:                          # 0xBFC08A70
        addiu   $s1, $s1, 1
        lb      $v1, 0($s1)
        b       fmt_conv_char
        nop
fmt_conv_high:                          # 0xBFC08A80: digits, "=", ".", the length letters
        addiu   $t1, $v1, -0x30
        sltiu   $t8, $t1, 10
        bne     $t8, $zero, fmt_conv_digit
        addiu   $t0, $zero, 0x3d
        bne     $v1, $t0, fmt_conv_dot_test  # 0xBFC08A90
        addiu   $t0, $zero, 0x2e
        addiu   $s1, $s1, 1             # 0xBFC08A98: centre
        lb      $v1, 0($s1)
        b       fmt_conv_char
        addiu   $s5, $zero, 1
fmt_flag_left:                          # 0xBFC08AA8
        b       fmt_conv_next
        ori     $t9, $t9, 1
fmt_flag_alt:                           # 0xBFC08AB0
        addiu   $s1, $s1, 1
        lb      $v1, 0($s1)             # 0xBFC08AB4
        b       fmt_conv_char
        addiu   $t3, $zero, 1
fmt_flag_space:                         # 0xBFC08AC0
        addiu   $s1, $s1, 1
        lb      $v1, 0($s1)
        b       fmt_conv_char
        addiu   $t5, $zero, 1
fmt_conv_star_neg:                      # 0xBFC08AD0: a negative width justifies left
        b       fmt_conv_next
        ori     $t9, $t9, 2
fmt_conv_dot:                           # 0xBFC08AD8: "." alone is precision 0
        addiu   $t7, $zero, 1
        b       fmt_conv_next
        or      $a0, $zero, $zero
fmt_conv_prec_digit:                    # 0xBFC08AE4
        nop
        nop
        nop
        sll     $t8, $a0, 2
        addu    $t8, $t8, $a0
        sll     $t8, $t8, 1
        b       fmt_conv_next
        addu    $a0, $t8, $t1
fmt_conv_star_prec:                     # 0xBFC08B04: a negative precision counts its magnitude
        bgez    $v0, fmt_conv_next
        or      $a0, $v0, $zero
        b       fmt_conv_next           # 0xBFC08B0C
        subu    $a0, $zero, $v0
fmt_conv_digit:                         # 0xBFC08B14: t1 the digit
        or      $t8, $a1, $t1
        nop                             # 0xBFC08B18
        nop
        bne     $t7, $zero, fmt_conv_prec_digit
        nop
        bne     $t8, $zero, fmt_conv_width_digit     # 0xBFC08B28
        nop
        b       fmt_conv_next           # 0xBFC08B30: a "0" before the width: zero fill
        addiu   $t4, $zero, 1
fmt_conv_dot_test:                      # 0xBFC08B38: t0 "."
        beq     $v1, $t0, fmt_conv_dot
        addiu   $t0, $zero, 0x6c
        beq     $v1, $t0, fmt_conv_next # 0xBFC08B40: the length letters "l" and "h" are skipped
        addiu   $t0, $zero, 0x68
        beq     $v1, $t0, fmt_conv_next # 0xBFC08B48
        addiu   $t0, $zero, 0x2a
fmt_conv_star_test:                     # 0xBFC08B50: t0 "*"
        beq     $v1, $t0, fmt_conv_star
        nop
fmt_conv_end:                           # 0xBFC08B58: the conversion character
        sltiu   $v0, $s5, 1             # "=" turns "-" off, not a negative width
        and     $s6, $t9, $v0
        srl     $t1, $t9, 1
        or      $s6, $s6, $t1
        sltiu   $t8, $a1, 91
        or      $s7, $a1, $zero
        bne     $t8, $zero, fmt_conv_width_ok
        slti    $t8, $a0, 61
        addiu   $s7, $zero, 90          # 0xBFC08B78: width at most 90
        nop
        nop
        nop
fmt_conv_width_ok:                      # 0xBFC08B88: precision at most 60
        bne     $t8, $zero, fmt_search
        nop
        b       fmt_search              # 0xBFC08B90
        addiu   $a0, $zero, 60
fmt_conv_width_digit:                   # 0xBFC08B98
        nop
        nop
        sll     $t8, $a1, 2
        addu    $t8, $t8, $a1
        sll     $t8, $t8, 1
        b       fmt_conv_next
        addu    $a1, $t8, $t1
fmt_conv_star:                          # 0xBFC08BB4: the argument word
        lw      $v0, 0($s3)
        bne     $t7, $zero, fmt_conv_star_prec
        addiu   $s3, $s3, 4
        or      $a1, $v0, $zero         # 0xBFC08BC0
        nop                             # 0xBFC08BC4
        bgez    $v0, fmt_conv_next
        nop
        b       fmt_conv_star_neg       # 0xBFC08BD0
        subu    $a1, $zero, $v0
fmt_search:                             # 0xBFC08BD8: the 22 conversion records of 24 bytes
        lb      $v1, 0($s1)
        lw      $t2, 0x7c($sp)
        or      $a2, $zero, $zero
        addiu   $t2, $t2, -0x1d50       # 0xBFC1E2B0
        or      $t0, $t2, $zero
fmt_search_record:                      # 0xBFC08BEC
        lw      $t1, 0($t0)
        slti    $t7, $a2, 21
        bne     $t1, $v1, fmt_search_next
        addiu   $t0, $t0, 24
        lw      $t8, -4($t0)            # 0xBFC08BFC: found; the kind is word 5
        sll     $a1, $a2, 1
        addiu   $t9, $zero, 0x70
        sltiu   $t7, $t8, 13
        lw      $t0, 0x80($sp)
        sll     $t1, $t8, 2
        addu    $t0, $t0, $t1
        bne     $v1, $t9, fmt_dispatch
        nop
        addiu   $t3, $zero, 1           # 0xBFC08C20: "p": alternate form, width 8
        addiu   $s7, $zero, 8
fmt_dispatch:                           # 0xBFC08C28: kinds 13 and above have no handler
        nop
        beq     $t7, $zero, fmt_output
        nop
        lw      $t0, 0($t0)             # 0xBFC08C34
        nop
        nop
        nop
        nop
        jr      $t0
        nop
fmt_search_next:                        # 0xBFC08C50: past the last record: unmatched
        bne     $t7, $zero, fmt_search_record
        addiu   $a2, $a2, 1

# ---- 0xBFC08C58: an unmatched conversion character: one or two bytes at 0xBFC09F00 ----
fmt_unmatched:
        addiu   $t0, $zero, 0x25
        sb      $t0, 0x10($sp)
        sb      $v1, 0x11($sp)
        sltu    $a1, $zero, $v1
        addiu   $a1, $a1, 1
        sw      $a1, 0x84($sp)
        sw      $v1, 0x88($sp)
        lui     $a0, 0xbfc0
        ori     $a0, $a0, 0x9f00
        jalr    $s4
        lw      $a2, 0xbc($sp)
        lw      $a1, 0x84($sp)          # 0xBFC08C84
        lw      $v1, 0x88($sp)
        addu    $fp, $fp, $a1
        sltiu   $t0, $v1, 1             # at the terminator: step back onto it
        j       fmt_output
        subu    $s1, $s1, $t0

# ---- 0xBFC08C9C: integer conversion; the ordinal suffix; the common output step ----
# r = t2 + 24 * a2: word 1 base, 2 digit characters, 3 signed, 4 prefix, 5 kind (12: ordinal).
fmt_integer:
        addu    $t0, $a1, $a2
        sll     $t0, $t0, 3
        addu    $t0, $t0, $t2           # the record
        lw      $s0, 0($s3)
        addiu   $t7, $s3, 4
        lw      $s2, 4($t0)             # base
        bne     $s0, $zero, fmt_int_sign
        or      $v1, $s0, $zero
        or      $t3, $zero, $zero       # 0xBFC08CBC: a zero gets no prefix ("%#x" of 0 is "0")
        nop
        nop
fmt_int_sign:                           # 0xBFC08CC8
        lw      $t1, 12($t0)            # signed
        subu    $v0, $zero, $t6
        lw      $a2, 8($t0)             # digit characters
        addiu   $a1, $sp, 0x74          # end of the text
        andi    $v0, $v0, 0x2b          # "+" when t6
        beq     $t1, $zero, fmt_int_fill
        or      $t9, $zero, $zero
        bltz    $s0, fmt_int_negative   # 0xBFC08CE4
        sll     $t9, $t5, 5             # space when t5
        b       fmt_int_fill            # 0xBFC08CEC
        or      $t9, $t9, $v0           # ("+" has the space's bit)
fmt_int_negative:                       # 0xBFC08CF4
        subu    $v1, $zero, $s0
        addiu   $t9, $zero, 0x2d
fmt_int_fill:                           # 0xBFC08CFC: zero fill: precision up to the width
        sltu    $t1, $zero, $t9
        subu    $t1, $s7, $t1           # less the sign
        slt     $a3, $a0, $t1
        and     $a3, $a3, $t4
        subu    $t1, $t1, $a0           # 0xBFC08D0C
        subu    $a3, $zero, $a3         # 0xBFC08D10
        and     $t1, $t1, $a3
        addu    $a0, $a0, $t1
        addiu   $a3, $zero, 10          # 0xBFC08D1C: value mod 10 and mod 100, for ordinals
        bne     $a3, $zero, fmt_int_mod10
        divu    $zero, $v1, $a3
        break   7                       # 0xBFC08D28
fmt_int_mod10:                          # 0xBFC08D2C
        mfhi    $t1
        addiu   $a3, $zero, 100
        or      $s0, $a1, $zero
        xori    $v0, $t8, 12
        or      $s3, $t7, $zero
        bne     $a3, $zero, fmt_int_mod100   # 0xBFC08D40
        divu    $zero, $v1, $a3
        break   7                       # 0xBFC08D48
fmt_int_mod100:                         # 0xBFC08D4C
        mfhi    $a3
        addiu   $a3, $a3, -11
        sltiu   $a3, $a3, 3             # 11, 12, 13
        beq     $v0, $zero, fmt_int_ordinal
        addiu   $t1, $t1, -1
        nop                             # 0xBFC08D60
        nop                             # 0xBFC08D64
        nop
        nop                             # 0xBFC08D6C
        nop
        nop
        nop
fmt_int_digit:                          # 0xBFC08D7C: digits from the lowest, downward
        bne     $s2, $zero, fmt_int_digit_div
        divu    $zero, $v1, $s2
        break   7                       # 0xBFC08D84
fmt_int_digit_div:                      # 0xBFC08D88
        sltu    $t1, $v1, $s2           # the last digit
        mfhi    $a3
        mflo    $v1
        addu    $a3, $a3, $a2
        lbu     $a3, 0($a3)
        addiu   $s0, $s0, -1
        sb      $a3, 0($s0)
        nop
        beq     $t1, $zero, fmt_int_digit
        nop
        subu    $t1, $a1, $s0           # 0xBFC08DB0: zeros up to the precision
        subu    $t1, $a0, $t1
        addiu   $a3, $zero, 0x30
        nop
        blez    $t1, fmt_int_signch
        subu    $t1, $s0, $t1
fmt_int_zero:                           # 0xBFC08DC8
        addiu   $s0, $s0, -1
        bne     $s0, $t1, fmt_int_zero
        sb      $a3, 0($s0)
fmt_int_signch:                         # 0xBFC08DD4
        lw      $t1, 16($t0)            # prefix
        nop
        nop
        beq     $t9, $zero, fmt_int_prefix
        nop
        addiu   $s0, $s0, -1            # 0xBFC08DE8
        sb      $t9, 0($s0)
fmt_int_prefix:                         # 0xBFC08DF0: stored reversed, unless already there
        beq     $t3, $zero, fmt_int_done
        or      $t8, $zero, $zero
        nop                             # 0xBFC08DF8
        nop
        nop
        nop
        beq     $t1, $zero, fmt_int_done
        nop
        lb      $a3, 0($s0)             # 0xBFC08E10
        lb      $t8, 0($t1)
        nop
        beq     $a3, $t8, fmt_output
        subu    $s2, $a1, $s0
fmt_int_prefix_byte:                    # 0xBFC08E24
        addiu   $t1, $t1, 1
        sb      $t8, -1($s0)
        lb      $t8, 0($t1)
        addiu   $s0, $s0, -1
fmt_int_done:                           # 0xBFC08E34
        bne     $t8, $zero, fmt_int_prefix_byte
        subu    $s2, $a1, $s0

# The common output step: s0/s2 with the width s7, left s6, centre s5; 52 pad bytes a call.
fmt_output:                             # 0xBFC08E3C
        bne     $s6, $zero, fmt_output_left
        nop
fmt_output_right:                       # 0xBFC08E44: s6 the leading pad
        subu    $s6, $s7, $s2
        blez    $s6, fmt_output_nopad
        lw      $a2, 0xbc($sp)
        beq     $s5, $zero, fmt_output_lead  # 0xBFC08E50
        sra     $t1, $s6, 1
        subu    $s7, $s7, $t1           # 0xBFC08E58: centred: the smaller half in front
        or      $s6, $t1, $zero
fmt_output_lead:                        # 0xBFC08E60
        addu    $fp, $fp, $s6
fmt_output_lead_run:                    # 0xBFC08E64
        slti    $t1, $s6, 52
        bne     $t1, $zero, fmt_output_lead_rest
        lw      $a0, 0x78($sp)
        jalr    $s4                     # 0xBFC08E70
        addiu   $a1, $zero, 52
        addiu   $s6, $s6, -52           # 0xBFC08E78
        lw      $a2, 0xbc($sp)
        b       fmt_output_lead_run
        nop
fmt_output_lead_rest:                   # 0xBFC08E88
        blez    $s6, fmt_output_text
        nop
        nop                             # 0xBFC08E90
        nop
        jalr    $s4
        or      $a1, $s6, $zero
fmt_output_text:                        # 0xBFC08EA0
        blez    $s2, fmt_output_trail
        or      $s6, $s5, $zero
fmt_output_text_call:                   # 0xBFC08EA8
        or      $a0, $s0, $zero
        lw      $a2, 0xbc($sp)
        jalr    $s4                     # 0xBFC08EB0
        or      $a1, $s2, $zero
        addu    $fp, $fp, $s2           # 0xBFC08EB8
fmt_output_trail:                       # 0xBFC08EBC
        or      $s5, $s6, $zero
        beq     $s6, $zero, fmt_output_next
        subu    $s7, $s7, $s2
        j       fmt_output_trail_pad    # 0xBFC08EC8
        or      $a3, $s7, $zero
fmt_output_nopad:                       # 0xBFC08ED0: the text fills the field
        nop
        or      $s6, $zero, $zero
        bgtz    $s2, fmt_output_text_call
        nop
        j       fmt_output_next         # 0xBFC08EE0
        nop

# The ordinal suffix ("st", "nd", "rd", else "th"), a halfword before the digits.
fmt_int_ordinal:                        # 0xBFC08EE8: a3 11-13, t1 the last digit - 1
        bne     $a3, $zero, fmt_int_suffix
        addiu   $v0, $zero, 0x6874
        beq     $t1, $zero, fmt_int_st  # 0xBFC08EF0
        addiu   $a3, $zero, 1
        beq     $t1, $a3, fmt_int_nd    # 0xBFC08EF8
        addiu   $a3, $zero, 2
        nop                             # 0xBFC08F00
        bne     $t1, $a3, fmt_int_suffix
        nop
        b       fmt_int_suffix          # 0xBFC08F0C
        addiu   $v0, $zero, 0x6472
fmt_int_nd:                             # 0xBFC08F14
        b       fmt_int_suffix
        addiu   $v0, $zero, 0x646e
fmt_int_st:                             # 0xBFC08F1C
        addiu   $v0, $zero, 0x7473
        nop
        nop
fmt_int_suffix:                         # 0xBFC08F28
        sh      $v0, 0x72($sp)
        addiu   $s0, $sp, 0x72
        b       fmt_int_digit
        nop

# ---- 0xBFC08F38: skip to the next 8-byte boundary and past 8 bytes; writes s0/s2 again ----
fmt_skip8:
        addiu   $s3, $s3, 7
        addiu   $v1, $zero, -8
        and     $s3, $s3, $v1
        j       fmt_output
        addiu   $s3, $s3, 8

# ---- 0xBFC08F4C: the count so far into the word the argument addresses ----
fmt_count:
        lw      $t1, 0($s3)
        addiu   $s3, $s3, 4
        sw      $fp, 0($t1)
        or      $s7, $zero, $zero
        j       fmt_output
        or      $s2, $zero, $zero

# ---- 0xBFC08F64: "%"; the one-byte text at sp+0x10 ----
fmt_percent_sign:
        addiu   $t1, $zero, 0x25
        sb      $t1, 0x10($sp)
fmt_one_byte:                           # 0xBFC08F6C
        addiu   $s0, $sp, 0x10
        addiu   $s2, $zero, 1
        nop                             # 0xBFC08F74
        j       fmt_output
        nop

# ---- 0xBFC08F80: a character, from the argument (kind 7) or the format; the precision repeats ----
fmt_char:
        addiu   $t1, $zero, 7
        beq     $t8, $t1, fmt_char_arg
        lb      $a3, 1($s1)
        b       fmt_char_store          # 0xBFC08F8C
        addiu   $s1, $s1, 1
fmt_char_arg:                           # 0xBFC08F94
        lb      $a3, 0($s3)
        addiu   $s3, $s3, 4
fmt_char_store:                         # 0xBFC08F9C
        sb      $a3, 0x10($sp)
        bltz    $a0, fmt_one_byte
        addiu   $s0, $sp, 0x10
        addiu   $t1, $sp, 0x10          # 0xBFC08FA8
        blez    $a0, fmt_char_done
        addu    $t7, $t1, $a0
fmt_char_fill:                          # 0xBFC08FB4
        addiu   $t1, $t1, 1
        bne     $t1, $t7, fmt_char_fill
        sb      $a3, -1($t1)
        nop                             # 0xBFC08FC0
        nop
        nop
fmt_char_done:                          # 0xBFC08FCC
        j       fmt_output
        or      $s2, $a0, $zero

# ---- 0xBFC08FD4: a string (0xBFC09EF8 for a null one), cut to the precision ----
fmt_string:
        lw      $s0, 0($s3)
        addiu   $s3, $s3, 4
        bne     $s0, $zero, fmt_string_len
        nop
        lui     $s0, 0xbfc1             # 0xBFC08FE4
        addiu   $s0, $s0, -0x6108       # 0xBFC09EF8
fmt_string_len:                         # 0xBFC08FEC
        or      $t1, $s0, $zero
fmt_string_byte:                        # 0xBFC08FF0
        lb      $t7, 0($t1)
        nop
        nop
        bne     $t7, $zero, fmt_string_byte
        addiu   $t1, $t1, 1
        subu    $s2, $t1, $s0           # 0xBFC09004
        addiu   $s2, $s2, -1
        slt     $t1, $a0, $s2           # 0xBFC0900C
        bltz    $a0, fmt_output
        nop
        beq     $t1, $zero, fmt_output  # 0xBFC09018
        nop
        j       fmt_output              # 0xBFC09020
        or      $s2, $a0, $zero

# ---- 0xBFC09028: a string with control bytes and bytes from 0x7F as "^" pairs, at most
# 100 bytes at sp+0x10, cut to the precision; then the rest of the output step ----
fmt_escaped:
        lw      $t1, 0($s3)
        addiu   $s0, $sp, 0x10
        or      $s2, $zero, $zero
        nop
        nop
fmt_escaped_byte:                       # 0xBFC0903C
        lb      $a3, 0($t1)
        addiu   $t1, $t1, 1
        beq     $a3, $zero, fmt_escaped_end
        addiu   $a1, $a3, -0x20
        sltiu   $a1, $a1, 0x5f          # 0xBFC0904C: 0x20 to 0x7E as they are
        beq     $a1, $zero, fmt_escaped_pair
        addu    $t9, $s0, $s2
fmt_escaped_put:                        # 0xBFC09058
        sb      $a3, 0($t9)
        addiu   $s2, $s2, 1
        nop
        nop
        slti    $a1, $s2, 99
        bne     $a1, $zero, fmt_escaped_byte
        nop
fmt_escaped_end:                        # 0xBFC09074
        addiu   $s3, $s3, 4
        slt     $a1, $a0, $s2
        bltz    $a0, fmt_output
        nop
        beq     $a1, $zero, fmt_output  # 0xBFC09084
        nop
        j       fmt_output              # 0xBFC0908C: may cut a pair in two
        or      $s2, $a0, $zero
fmt_escaped_pair:                       # 0xBFC09094
        addiu   $a1, $zero, 0x5e
        sb      $a1, 0($t9)             # 0xBFC09098
        andi    $a3, $a3, 0x1f
        addiu   $a3, $a3, 0x40          # 0xBFC090A0
        addiu   $t9, $t9, 1
        b       fmt_escaped_put
        addiu   $s2, $s2, 1

# The output step's left-justified field and the trailing pad (count in a3 before the test). A
# left-justified field without text comes here straight: its pad bytes follow whatever s5 says;
# after a text the trailing pad is reached only with s5 set.
fmt_output_left:                        # 0xBFC090B0
        bgtz    $s2, fmt_output_text_call
        subu    $a3, $s7, $s2
fmt_output_trail_pad:                   # 0xBFC090B8: only when above 0
        slt     $t1, $zero, $a3
        nop
        nop
        subu    $t1, $zero, $t1
        and     $s7, $a3, $t1           # 0xBFC090C8
        addu    $fp, $fp, $s7
fmt_output_trail_run:                   # 0xBFC090D0
        slti    $t1, $s7, 52
        lw      $a0, 0x78($sp)
        bne     $t1, $zero, fmt_output_trail_rest
        lw      $a2, 0xbc($sp)
        jalr    $s4                     # 0xBFC090E0
        addiu   $a1, $zero, 52
        b       fmt_output_trail_run    # 0xBFC090E8
        addiu   $s7, $s7, -52
fmt_output_trail_rest:                  # 0xBFC090F0
        blez    $s7, fmt_output_next
        nop
        jalr    $s4                     # 0xBFC090F8
        or      $a1, $s7, $zero
fmt_output_next:                        # 0xBFC09100: past the conversion character
        j       fmt_scan
        addiu   $s1, $s1, 1
