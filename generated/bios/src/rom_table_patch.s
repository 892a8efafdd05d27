# The code-signature hash, the table-patch dispatcher that the kernel-table getters call with the
# call-site address, and the table-patch handlers (ROM 0xBFC07DBC-0xBFC0832F). The blocks start
# exactly at the routines' resume points. The tables, masks and texts are in
# rom_table_patch_data.s and rom_table_patch_texts.s.

        .set    TP_PRINT, 0xBFC06990            # print stub: kernel call A0:3F
        .set    TP_REPORT_ONLY, 0x4C70          # non-zero: an unknown call site is only reported
        .set    TP_TEXTS, 0xBFC09D2C            # the recognised text; the others follow it

# ---- 0xBFC07DBC: masked hash of a2 words at a0, two mask bits a word from the bytes at a1.
# h in v0, the codes in t1 (0x100 marks the last code of a byte), m1 in t7, m2 in a3 ----
        .org    0x7dbc
tp_hash:
        lui     $v0, 0x5810
        ori     $v0, $v0, 0xD659        # h
        ori     $t1, $zero, 1           # no codes left: the next word fetches a mask byte
        lui     $t7, 0x27D4
        ori     $t7, $t7, 0xEB2F        # m1
        lui     $a3, 0xB503
        ori     $a3, $a3, 0x198F        # m2
        ori     $v1, $zero, 1
        lui     $t5, 0xFFFF             # code 1: the upper half
        lui     $t6, 0xFC00             # code 2: the major opcode
        nop
        nop
tp_hash_word:                           # 0xBFC07DEC
        beq     $a2, $zero, tp_hash_none
        addiu   $a0, $a0, 4
        bne     $t1, $v1, tp_hash_code  # 0xBFC07DF4: codes left
        lw      $t0, -4($a0)            # w
        lbu     $t1, 0($a1)             # 0xBFC07DFC: the next mask byte
        addiu   $a1, $a1, 1
        ori     $t1, $t1, 0x100
tp_hash_code:                           # 0xBFC07E08
        andi    $t3, $t1, 3
        beq     $t3, $zero, tp_hash_mix # code 0: the whole word
        addiu   $a2, $a2, -1
        nop                             # 0xBFC07E14
        bne     $t3, $v1, tp_hash_code2
        xori    $t4, $t3, 2
        b       tp_hash_mix             # 0xBFC07E20: code 1
        and     $t0, $t0, $t5
tp_hash_code2:                          # 0xBFC07E28
        beq     $t4, $zero, tp_hash_mix # code 2
        and     $t0, $t0, $t6
        or      $t0, $zero, $zero       # 0xBFC07E30: code 3, the word left out
tp_hash_mix:                            # 0xBFC07E34
        srl     $t2, $t0, 16
        xor     $t2, $t2, $t0
        xori    $t2, $t2, 0x3D
        sll     $t3, $t2, 3
        addu    $t2, $t2, $t3
        srl     $t3, $t2, 4
        xor     $t2, $t2, $t3
        mult    $t2, $t7
        mflo    $t2
        srl     $t3, $t2, 15
        xor     $t2, $t2, $t3
        addu    $t2, $t2, $v0
        mult    $t2, $a3
        mflo    $v0
        bne     $a2, $zero, tp_hash_word
        srl     $t1, $t1, 2
        jr      $ra                     # 0xBFC07E74
        nop
tp_hash_none:                           # 0xBFC07E7C
        jr      $ra
        nop

# ---- 0xBFC07E84: table-patch dispatcher: a0 = call-site address, a1 = table selector. s0 the
# call site, s1 the entry, s2 the letter, s3 the entries left, s4 the recognised text (the other
# texts at fixed distances from it); the hash at sp+0x18 across the calls ----
        .org    0x7e84
tp_dispatch:
        lw      $v0, 0($a0)
        nop
        bne     $v0, $zero, tp_dispatch_site
        nop
        lw      $v0, 4($a0)             # 0xBFC07E94
        nop
        bne     $v0, $zero, tp_dispatch_site
        nop
        lw      $v0, 12($a0)            # 0xBFC07EA4
        nop
        beq     $v0, $zero, tp_dispatch_empty
        nop
