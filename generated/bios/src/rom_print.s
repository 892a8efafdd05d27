# Expansion-2 output (ROM 0xBFC09198-0xBFC095F7): a run of bytes, one byte, and a small
# formatted print, all through the byte routine 0xBFC08360. The print knows "%d", "%i", "%u",
# "%x", "%p", "%c", "%s" (width digits pad "s" on the left and are parsed and ignored
# elsewhere) and "%%"; anything else gives a fixed message with the character.

        .set    rom_put_byte_at, 0xbfc08360

# ---- 0xBFC09198: a1 bytes from a0 ----
        .org    0x9198
print_run:
        addiu   $sp, $sp, -32
        sw      $s1, 0x18($sp)
        sw      $s0, 0x14($sp)
        sw      $ra, 0x1c($sp)
        or      $s0, $a0, $zero
        addu    $s1, $a0, $a1
print_run_test:                         # 0xBFC091B0
        bne     $s0, $s1, print_run_byte
        nop
        lw      $ra, 0x1c($sp)          # 0xBFC091B8
        lw      $s1, 0x18($sp)
        lw      $s0, 0x14($sp)
        jr      $ra
        addiu   $sp, $sp, 32
print_run_byte:                         # 0xBFC091CC
        lb      $a0, 0($s0)
        jal     rom_put_byte_at
        addiu   $s0, $s0, 1
        b       print_run_test          # 0xBFC091D8
        nop

# ---- 0xBFC091E0: the byte at a0 ----
print_char:
        lb      $a0, 0($a0)
        j       rom_put_byte_at
        nop

# ---- 0xBFC091EC: a0 format, arguments from a1 on ----
# The arguments lie in one run from sp+0x6C; sp+0x38 points at the next. s1 the byte after "%",
# s2 the digit characters, s3 "%", s4 the width; t0 the conversion character.
        .macro  print_byte_at addr
        lui     $a0, 0xbfc1
        jal     print_char
        addiu   $a0, $a0, \addr - 0xbfc10000
        .endm
        .macro  print_next_arg reg
        lw      $t0, 0x38($sp)
        nop
        lw      \reg, 0($t0)
        addiu   $t0, $t0, 4
        sw      $t0, 0x38($sp)
        .endm

print_format:
        addiu   $sp, $sp, -0x68
        sw      $s0, 0x44($sp)
        sw      $s1, 0x48($sp)
        sw      $s2, 0x4c($sp)
        sw      $s3, 0x50($sp)
        sw      $s4, 0x54($sp)
        sw      $s5, 0x58($sp)
        sw      $s6, 0x5c($sp)
        sw      $s7, 0x60($sp)
        sw      $ra, 0x64($sp)
        sw      $a1, 0x6c($sp)
        sw      $a2, 0x70($sp)
        beq     $a0, $zero, print_return
        sw      $a3, 0x74($sp)
        addiu   $t0, $sp, 0x6c          # 0xBFC09224
        sw      $t0, 0x38($sp)
        or      $s0, $zero, $zero
        addiu   $s3, $zero, 0x25
        lui     $s2, 0xbfc2
        addiu   $s2, $s2, -0x1b40       # 0xBFC1E4C0
print_scan:                             # 0xBFC0923C: a run starts at a0
        or      $a1, $a0, $zero
print_scan_byte:                        # 0xBFC09240
        lb      $t0, 0($a1)
        nop
        beq     $t0, $zero, print_end
        nop
        or      $s4, $zero, $zero       # 0xBFC09250
        nop
        beq     $t0, $s3, print_spec
        addiu   $s1, $a1, 1
        b       print_scan_byte         # 0xBFC09260
        addiu   $a1, $a1, 1
print_spec:                             # 0xBFC09268: the run before the "%", maybe empty
        jal     print_run
        subu    $a1, $a1, $a0
        addiu   $t4, $zero, 0x69        # 0xBFC09270
print_width:                            # 0xBFC09274: parsed, used only by "s"
        lbu     $t0, 0($s1)
        sll     $t2, $s4, 2
        addu    $t2, $t2, $s4
        addiu   $t1, $t0, -0x30
        sltiu   $t3, $t1, 10
        beq     $t3, $zero, print_dispatch
        sll     $t2, $t2, 1
        addu    $s4, $t2, $t1           # 0xBFC09290
        b       print_width
        addiu   $s1, $s1, 1
