# Guarded byte copy, zero fill and compare, the random-number generator and its seed, the call
# loop and the halving search with a caller's routine (ROM 0xBFC0604C-0xBFC0621F).

# ---- 0xBFC0604C: copy a2 bytes from a0 (the source) to a1; refuses a0 = 0 and a2 < 0; a0 ----
        .org    0x604c
rom_guarded_copy:
        addiu   $sp, $sp, -24
        sw      $s0, 16($sp)
        sw      $ra, 20($sp)
        beq     $a0, $zero, rom_guarded_copy_done
        or      $s0, $a0, $zero
        bltz    $a2, rom_guarded_copy_done  # 0xBFC06060
        or      $a0, $a1, $zero
        jal     0xBFC085D8              # 0xBFC06068: the byte copy
        or      $a1, $s0, $zero
rom_guarded_copy_done:                  # 0xBFC06070
        lw      $ra, 20($sp)
        or      $v0, $s0, $zero
        lw      $s0, 16($sp)
        jr      $ra
        addiu   $sp, $sp, 24

# ---- 0xBFC06084: zero a1 bytes at a0; a0, or 0 for a0 = 0 or a1 <= 0 ----
        .org    0x6084
rom_guarded_zero:
        addiu   $sp, $sp, -24
        sw      $s0, 16($sp)
        sw      $ra, 20($sp)
        beq     $a0, $zero, rom_guarded_zero_done
        or      $s0, $a0, $zero
        blez    $a1, rom_guarded_zero_none  # 0xBFC06098
        or      $a2, $a1, $zero
        jal     0xBFC086C4              # 0xBFC060A0: the byte fill
        or      $a1, $zero, $zero
rom_guarded_zero_done:                  # 0xBFC060A8
        lw      $ra, 20($sp)
        or      $v0, $s0, $zero
        lw      $s0, 16($sp)
        jr      $ra
        addiu   $sp, $sp, 24
rom_guarded_zero_none:                  # 0xBFC060BC
        b       rom_guarded_zero_done
        or      $s0, $zero, $zero

# ---- 0xBFC060C4: compare a2 bytes at a0 and a1 (-1, 0, 1); 0 when either is 0 ----
        .org    0x60c4
rom_guarded_compare:
        beq     $a0, $zero, rom_guarded_compare_none
        nop
        beq     $a1, $zero, rom_guarded_compare_none  # 0xBFC060CC
        nop
        j       0xBFC08674              # 0xBFC060D4: the byte compare returns to the caller
        nop
rom_guarded_compare_none:               # 0xBFC060DC
        jr      $ra
        or      $v0, $zero, $zero

# ---- 0xBFC060E4: the next random number 0..0x7FFF; the state is the word 0x8548 ----
        .org    0x60e4
rom_random:
        lui     $v1, 0x0001
        lw      $a0, -0x7ab8($v1)       # 0x8548
        lui     $v0, 0x41c6
        ori     $v0, $v0, 0x4e6d
        mult    $a0, $v0
        mflo    $v0
        addiu   $v0, $v0, 0x3039
        sw      $v0, -0x7ab8($v1)
        srl     $v0, $v0, 16
        jr      $ra
        andi    $v0, $v0, 0x7fff

# ---- 0xBFC06110: the random state to a0; returns 0x10000 ----
        .org    0x6110
rom_random_seed:
        lui     $v0, 0x0001
        jr      $ra
        sw      $a0, -0x7ab8($v0)       # 0x8548

# ---- 0xBFC0611C: call the routine at sp+16 with a0, a1 and a2 = a2-1, a2-2, ... 0 until it
# answers 0: then a1, else 0. The arguments are kept in the caller's slots. ----
        .org    0x611c
rom_call_until:
        bgtz    $a2, rom_call_until_frame
        nop
        or      $a1, $zero, $zero       # 0xBFC06124: no call
        jr      $ra
        or      $v0, $a1, $zero
rom_call_until_frame:                   # 0xBFC06130
        addiu   $sp, $sp, -24
        sw      $ra, 20($sp)
rom_call_until_call:                    # 0xBFC06138
        lw      $v0, 40($sp)            # the routine
        addiu   $a2, $a2, -1
        sw      $a2, 32($sp)
        sw      $a1, 28($sp)
        jalr    $v0
        sw      $a0, 24($sp)
        lw      $a0, 24($sp)            # 0xBFC06150
        lw      $a1, 28($sp)
        lw      $a2, 32($sp)
        beq     $v0, $zero, rom_call_until_done
        nop
        bgtz    $a2, rom_call_until_call  # 0xBFC06164
        nop
        or      $a1, $zero, $zero       # 0xBFC0616C: never answered 0
rom_call_until_done:                    # 0xBFC06170
        lw      $ra, 20($sp)
        or      $v0, $a1, $zero
        jr      $ra
        addiu   $sp, $sp, 24

# ---- 0xBFC06180: halving search: a0 key, a1 base, a2 count, a3 element size, sp+16 compare
# routine (element, key): 0 found, below 0 look lower, else higher. The element or 0.
# s1 is the low bound, a2 the high one; the probe is (high - low) / 2 from the base. ----
        .org    0x6180
rom_halving_search:
        addiu   $sp, $sp, -40
        sw      $s2, 32($sp)
        sw      $s1, 28($sp)
        sw      $ra, 36($sp)
        sw      $s0, 24($sp)
        sw      $a0, 40($sp)            # the key, in the caller's slot
        or      $s2, $a1, $zero
        or      $s1, $zero, $zero
rom_halving_search_test:                # 0xBFC061A0
        slt     $v0, $s1, $a2
        bne     $v0, $zero, rom_halving_search_probe
        subu    $s0, $a2, $s1
        or      $a0, $zero, $zero       # 0xBFC061AC: not found
rom_halving_search_done:                # 0xBFC061B0
        lw      $ra, 36($sp)
        lw      $s2, 32($sp)
        lw      $s1, 28($sp)
        lw      $s0, 24($sp)
        or      $v0, $a0, $zero
        jr      $ra
        addiu   $sp, $sp, 40
rom_halving_search_probe:               # 0xBFC061CC
        sra     $s0, $s0, 1
        mult    $s0, $a3
        lw      $a1, 40($sp)            # the key
        lw      $v0, 56($sp)            # the compare routine
        sw      $a2, 48($sp)
        sw      $a3, 52($sp)
        mflo    $a0
        addu    $a0, $s2, $a0           # the element
        jalr    $v0
        sw      $a0, 16($sp)
        lw      $a0, 16($sp)            # 0xBFC061F4
        beq     $v0, $zero, rom_halving_search_done
        nop
        lw      $a3, 52($sp)            # 0xBFC06200
        lw      $a2, 48($sp)
        bgez    $v0, rom_halving_search_higher
        nop
        b       rom_halving_search_test  # 0xBFC06210
        addiu   $a2, $s0, -1
rom_halving_search_higher:              # 0xBFC06218
        b       rom_halving_search_test
        addiu   $s1, $s0, 1