tp_dispatch_site:                       # 0xBFC07EB4
        addiu   $sp, $sp, -0x38
        sw      $ra, 0x34($sp)
        sw      $s4, 0x30($sp)
        sw      $s3, 0x2C($sp)
        sw      $s2, 0x28($sp)
        sw      $s1, 0x24($sp)
        beq     $a1, $zero, tp_dispatch_table_b
        sw      $s0, 0x20($sp)
        ori     $t0, $zero, 1           # 0xBFC07ED4
        beq     $a1, $t0, tp_dispatch_table_c
        or      $a1, $zero, $zero       # no table: the mask at address 0
        ori     $s2, $zero, 0x78        # 0xBFC07EE0: 'x', no entries
        or      $s3, $zero, $zero
        or      $s1, $zero, $zero
tp_dispatch_hash:                       # 0xBFC07EEC
        or      $s0, $a0, $zero
        jal     tp_hash
        ori     $a2, $zero, 16
        or      $a2, $v0, $zero         # 0xBFC07EF8
        lui     $s4, %hi(TP_TEXTS)
        addiu   $s4, $s4, %lo(TP_TEXTS)
tp_dispatch_next:                       # 0xBFC07F04
        bne     $s3, $zero, tp_dispatch_entry
        nop
        addiu   $a0, $s4, 0x40          # 0xBFC07F0C: 0xBFC09D6C, unknown call site
        or      $a1, $s2, $zero
        or      $a3, $s0, $zero
        jal     TP_PRINT
        sw      $a2, 0x18($sp)
        lw      $a2, 0x18($sp)          # 0xBFC07F20
        lw      $v0, TP_REPORT_ONLY($zero)
        nop
        beq     $v0, $zero, tp_dispatch_stop
        nop
        addiu   $a0, $s4, 0x74          # 0xBFC07F34: 0xBFC09DA0, reported only
        or      $a1, $s2, $zero
        lw      $ra, 0x34($sp)
        lw      $s4, 0x30($sp)
        lw      $s3, 0x2C($sp)
        lw      $s2, 0x28($sp)
        lw      $s1, 0x24($sp)
        lw      $s0, 0x20($sp)
        j       TP_PRINT
        addiu   $sp, $sp, 0x38
tp_dispatch_table_b:                    # 0xBFC07F5C: selector 0
        lui     $s1, 0xBFC1
        addiu   $s1, $s1, -0x5B80       # 0xBFC0A480
        lui     $a1, 0xBFC1
        addiu   $a1, $a1, -0x5B04       # its mask 0xBFC0A4FC
        ori     $s3, $zero, 10
        b       tp_dispatch_hash
        ori     $s2, $zero, 0x42        # 'B'
tp_dispatch_table_c:                    # 0xBFC07F78: selector 1
        lui     $s1, 0xBFC1
        addiu   $s1, $s1, -0x5BE0       # 0xBFC0A420
        lui     $a1, 0xBFC1
        addiu   $a1, $a1, -0x5B08       # its mask 0xBFC0A4F8
        ori     $s3, $zero, 8
        b       tp_dispatch_hash
        ori     $s2, $zero, 0x43        # 'C'
tp_dispatch_entry:                      # 0xBFC07F94
        lw      $t0, 0($s1)
        nop
        bne     $t0, $a2, tp_dispatch_skip
        or      $a1, $s2, $zero
        lw      $a3, 8($s1)             # 0xBFC07FA4: the entry's name
        sw      $s0, 0x10($sp)
        sw      $a2, 0x18($sp)
        jal     TP_PRINT
        or      $a0, $s4, $zero
        lw      $t0, 4($s1)             # 0xBFC07FB8: the handler
        nop
        jalr    $t0
        or      $a0, $s0, $zero
        lw      $a2, 0x18($sp)          # 0xBFC07FC8
        beq     $v0, $zero, tp_dispatch_again
        ori     $v1, $zero, 2
        beq     $v0, $v1, tp_dispatch_passed  # 0xBFC07FD4
        lw      $ra, 0x34($sp)
        sw      $zero, 0($s0)           # 0xBFC07FDC: handled: the getter call's words emptied
        sw      $zero, 4($s0)
        lw      $s4, 0x30($sp)
        lw      $s3, 0x2C($sp)
        lw      $s2, 0x28($sp)
        lw      $s1, 0x24($sp)
        lw      $s0, 0x20($sp)
        ori     $t1, $zero, 0x44        # A0:44, the instruction-cache flush
        ori     $t9, $zero, 0xA0
        jr      $t9
        addiu   $sp, $sp, 0x38
tp_dispatch_skip:                       # 0xBFC08008
        addiu   $s1, $s1, 12
tp_dispatch_again:                      # 0xBFC0800C: the same entry again on a 0
        b       tp_dispatch_next
        addiu   $s3, $s3, -1