print_dispatch:                         # 0xBFC0929C: t0 the conversion character
        beq     $t0, $t4, print_signed  # "i"
        slti    $t3, $t0, 0x6a
        beq     $t3, $zero, print_high  # 0xBFC092A4: "j" and above
        slti    $t3, $t0, 0x26
        beq     $t0, $s3, print_percent # 0xBFC092AC
        lui     $a0, 0xbfc1
        beq     $t0, $zero, print_percent    # 0xBFC092B4: the format ends after "%"
        nop
        addiu   $t5, $zero, 0x64        # 0xBFC092BC
        nop                             # 0xBFC092C0
        bne     $t3, $zero, print_unsupported
        addiu   $a1, $zero, 22
        beq     $t0, $t5, print_signed  # 0xBFC092CC: "d"
        addiu   $t5, $zero, 0x63
        nop                             # 0xBFC092D4
        bne     $t0, $t5, print_unsupported
        addiu   $a1, $zero, 22
print_c:                                # 0xBFC092E0: its low byte, from the frame
        print_next_arg $t2
        sw      $t2, 0x34($sp)
        addiu   $a0, $sp, 0x34          # 0xBFC092F8
        jal     print_char
        nop
print_next_c:                           # 0xBFC09304
        nop
        b       print_scan
        addiu   $a0, $s1, 1
print_signed:                           # 0xBFC09310: "d", "i"
        lw      $t0, 0x38($sp)
        nop
        lw      $s0, 0($t0)
        addiu   $t0, $t0, 4
        bgez    $s0, print_decimal
        sw      $t0, 0x38($sp)
        print_byte_at print_text_minus  # 0xBFC09328
        subu    $s0, $zero, $s0         # 0xBFC09334
print_decimal:                          # 0xBFC09338: also "u"
        lb      $t1, 0($s1)
        addiu   $t2, $zero, 0x75
        bne     $t1, $t2, print_decimal_digits
        nop
        print_next_arg $s0              # 0xBFC09348
print_decimal_digits:                   # 0xBFC0935C
        sb      $zero, 0x30($sp)
        addiu   $a0, $sp, 0x30
        addiu   $t2, $zero, 10
print_decimal_digit:                    # 0xBFC09368
        bne     $t2, $zero, print_decimal_div
        divu    $zero, $s0, $t2
        break   7                       # 0xBFC09370
print_decimal_div:                      # 0xBFC09374
        mfhi    $t0
        addu    $t0, $s2, $t0
        lbu     $t0, 0($t0)
        addiu   $a0, $a0, -1
        sltiu   $t1, $s0, 10
        sb      $t0, 0($a0)
        mflo    $s0
        nop
        beq     $t1, $zero, print_decimal_digit
        nop
        addiu   $a1, $sp, 0x30          # 0xBFC0939C
        subu    $a1, $a1, $a0
        nop
        nop
        nop
        jal     print_run               # 0xBFC093B0
        or      $s0, $zero, $zero
        b       print_scan              # 0xBFC093B8
        addiu   $a0, $s1, 1
print_high:                             # 0xBFC093C0: "j" and above
        addiu   $t1, $zero, 0x75
        beq     $t0, $t1, print_decimal
        slti    $t3, $t0, 0x76
        beq     $t3, $zero, print_x     # 0xBFC093CC
        addiu   $t1, $zero, 0x70
        beq     $t0, $t1, print_p       # 0xBFC093D4
        addiu   $t1, $zero, 0x73
        bne     $t0, $t1, print_unsupported  # 0xBFC093DC
        addiu   $a1, $zero, 22
print_s:                                # 0xBFC093E4: pad bytes in front up to the width
        lw      $t0, 0x38($sp)
        nop
        lw      $s5, 0($t0)
        addiu   $t0, $t0, 4
        sw      $t0, 0x38($sp)
        beq     $s5, $zero, print_s_pad # a null string: the pad bytes only
        or      $s6, $zero, $zero
        or      $t0, $s5, $zero         # 0xBFC09400
        lb      $t1, 0($s5)
print_s_count:                          # 0xBFC09408
        addiu   $t0, $t0, 1
        bne     $t1, $zero, print_s_count
        lb      $t1, 0($t0)
        subu    $t0, $t0, $s5           # 0xBFC09414
        addiu   $s6, $t0, -1            # the length
        b       print_s_pad             # 0xBFC0941C
        subu    $s4, $s4, $s6
        nop                             # 0xBFC09424
        b       print_scan
        addiu   $a0, $s1, 1
print_p:                                # 0xBFC09430: "0x" and always eight digits
        lw      $t0, 0x38($sp)
        addiu   $s6, $zero, 28
        lw      $s0, 0($t0)
        addiu   $t0, $t0, 4
        sw      $t0, 0x38($sp)
        lui     $a0, 0xbfc1
        addiu   $a0, $a0, print_text_pointer - 0xbfc10000
        jal     print_run
        addiu   $a1, $zero, 2
        nop                             # 0xBFC09454
        nop
        b       print_x_digit
        addiu   $s5, $zero, 1
