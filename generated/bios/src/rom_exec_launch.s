# Executable launch and saved contexts (ROM 0xBFC0648C-0xBFC06727): load and run by path
# 0xBFC0648C, enter a loaded executable 0xBFC06634, context save 0xBFC066B0 and long return
# 0xBFC066EC. The final launch 0xBFC06C54 stands in rom_boot_sequence.s.

# ---- 0xBFC0648C: load and run an executable by path: a0 = path, a1 = stack base, a2 = size;
# the path is copied to the stack upper-cased after its ':' and given ";1" when it has no ';' ----
        .org    0x648c
rom_run_path:
        addiu   $sp, $sp, -80
        addiu   $v1, $sp, 16            # the path buffer
        sw      $s2, 60($sp)
        sw      $s1, 56($sp)
        or      $s2, $a1, $zero
        sw      $ra, 76($sp)
        sw      $s5, 72($sp)
        sw      $s4, 68($sp)
        sw      $s3, 64($sp)
        sw      $s0, 52($sp)
        or      $s1, $a2, $zero
        addiu   $a1, $zero, 0x3a        # ':'
rom_run_path_dev:                       # 0xBFC064BC: the device part, as it is
        lb      $v0, 0($a0)
        nop
        beq     $v0, $zero, rom_run_path_upper
        addiu   $a2, $zero, -0x21       # 0xFFFFFFDF
        bne     $v0, $a1, rom_run_path_dev_store    # 0xBFC064CC
        addiu   $v1, $v1, 1
        addiu   $v1, $v1, -1            # 0xBFC064D4: the colon goes through the next loop
        addiu   $a2, $zero, -0x21
rom_run_path_next:                      # 0xBFC064DC
        lb      $v0, 0($a0)
        nop
rom_run_path_upper:                     # 0xBFC064E4
        addiu   $a1, $v0, -97
        sltiu   $a1, $a1, 26
        beq     $a1, $zero, rom_run_path_store
        addiu   $a0, $a0, 1
        and     $v0, $v0, $a2           # 0xBFC064F4: a lower-case letter to upper case
        sll     $v0, $v0, 24
        sra     $v0, $v0, 24
rom_run_path_store:                     # 0xBFC06500
        addiu   $v1, $v1, 1
        bne     $v0, $zero, rom_run_path_next
        sb      $v0, -1($v1)
        addiu   $v0, $sp, 16            # 0xBFC0650C: look for the version suffix
        addiu   $a0, $zero, 0x3b        # ';'
rom_run_path_semi:                      # 0xBFC06514
        lb      $v1, 0($v0)
        nop
        beq     $v1, $zero, rom_run_path_nosemi
        nop
        bne     $v1, $a0, rom_run_path_semi_next    # 0xBFC06524
        nop
rom_run_path_load:                      # 0xBFC0652C
        lui     $s5, 0x1
        addiu   $s0, $s5, -0x7aa8       # 0x8558: the header block
        lw      $v0, 32($s0)
        lui     $s4, 0x1
        sw      $v0, -0x7aac($s4)       # 0x8554 keeps the stack base
        lw      $v0, 36($s0)
        lui     $s3, 0x1
        sw      $v0, -0x7ab0($s3)       # 0x8550 keeps the stack size
        addiu   $a0, $zero, 2
        syscall                         # 0xBFC06550: interrupts on
        or      $a1, $s0, $zero
        jal     0xBFC063E4              # load the executable
        addiu   $a0, $sp, 16
        beq     $v0, $zero, rom_run_path_failed     # 0xBFC06560
        or      $a2, $zero, $zero
        addiu   $a1, $zero, 1           # 0xBFC06568
        or      $a0, $s0, $zero
        sw      $s2, 32($s0)
        jal     0xBFC06634              # run it with a0 = 1, a1 = 0
        sw      $s1, 36($s0)
        lui     $a0, 0xbfc1             # 0xBFC0657C
rom_run_path_ended:                     # 0xBFC06580
        or      $a1, $zero, $zero
        jal     0xBFC04F64
        addiu   $a0, $a0, -0x65b4       # 0xBFC09A4C
        addiu   $a0, $zero, 2           # 0xBFC0658C
        syscall                         # 0xBFC06590
        or      $a0, $zero, $zero
        jal     0xBFC063E4              # a second load, with no path
        addiu   $a1, $s5, -0x7aa8
        beq     $v0, $zero, rom_run_path_final      # 0xBFC065A0
        lui     $a0, 0xbfc1
        lw      $v0, -0x7aac($s4)       # 0xBFC065A8
        lw      $v1, -0x7ab0($s3)
        or      $a2, $zero, $zero
        sw      $v0, 32($s0)
        sw      $v1, 36($s0)
        addiu   $a1, $zero, 1
        jal     0xBFC06634
        or      $a0, $s0, $zero
        lui     $a0, 0xbfc1             # 0xBFC065C8