tp_dispatch_stop:                       # 0xBFC08014
        addiu   $a0, $s4, 0x9C          # 0xBFC09DC8
        jal     TP_PRINT
        nop
        ori     $a0, $zero, 1           # 0xBFC08020: interrupts off
        syscall
        lui     $v0, 0x1F80
        sb      $zero, 0x2081($v0)
tp_dispatch_halt:                       # 0xBFC08030
        b       tp_dispatch_halt
        nop
tp_dispatch_passed:                     # 0xBFC08038
        lw      $s4, 0x30($sp)
        lw      $s3, 0x2C($sp)
        lw      $s2, 0x28($sp)
        lw      $s1, 0x24($sp)
        lw      $s0, 0x20($sp)
        ori     $v0, $zero, 2
        jr      $ra
        addiu   $sp, $sp, 0x38
tp_dispatch_empty:                      # 0xBFC08058: an emptied call site
        jr      $ra
        or      $v0, $zero, $zero

# ---- 0xBFC08060-0xBFC0832F: table-patch handlers: a0 = call-site address, word k at a0 + 4k;
# 1 handled, 2 pass-through ----
        .macro  tp_pass at
        .org    \at
        jr      $ra
        ori     $v0, $zero, 2
        .endm

        tp_pass 0x8060
        tp_pass 0x8068
        tp_pass 0x8070

        .org    0x8078
tp_probe_quiet:                         # word 2 branches to word 3; 0x4BFC = 1
        lui     $v0, 0x1000
        sw      $v0, 8($a0)
        ori     $v1, $zero, 1
        sw      $v1, 0x4BFC($zero)
        sw      $zero, 12($a0)
        sw      $zero, 20($a0)
        ori     $v0, $zero, 1
        jr      $ra
        nop

        tp_pass 0x809c
        tp_pass 0x80a4

        .macro  tp_step_delay at, rounds
        .org    \at
        lui     $v0, 0x1000
        ori     $v0, $v0, 9             # word 2 branches to word 12
        sw      $v0, 8($a0)
        ori     $v1, $zero, \rounds
        sw      $v1, 0x4C04($zero)
        sw      $zero, 12($a0)
        ori     $v0, $zero, 1
        jr      $ra
        nop
        .endm

        tp_step_delay 0x80ac, 200
        tp_step_delay 0x80d0, 40

        tp_pass 0x80f4
        tp_pass 0x80fc
        tp_pass 0x8104

# The handlers with a call: a 24-byte frame, ra at sp+20, a0 in the caller's slot sp+24; the
# setter returns to entry + 0x10.
        .macro  tp_call_setter at, setter
        .org    \at
        addiu   $sp, $sp, -24
        sw      $ra, 20($sp)
        jal     \setter
        sw      $a0, 24($sp)
        lw      $a0, 24($sp)            # entry + 0x10
        .endm

# [(word i << 16) + low half of word j, signed] = value; both words read before the store.
        .macro  tp_pair i, j, value
        lw      $v0, 4*\i($a0)
        lh      $v1, 4*\j($a0)
        sll     $v0, $v0, 16
        addu    $v0, $v0, $v1
        lui     $v1, %hi(\value)
        addiu   $v1, $v1, %lo(\value)
        sw      $v1, 0($v0)
        .endm

        .macro  tp_skip n
        lui     $v0, 0x1000
        ori     $v0, $v0, \n            # word 2 branches to word 3 + n
        sw      $v0, 8($a0)
        sw      $zero, 12($a0)
        lw      $ra, 20($sp)
        ori     $v0, $zero, 1
        jr      $ra
        addiu   $sp, $sp, 24
        .endm

        tp_call_setter 0x810c, 0xBFC07714
        nop
        tp_pair 3, 4, 0xBFC07734
        tp_pair 6, 7, 0xBFC07744
        tp_skip 0x0B

        tp_call_setter 0x817c, 0xBFC07714
        nop
        tp_pair 1, 3, 0xBFC07734
        tp_pair 4, 7, 0xBFC07744
        tp_skip 0x0A

        tp_call_setter 0x81ec, 0xBFC07714
        tp_skip 2

        tp_call_setter 0x8220, 0xBFC07704
        tp_skip 7

        tp_call_setter 0x8254, 0xBFC07704
        tp_skip 5

        tp_call_setter 0x8288, 0xBFC07724
        nop
        tp_pair 7, 8, 0x000040B0
        tp_skip 0x0F

        tp_call_setter 0x82dc, 0xBFC07724
        nop
        tp_pair 3, 7, 0x000040B0
        tp_skip 0x0C
