# Root counters (RAM 0x1CE0-0x1EB7): install, acknowledge flag swap, read, set, start, stop and
# reset. Counters 0-2 are the timers at 0x1F801100 + 0x10 x n (halfword registers: value +0,
# mode +4, target +8); counter 3 is the vertical blank, which has only its I_MASK bit. The I_MASK
# bits of counter n are the word 0xBFC0A2CC + 4 x n of the ROM.

# ---- 0x1CE0: a0 = priority: masks the four counters, sets their acknowledge flags, pushes
# their records 0x45EC, 0x45FC, 0x460C, 0x461C and zeroes timers 0-2 ----
        .org    0x1CE0 - KBASE
counters_install:
        addiu   $sp, $sp, -40
        sw      $s2, 32($sp)
        sw      $s1, 28($sp)
        sw      $s0, 24($sp)
        sw      $ra, 36($sp)
        lui     $v0, 0xBF80
        lw      $v1, 0x1074($v0)
        addiu   $a1, $zero, -0x72       # 0xFFFFFF8E: VBlank and timers 0-2 masked
        and     $v1, $v1, $a1
        sw      $v1, 0x1074($v0)
        lui     $s0, 0
        addiu   $s0, $s0, 0x64FC        # the flags
        lui     $s1, 0
        addiu   $s1, $s1, 0x650C
        addiu   $s2, $zero, 1
        addiu   $a1, $zero, 0x45EC      # the records
counters_install_loop:                  # 0x1D20
        sw      $s2, 0($s0)
        sw      $a1, 16($sp)
        jal     0x1EB8
        sw      $a0, 40($sp)
        lw      $a1, 16($sp)            # 0x1D30
        lw      $a0, 40($sp)
        addiu   $s0, $s0, 4
        bne     $s0, $s1, counters_install_loop
        addiu   $a1, $a1, 0x10
        lui     $v1, 0xBF80             # 0x1D44: v0 keeps the last push's 0
        sh      $zero, 0x1104($v1)      # timer 0: mode, target, value
        sh      $zero, 0x1108($v1)
        sh      $zero, 0x1100($v1)
        sh      $zero, 0x1114($v1)      # timer 1
        sh      $zero, 0x1118($v1)
        sh      $zero, 0x1110($v1)
        sh      $zero, 0x1124($v1)      # timer 2
        sh      $zero, 0x1128($v1)
        sh      $zero, 0x1120($v1)
        lw      $ra, 36($sp)
        lw      $s2, 32($sp)
        lw      $s1, 28($sp)
        lw      $s0, 24($sp)
        jr      $ra
        addiu   $sp, $sp, 40

# ---- 0x1D84: a0 = counter, a1 = flag; returns the old flag; the counter is not checked ----
counters_flag_swap:
        sll     $a0, $a0, 2
        lui     $v1, 0
        addiu   $v1, $v1, 0x64FC
        addu    $a0, $a0, $v1
        lw      $v0, 0($a0)
        jr      $ra
        sw      $a1, 0($a0)

# ---- 0x1DA0: a0 = counter (all 32 bits): the timer's current value, 0 for 3 and above ----
counters_read:
        sltiu   $v1, $a0, 3
        beq     $v1, $zero, counters_read_done
        or      $v0, $zero, $zero
        sll     $a0, $a0, 4             # 0x1DAC
        lui     $v0, 0xBF80
        addu    $a0, $a0, $v0
        lhu     $v0, 0x1100($a0)
counters_read_done:                     # 0x1DBC
        jr      $ra
        nop

# ---- 0x1DC4: a0 = counter (low 16 bits), a1 = target, a2 = mode flags (0x1 clock source,
# 0x10 synchronisation, 0x1000 interrupt at the target); 1, or 0 for 3 and above ----
counters_set:
        andi    $a0, $a0, 0xFFFF
        sltiu   $v1, $a0, 3
        beq     $v1, $zero, counters_set_done
        or      $v0, $zero, $zero
        sll     $a0, $a0, 4             # 0x1DD4
        lui     $v1, 0xBF80
        addiu   $v1, $v1, 0x1100
        addu    $a0, $a0, $v1           # the timer's registers
        andi    $v0, $a2, 0x10
        srl     $v0, $v0, 4
        addiu   $v0, $v0, 0x48          # reset at the target, repeated interrupt
        andi    $v1, $a2, 1
        sll     $v1, $v1, 8
        andi    $a2, $a2, 0x1000
        sh      $zero, 4($a0)           # mode 0 first
        or      $v0, $v0, $v1
        sh      $a1, 8($a0)             # then the target
        beq     $a2, $zero, counters_set_mode
        nop
        ori     $v0, $v0, 0x10          # 0x1E10
counters_set_mode:                      # 0x1E14
        sh      $v0, 4($a0)
        addiu   $v0, $zero, 1
counters_set_done:                      # 0x1E1C
        jr      $ra
        nop

# ---- 0x1E24: a0 = counter (low 16 bits): I_MASK |= its bits; 1 for 0-2, else 0 ----
counters_start:
        andi    $a0, $a0, 0xFFFF
        sll     $v0, $a0, 2
        lui     $v1, 0xBFC0
        ori     $v1, $v1, 0xA2CC
        addu    $v1, $v1, $v0
        lw      $v1, 0($v1)             # read for every counter
        lui     $t0, 0xBF80
        lw      $v0, 0x1074($t0)
        sltiu   $a0, $a0, 3
        or      $v0, $v0, $v1
        sw      $v0, 0x1074($t0)
        jr      $ra
        or      $v0, $a0, $zero

# ---- 0x1E58: a0 = counter (low 16 bits): I_MASK &= ~its bits; 1 ----
counters_stop:
        andi    $a0, $a0, 0xFFFF
        sll     $v0, $a0, 2
        lui     $v1, 0xBFC0
        ori     $v1, $v1, 0xA2CC
        addu    $v1, $v1, $v0
        lw      $v1, 0($v1)
        lui     $t0, 0xBF80
        lw      $v0, 0x1074($t0)
        nor     $v1, $v1, $zero
        and     $v0, $v0, $v1
        sw      $v0, 0x1074($t0)
        jr      $ra
        addiu   $v0, $zero, 1

# ---- 0x1E8C: a0 = counter (low 16 bits): zeroes the timer's value; 1, or 0 for 3 and above ----
counters_reset:
        andi    $a0, $a0, 0xFFFF
        sltiu   $v1, $a0, 3
        beq     $v1, $zero, counters_reset_done
        or      $v0, $zero, $zero
        sll     $a0, $a0, 4             # 0x1E9C
        lui     $v1, 0xBF80
        addu    $a0, $a0, $v1
        sh      $zero, 0x1100($a0)
        addiu   $v0, $zero, 1
counters_reset_done:                    # 0x1EB0
        jr      $ra
        nop
