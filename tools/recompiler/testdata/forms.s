# Snippets for the form-rule tests: each is a small function of one code region. Addresses in
# the comments are the run addresses the tests use.
        .set    noreorder
        .set    noat
        .set    nomacro

# ---------------- ROM boot form (5 per instruction) ----------------
        .section .boot, "ax", @progbits
        .org    0x000
boot_basic:                             # BFC00000: one block, ALU, load, stores
        lui     $t0, 0x1234
        ori     $t0, $t0, 0x5678
        addiu   $t1, $t0, -8
        lw      $t2, 0($a0)
        sw      $t2, 4($a0)
        sb      $t0, 8($a0)
        sll     $t3, $t0, 4
        srav    $t4, $t0, $t1
        sltiu   $t5, $a1, -2
        jr      $ra
        addiu   $sp, $sp, 8

        .org    0x100
boot_call:                              # BFC00100: loop, call, resume through a body
        or      $t9, $ra, $zero
        addiu   $v1, $zero, 0
boot_call_loop:                         # BFC00108
        bne     $v1, $a0, boot_call_loop
        addiu   $v1, $v1, 1
        jal     boot_leaf               # BFC00110
        or      $a2, $ra, $zero
        jr      $t9                     # BFC00118
        nop

        .org    0x200
boot_leaf:                              # BFC00200
        jr      $ra
        addiu   $v0, $zero, 7

        .org    0x300
boot_fault:                             # BFC00300: a word load that may be misaligned
        lw      $t0, 2($a0)
        sw      $t0, 0($a0)
        jr      $ra
        nop

        .org    0x400
boot_trap:                              # BFC00400: SYSCALL continues or leaves; BREAK leaves
        addiu   $v0, $zero, 5
        syscall
        addiu   $v1, $zero, 9
        break   7
        addiu   $v1, $zero, 10
        jr      $ra
        nop

        .org    0x500
boot_muldiv:                            # BFC00500
        div     $zero, $a0, $a1
        mflo    $v0
        mfhi    $v1
        divu    $zero, $a2, $a3
        mflo    $t0
        mfhi    $t1
        mult    $a0, $a1
        mfhi    $t2
        mflo    $t3
        jr      $ra
        nop

        .org    0x600
boot_unaligned:                         # BFC00600
        lwl     $t0, 5($a0)
        lwr     $t0, 2($a0)
        jr      $ra
        nop

        .org    0x700
boot_runon:                             # BFC00700: falls into labels, then off the end
        beq     $a0, $zero, boot_runon_b
        nop
        addiu   $v0, $zero, 1           # BFC00708
boot_runon_b:                           # BFC0070C
        addiu   $v1, $zero, 2
        addiu   $v1, $v1, 1
boot_next:                              # BFC00714: the next function
        jr      $ra
        nop

        .org    0x800
boot_spin:                              # BFC00800
        b       boot_spin
        nop

        .org    0x900
boot_link:                              # BFC00900
        jalr    $t5, $a0
        or      $v0, $t5, $zero
        jal     boot_leaf               # BFC00908
        addiu   $ra, $zero, 1
        jr      $t9                     # BFC00910
        nop

# ---------------- ROM file-system form ----------------
        .section .fs, "ax", @progbits
        .org    0x000
fs_falloff:                             # BFC01000: the not-taken edge runs off the end
        beq     $a0, $zero, fs_falloff
        nop
fs_next:                                # BFC01008
        jr      $ra
        nop
fs_add:                                 # BFC01010
        add     $v0, $a0, $a1
        jr      $ra
        nop
        nop
fs_sltiu:                               # BFC01020
        sltiu   $v0, $a0, 0xFFFE
        jr      $ra
        nop

# ---------------- kernel, low half form (RAM code, 1 per instruction) ----------------
        .section .klow, "ax", @progbits
        .org    0x000
klow_slot:                              # 0x1000: a delay slot that starts a block
        jr      $ra
klow_slot_loop:                         # 0x1004
        lw      $v0, 0($a1)
        addiu   $v0, $v0, 1
        bne     $v0, $a2, klow_slot_loop
        nop
        jr      $ra                     # 0x1014
        nop

        .org    0x100
klow_table:                             # 0x1100: jump through a table of in-function targets
        lw      $t0, 0($a0)
        nop
        jr      $t0
        nop
klow_table_one:                         # 0x1110
        addiu   $v0, $zero, 1
        jr      $ra
        nop
klow_table_two:                         # 0x111C
        addiu   $v0, $zero, 2
        jr      $ra
        nop

        .org    0x200
klow_patch:                             # 0x1200: 0x1200-0x1208 may be rewritten
        addiu   $v0, $zero, 1
        addiu   $v0, $v0, 1
        jr      $ra
        nop

# ---------------- kernel, high half form ----------------
        .section .khigh, "ax", @progbits
        .org    0x000
khigh_slot:                             # 0x2000: same code as klow_slot
        jr      $ra
khigh_slot_loop:                        # 0x2004
        lw      $v0, 0($a1)
        addiu   $v0, $v0, 1
        bne     $v0, $a2, khigh_slot_loop
        nop
        jr      $ra                     # 0x2014
        nop

        .org    0x100
khigh_delay:                            # 0x2100: a load that keeps its delay
        lw      $v0, 0($a0)
        addu    $v1, $v0, $zero
        jr      $ra
        nop

        .org    0x200
khigh_patch:                            # 0x2200: 0x2200-0x2208 may be rewritten
        addiu   $v0, $zero, 1
        addiu   $v0, $v0, 1
        jr      $ra
        nop

        .org    0x300
khigh_cop0:                             # 0x2300
        mfc0    $v0, $12
        jr      $k0
        rfe

# ---------------- ROM library forms ----------------
        .section .lib, "ax", @progbits
        .org    0x000
lib_falloff:                            # BFC04000
        beq     $a0, $zero, lib_falloff
        nop
lib_next:                               # BFC04008
        jr      $ra
        nop

        .section .late, "ax", @progbits
        .org    0x000
late_add:                               # BFC05000
        add     $v0, $a0, $a1
        jr      $ra
        nop
        nop
late_sltiu:                             # BFC05010
        sltiu   $v0, $a0, 0xFFFE
        jr      $ra
        nop

# ---------------- boot shell form (runs from RAM at 0x80030000) ----------------
        .section .shell, "ax", @progbits
        .org    0x000
shell_main:                             # 80030000
        sw      $ra, 0($a0)
        jal     shell_leaf
        nop
        jr      $t9                     # 8003000C
        nop
shell_leaf:                             # 80030014
        jr      $ra
        nop
