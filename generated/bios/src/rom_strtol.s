# String-to-integer conversion (ROM 0xBFC086E8-0xBFC088EF): a0 string, a1 place for the end
# pointer or 0, a2 base (0, or 2 to 36); returns the value in v0. A leaf without a frame.
#
# The scan's quirks are the routine's own: the end pointer lies one past the byte that ended the
# scan; letters count from 'k' / 'K' (so 'a' is -10); a value that reaches 0x7FFFFFFF is out of
# range. A bad base stores 22, an out-of-range value 34 into the library error word 0x4C74 and
# into the word that RAM 0x4B88 points at.
#
# v0 value, v1 byte, a0 cursor, a3 digit value, t0 negative, t1 started, t2 prefix flag (base 0
# and no "x" yet), t3 leading zero taken, t6 '0', t8 ' ', t9 digit test.
        .org    0x86e8
rom_strtol:
        sltiu   $t4, $a2, 37
        beq     $t4, $zero, rom_strtol_bad
        or      $v0, $zero, $zero
        beq     $a2, $t4, rom_strtol_bad     # 0xBFC086F4: base 1 (t4 is 1 here)
        addiu   $t6, $zero, 0x30
        or      $t0, $zero, $zero       # 0xBFC086FC
        or      $t1, $zero, $zero
        or      $t3, $zero, $zero
        or      $t2, $zero, $zero
        nop
        nop
        nop
        bne     $a2, $zero, rom_strtol_scan0
        nop
        addiu   $a2, $zero, 10          # 0xBFC08720: base 0 is 10 with the prefix rules
        addiu   $t2, $zero, 1
rom_strtol_scan0:                       # 0xBFC08728
        addiu   $t8, $zero, 0x20
rom_strtol_next:                        # 0xBFC0872C: one byte
        lb      $v1, 0($a0)
        addiu   $a0, $a0, 1
        addiu   $t4, $v1, -9
        andi    $t4, $t4, 0xff
        sltiu   $t4, $t4, 5             # bytes 9 to 13
        addiu   $a3, $v1, -0x30
        andi    $t9, $a3, 0xff
        sltiu   $t9, $t9, 10            # '0' to '9'
        addiu   $t7, $v1, -0x2b
        beq     $v1, $zero, rom_strtol_finish
        andi    $t7, $t7, 0xfd          # 0 for '+' and '-'
        beq     $v1, $t8, rom_strtol_white   # 0xBFC08758
        nop
        nop                             # 0xBFC08760
        nop
        beq     $t4, $zero, rom_strtol_sign
        nop
rom_strtol_white:                       # 0xBFC08770: skipped before the number starts
        beq     $t1, $zero, rom_strtol_loop
        nop
        nop                             # 0xBFC08778: and ends it afterwards
        nop
        b       rom_strtol_finish
        nop
rom_strtol_sign:                        # 0xBFC08788: a sign only before the number starts
        bne     $t1, $zero, rom_strtol_sign_t
        or      $t4, $zero, $zero
        sltiu   $t4, $t7, 1             # 0xBFC08790
rom_strtol_sign_t:                      # 0xBFC08794
        beq     $t4, $zero, rom_strtol_sign_n
        xori    $t5, $v1, 0x2d
        sltiu   $t5, $t5, 1             # 0xBFC0879C: 1 for '-'
rom_strtol_sign_n:                      # 0xBFC087A0
        bne     $t4, $zero, rom_strtol_signed
        nop
        sltiu   $t5, $v0, 1             # 0xBFC087A8: the prefix rules need value 0 and base 0
        and     $t5, $t5, $t2
        beq     $t5, $zero, rom_strtol_digit
        xori    $t4, $v1, 0x78
        beq     $v1, $t6, rom_strtol_zero    # 0xBFC087B8
        sltiu   $t5, $t3, 1
        or      $t4, $t4, $t5           # 0xBFC087C0: "x" after the leading zero
        bne     $t4, $zero, rom_strtol_digit
        nop
        or      $t2, $zero, $zero       # 0xBFC087CC: hexadecimal, no further prefix
        addiu   $a2, $zero, 16