rom_run_path_final:                     # 0xBFC065CC
        jal     0xBFC04F64
        addiu   $a0, $a0, -0x6598       # 0xBFC09A68
rom_run_path_stop:                      # 0xBFC065D4: for ever, interrupts still served
        b       rom_run_path_stop
        nop
rom_run_path_dev_store:                 # 0xBFC065DC
        addiu   $a0, $a0, 1
        j       rom_run_path_dev
        sb      $v0, -1($v1)
rom_run_path_semi_next:                 # 0xBFC065E8
        j       rom_run_path_semi
        addiu   $v0, $v0, 1
rom_run_path_end_next:                  # 0xBFC065F0
        addiu   $v0, $v0, 1
rom_run_path_end:                       # 0xBFC065F4
        lb      $a1, 0($v0)
        nop
        bne     $a1, $zero, rom_run_path_end_next
        addiu   $v1, $zero, 0x3b
        sb      $v1, 0($v0)             # 0xBFC06604: ";1"
        addiu   $v1, $zero, 0x31
        sb      $v1, 1($v0)
        j       rom_run_path_load
        sb      $zero, 2($v0)
rom_run_path_nosemi:                    # 0xBFC06618
        j       rom_run_path_end
        addiu   $v0, $sp, 16
rom_run_path_failed:                    # 0xBFC06620
        lui     $a0, 0xbfc1
        jal     0xBFC04F64
        addiu   $a0, $a0, -0x65c4       # 0xBFC09A3C
        j       rom_run_path_ended      # 0xBFC0662C
        lui     $a0, 0xbfc1

# ---- 0xBFC06634: enter the executable of the header block a0 with a0 = a1, a1 = a2; clears
# its bss, sets its stack when the block names one; 1 when it returns ----
        .org    0x6634
rom_exec_enter:
        sw      $s0, 56($a0)
        sw      $ra, 52($a0)
        sw      $sp, 40($a0)
        sw      $fp, 44($a0)
        sw      $gp, 48($a0)
        lw      $t0, 28($a0)            # bss size
        lw      $t3, 32($a0)            # stack base
        beq     $t0, $zero, rom_exec_enter_stack
        or      $s0, $a0, $zero
        lw      $t1, 24($a0)            # 0xBFC06658: bss start
rom_exec_enter_clear:                   # 0xBFC0665C
        addi    $t0, $t0, -4
        sw      $zero, 0($t1)
        bgtz    $t0, rom_exec_enter_clear
        addi    $t1, $t1, 4
rom_exec_enter_stack:                   # 0xBFC0666C
        beq     $t3, $zero, rom_exec_enter_go
        lw      $t2, 0($a0)             # entry PC
        lw      $t1, 36($a0)            # 0xBFC06674: stack size
        nop
        add     $sp, $t3, $t1
        or      $fp, $sp, $zero
rom_exec_enter_go:                      # 0xBFC06684
        lw      $gp, 4($a0)
        or      $a0, $a1, $zero
        jalr    $t2
        or      $a1, $a2, $zero
        lw      $ra, 52($s0)            # 0xBFC06694: the executable returned
        lw      $sp, 40($s0)
        lw      $fp, 44($s0)
        lw      $gp, 48($s0)
        lw      $s0, 56($s0)
        jr      $ra
        addiu   $v0, $zero, 1

# ---- 0xBFC066B0: saves ra, sp, fp, s0-s7, gp in the 48-byte buffer a0; 0 ----
        .org    0x66b0
rom_context_save:
        sw      $ra, 0($a0)
        sw      $sp, 4($a0)
        sw      $fp, 8($a0)
        sw      $s0, 12($a0)
        sw      $s1, 16($a0)
        sw      $s2, 20($a0)
        sw      $s3, 24($a0)
        sw      $s4, 28($a0)
        sw      $s5, 32($a0)
        sw      $s6, 36($a0)
        sw      $s7, 40($a0)
        sw      $gp, 44($a0)
        nop
        jr      $ra
        or      $v0, $zero, $zero

# ---- 0xBFC066EC: long return: reloads the buffer a0 and returns a1 at its saved ra ----
        .org    0x66ec
rom_context_restore:
        lw      $ra, 0($a0)
        lw      $sp, 4($a0)
        lw      $fp, 8($a0)
        lw      $s0, 12($a0)
        lw      $s1, 16($a0)
        lw      $s2, 20($a0)
        lw      $s3, 24($a0)
        lw      $s4, 28($a0)
        lw      $s5, 32($a0)
        lw      $s6, 36($a0)
        lw      $s7, 40($a0)
        lw      $gp, 44($a0)
        nop
        jr      $ra                     # 0xBFC06720
        or      $v0, $a1, $zero
