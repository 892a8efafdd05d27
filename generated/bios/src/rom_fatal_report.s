# Fatal register report and halt (ROM 0xBFC05C8C-0xBFC05E0F): a0-a2 are the three values of the
# report's first line (the kernel's no-function report passes the call vector, the function
# number and the caller). Then the exception registers and r0-r31 saved in the first TCB (RAM
# word 0x110), all through the expansion-2 formatted print 0xBFC091EC, a zero byte to 0x1F802081
# and an endless loop that keeps taking interrupts.
        .set    fatal_print, 0xbfc091ec

        .org    0x5c8c
fatal_report:
        addiu   $sp, $sp, -40
        addiu   $v0, $zero, 0
        or      $a3, $a2, $zero
        sw      $s0, 28($sp)
        or      $a2, $a1, $zero
        lw      $s0, 0x110($zero)       # the TCB array: its first TCB
        or      $a1, $a0, $zero
        lui     $a0, 0xbfc1
        addiu   $a0, $a0, -0x67d0       # 0xBFC09830
        sw      $ra, 36($sp)
        jal     fatal_print
        sw      $s1, 32($sp)
        lw      $a3, 0x98($s0)          # 0xBFC05CBC: CAUSE
        lw      $a2, 0x94($s0)          # SR
        lw      $a1, 0x88($s0)          # EPC
        lui     $a0, 0xbfc1
        addiu   $a0, $a0, -0x67a0       # 0xBFC09860
        mfc0    $s1, $8                 # bad virtual address
        nop
        jal     fatal_print
        sw      $s1, 16($sp)
        lw      $v0, 20($s0)          # 0xBFC05CE0: r0 to r3
        lw      $a3, 16($s0)
        lw      $a2, 12($s0)
        lw      $a1, 8($s0)
        lui     $a0, 0xbfc1
        sw      $v0, 16($sp)
        jal     fatal_print
        addiu   $a0, $a0, -0x676c       # 0xBFC09894
        lw      $v0, 36($s0)          # 0xBFC05D00: r4 to r7
        lw      $a3, 32($s0)
        lw      $a2, 28($s0)
        lw      $a1, 24($s0)
        lui     $a0, 0xbfc1
        sw      $v0, 16($sp)
        jal     fatal_print
        addiu   $a0, $a0, -0x6744       # 0xBFC098BC
        lw      $v0, 52($s0)          # 0xBFC05D20: r8 to r11
        lw      $a3, 48($s0)
        lw      $a2, 44($s0)
        lw      $a1, 40($s0)
        lui     $a0, 0xbfc1
        sw      $v0, 16($sp)
        jal     fatal_print
        addiu   $a0, $a0, -0x671c       # 0xBFC098E4
        lw      $v0, 68($s0)          # 0xBFC05D40: r12 to r15
        lw      $a3, 64($s0)
        lw      $a2, 60($s0)
        lw      $a1, 56($s0)
        lui     $a0, 0xbfc1
        sw      $v0, 16($sp)
        jal     fatal_print
        addiu   $a0, $a0, -0x66f4       # 0xBFC0990C
        lw      $v0, 84($s0)          # 0xBFC05D60: r16 to r19
        lw      $a3, 80($s0)
        lw      $a2, 76($s0)
        lw      $a1, 72($s0)
        lui     $a0, 0xbfc1
        sw      $v0, 16($sp)
        jal     fatal_print
        addiu   $a0, $a0, -0x66cc       # 0xBFC09934
        lw      $v0, 100($s0)          # 0xBFC05D80: r20 to r23
        lw      $a3, 96($s0)
        lw      $a2, 92($s0)
        lw      $a1, 88($s0)
        lui     $a0, 0xbfc1
        sw      $v0, 16($sp)
        jal     fatal_print
        addiu   $a0, $a0, -0x66a4       # 0xBFC0995C
        lw      $v0, 116($s0)          # 0xBFC05DA0: r24 to r27
        lw      $a3, 112($s0)
        lw      $a2, 108($s0)
        lw      $a1, 104($s0)
        lui     $a0, 0xbfc1
        sw      $v0, 16($sp)
        jal     fatal_print
        addiu   $a0, $a0, -0x667c       # 0xBFC09984
        lw      $v0, 132($s0)          # 0xBFC05DC0: r28 to r31
        lw      $a3, 128($s0)
        lw      $a2, 124($s0)
        lw      $a1, 120($s0)
        lui     $a0, 0xbfc1
        sw      $v0, 16($sp)
        jal     fatal_print
        addiu   $a0, $a0, -0x6654       # 0xBFC099AC
        lw      $a2, 0x8c($s0)          # 0xBFC05DE0: HI
        lw      $a1, 0x88($s0)          # EPC
        lui     $a0, 0xbfc1
        jal     fatal_print
        addiu   $a0, $a0, -0x662c       # 0xBFC099D4
        lui     $a0, 0xbfc1             # 0xBFC05DF4
        jal     fatal_print
        addiu   $a0, $a0, -0x6990       # 0xBFC09670: the closing line
        lui     $v0, 0x1f80             # 0xBFC05E00
        sb      $zero, 0x2081($v0)
fatal_halt:                             # 0xBFC05E08
        b       fatal_halt
        nop