rom_strtol_prefixed:                    # 0xBFC087D4
        b       rom_strtol_started
        nop
rom_strtol_zero:                        # 0xBFC087DC: a leading zero makes the base 8
        addiu   $t3, $zero, 1           # (harmless when it was taken before)
        bne     $t5, $zero, rom_strtol_octal
        nop
rom_strtol_digit:                       # 0xBFC087E8: digit value
        bne     $t9, $zero, rom_strtol_digit_t
        ori     $t4, $v1, 0x20
        addiu   $a3, $v1, -107          # 0xBFC087F0: a letter, lower case
rom_strtol_digit_t:                     # 0xBFC087F4
        addiu   $t4, $t4, -0x61
        andi    $t4, $t4, 0xff
        bne     $t9, $zero, rom_strtol_accept
        sltiu   $t4, $t4, 26            # a letter of either case
        andi    $t5, $v1, 0x20          # 0xBFC08804: upper case counts from 'K'
        xori    $t5, $t5, 0x20
        addu    $a3, $a3, $t5
        beq     $t4, $zero, rom_strtol_finish
        nop
        nop                             # 0xBFC08818
        nop
rom_strtol_accept:                      # 0xBFC08820: a3 below the base, the value in range
        slt     $t4, $a3, $a2
        mult    $v0, $a2
        mflo    $t5
        addu    $t5, $t5, $a3
        sltu    $t7, $t5, $v0           # wrapped
        lui     $t9, 0x7fff
        ori     $t9, $t9, 0xffff
        sltu    $t9, $t5, $t9           # below 0x7FFFFFFF
        beq     $t4, $zero, rom_strtol_finish
        nop
        bne     $t7, $zero, rom_strtol_range     # 0xBFC08848
        nop
        beq     $t9, $zero, rom_strtol_limit     # 0xBFC08850
        or      $v0, $t5, $zero
        b       rom_strtol_started      # 0xBFC08858
        nop
rom_strtol_octal:                       # 0xBFC08860
        b       rom_strtol_prefixed
        addiu   $a2, $zero, 8
rom_strtol_signed:                      # 0xBFC08868
        or      $t0, $t0, $t5
rom_strtol_started:                     # 0xBFC0886C
        addiu   $t1, $zero, 1
rom_strtol_loop:                        # 0xBFC08870
        b       rom_strtol_next
        nop
rom_strtol_finish:                      # 0xBFC08878: negated when a '-' was taken
        subu    $t4, $zero, $t0
        xor     $v0, $v0, $t4
rom_strtol_end:                         # 0xBFC08880
        addu    $v0, $v0, $t0
        nop
        nop
        beq     $a1, $zero, rom_strtol_return
        nop
        sw      $a0, 0($a1)             # 0xBFC08894
rom_strtol_return:                      # 0xBFC08898
        nop
        nop
        jr      $ra
        nop
rom_strtol_range:                       # 0xBFC088A8: the value wrapped
        lui     $v0, 0x7fff
        ori     $v0, $v0, 0xffff
        nop
        b       rom_strtol_error
        addiu   $t4, $zero, 34
rom_strtol_error:                       # 0xBFC088BC: t4 the code; v0 0 for a bad base
        sw      $t4, 0x4c74($zero)
        lw      $t5, 0x4b88($zero)
        bne     $v0, $zero, rom_strtol_end   # out of range: 0x7FFFFFFF + negative, no negation
        sw      $t4, 0($t5)
        jr      $ra                     # 0xBFC088CC
        nop
rom_strtol_bad:                         # 0xBFC088D4: returns 0, end pointer untouched
        b       rom_strtol_error
        addiu   $t4, $zero, 22
rom_strtol_limit:                       # 0xBFC088DC: the value reached 0x7FFFFFFF
        lui     $v0, 0x7fff
        ori     $v0, $v0, 0xffff
        nop
        b       rom_strtol_error
        addiu   $t4, $zero, 34