print_s_text:                           # 0xBFC09464: the string, counted again, never cut
        or      $t0, $s5, $zero
        beq     $s5, $zero, print_next_s
        or      $a0, $s5, $zero
print_s_recount:                        # 0xBFC09470
        lb      $t1, 0($t0)
        addiu   $t0, $t0, 1             # 0xBFC09474
        bne     $t1, $zero, print_s_recount
        addiu   $a1, $t0, -1            # the terminator's address
        jal     print_run               # 0xBFC09480
        subu    $a1, $a1, $a0
print_next_s:                           # 0xBFC09488
        nop
        b       print_scan
        addiu   $a0, $s1, 1
print_s_pad:                            # 0xBFC09494
        blez    $s4, print_s_text
        lui     $a0, 0xbfc1
        jal     print_char              # 0xBFC0949C
        addiu   $a0, $a0, print_text_pad - 0xbfc10000
        b       print_s_pad             # 0xBFC094A4
        addiu   $s4, $s4, -1
print_x:                                # 0xBFC094AC: "v" and above: "x" only
        addiu   $t1, $zero, 0x78
        lw      $t2, 0x38($sp)
        addiu   $s6, $zero, 28
        or      $s5, $zero, $zero
        nop
        bne     $t0, $t1, print_unsupported
        addiu   $a1, $zero, 22
        lw      $s0, 0($t2)             # 0xBFC094C8
        addiu   $t2, $t2, 4             # 0xBFC094CC
        sw      $t2, 0x38($sp)
        nop
        nop
        nop
print_x_digit:                          # 0xBFC094E0: no leading zeros unless s5
        srlv    $t0, $s0, $s6
        andi    $t3, $t0, 0xf
        or      $t1, $s5, $t0           # 0xBFC094E8
        beq     $t1, $zero, print_x_step
        addu    $a0, $s2, $t3
        addiu   $s5, $zero, 1           # 0xBFC094F4
        nop
        nop
        jal     print_char
        nop
print_x_step:                           # 0xBFC09508
        bgtz    $s6, print_x_digit
        addiu   $s6, $s6, -4
        bne     $s5, $zero, print_next_x     # 0xBFC09510: 0 is the byte at 0xBFC09F1C
        lui     $a0, 0xbfc1
        jal     print_char              # 0xBFC09518
        addiu   $a0, $a0, print_text_zero - 0xbfc10000
print_next_x:                           # 0xBFC09520
        b       print_scan
        addiu   $a0, $s1, 1
        b       print_scan              # 0xBFC09528
        addiu   $a0, $s1, 1
        b       print_scan              # 0xBFC09530
        addiu   $a0, $s1, 1
        nop                             # 0xBFC09538
        nop
        nop
        nop
        nop
        nop
        nop
        nop
        b       print_scan
        addiu   $a0, $s1, 1
print_unsupported:                      # 0xBFC09560: a1 = 22
        lui     $a0, 0xbfc1
        jal     print_run
        addiu   $a0, $a0, print_text_unsupported - 0xbfc10000
        lui     $s5, 0xbfc1             # 0xBFC0956C
        addiu   $s5, $s5, print_text_unsupported_end - 0xbfc10000
        jal     print_char
        or      $a0, $s1, $zero
        jal     print_char              # 0xBFC0957C
        or      $a0, $s5, $zero
print_next:                             # 0xBFC09584: past the conversion character
        b       print_scan
        addiu   $a0, $s1, 1
        b       print_scan              # 0xBFC0958C
        addiu   $a0, $s1, 1
print_return:                           # 0xBFC09594
        lw      $ra, 0x64($sp)
        lw      $s7, 0x60($sp)
        lw      $s6, 0x5c($sp)
        lw      $s5, 0x58($sp)
        lw      $s4, 0x54($sp)
        lw      $s3, 0x50($sp)
        lw      $s2, 0x4c($sp)
        lw      $s1, 0x48($sp)
        lw      $s0, 0x44($sp)
        jr      $ra
        addiu   $sp, $sp, 0x68
print_end:                              # 0xBFC095C0: the last run, when there is one
        beq     $a1, $a0, print_return
        nop
        jal     print_run               # 0xBFC095C8
        subu    $a1, $a1, $a0
        b       print_return            # 0xBFC095D0
        nop
print_percent:                          # 0xBFC095D8: "%%", or "%" at the end: the byte at 0xBFC09F00
        nop
        nop
        jal     print_char
        addiu   $a0, $a0, fmt_text_percent - 0xbfc10000
        beq     $t0, $zero, print_return     # 0xBFC095E8
        nop
        b       print_scan              # 0xBFC095F0
        addiu   $a0, $s1, 1
