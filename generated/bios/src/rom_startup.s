# Start-up and end hooks, expansion-2 text output and the start-up function tables
# (ROM 0xBFC08330-0xBFC08477). The byte port is 0x1F802080.

        .macro  rom_hook name, at
        .org    \at
\name:
        jr      $ra
        nop
        .endm

        rom_hook rom_hook_8330, 0x8330

# ---- 0xBFC08338: a zero-terminated string to the byte port; the terminator is not written ----
        .org    0x8338
rom_put_string:
        lui     $v1, 0x1f80
rom_put_string_next:                    # 0xBFC0833C
        lb      $v0, 0($a0)
        addiu   $a0, $a0, 1
        beq     $v0, $zero, rom_put_string_done
        nop
        b       rom_put_string_next     # 0xBFC0834C
        sb      $v0, 0x2080($v1)
rom_put_string_done:                    # 0xBFC08354
        nop
        jr      $ra
        nop

# ---- 0xBFC08360: the low byte of a0 to the byte port ----
        .org    0x8360
rom_put_byte:
        lui     $v0, 0x1f80
        sb      $a0, 0x2080($v0)
        jr      $ra
        nop

        rom_hook rom_hook_8370, 0x8370
        rom_hook rom_hook_8378, 0x8378
        rom_hook rom_hook_8380, 0x8380
        rom_hook rom_hook_8388, 0x8388

# ---- 0xBFC08390: stops the CPU; interrupts are still taken on every pass ----
        .org    0x8390
rom_halt:
        b       rom_halt
        nop

        rom_hook rom_hook_8398, 0x8398
        rom_hook rom_hook_83a0, 0x83a0
        rom_hook rom_hook_83a8, 0x83a8
        rom_hook rom_hook_83b0, 0x83b0

# ---- 0xBFC083B8: runs the routines of the two start-up tables, skipping zero entries, then
# leaves through the hook at 0xBFC083B0 with a0 = the word RAM 0x4B88 holds ----
# Both tables are empty of routines in this image: the first has no entry, the second one word,
# 0xBFC00080, which is 0.
        .set    rom_table1, 0xBFC00080
        .set    rom_table1_end, 0xBFC00080
        .set    rom_table2, 0xBFC00080
        .set    rom_table2_end, 0xBFC00084

# A table's first entry in s0, its entry count in s1, the index s2 = 0.
        .macro  rom_table_bounds first, end
        lui     $v0, %hi(\end)
        addiu   $v0, $v0, %lo(\end)
        lui     $s0, %hi(\first)
        addiu   $s0, $s0, %lo(\first)
        subu    $v0, $v0, $s0
        sra     $s1, $v0, 2
        or      $s2, $zero, $zero
        .endm

# One entry: called unless it is 0; then on to the loop test.
        .macro  rom_table_entry test
        lw      $v0, 0($s0)
        nop
        beq     $v0, $zero, 1f
        nop
        jalr    $v0
        nop
1:      addiu   $s2, $s2, 1
        b       \test
        addiu   $s0, $s0, 4
        .endm

        .org    0x83b8
rom_run_tables:
        addiu   $sp, $sp, -32
        sw      $s0, 16($sp)
        sw      $s1, 20($sp)
        sw      $s2, 24($sp)
        sw      $ra, 28($sp)
        rom_table_bounds rom_table1, rom_table1_end
rom_run_tables_1:                       # 0xBFC083E8
        bne     $s2, $s1, rom_run_tables_1_entry
        nop
        rom_table_bounds rom_table2, rom_table2_end  # 0xBFC083F0
rom_run_tables_2:                       # 0xBFC0840C
        bne     $s2, $s1, rom_run_tables_2_entry
        nop
        lw      $ra, 28($sp)            # 0xBFC08414
        lw      $s2, 24($sp)
        lw      $s1, 20($sp)
        lw      $s0, 16($sp)
        lw      $a0, 0x4b88($zero)      # the library error pointer
        j       rom_hook_83b0
        addiu   $sp, $sp, 32
rom_run_tables_1_entry:                 # 0xBFC08430; its call at 0xBFC08440 returns to 0xBFC08448
        rom_table_entry rom_run_tables_1
rom_run_tables_2_entry:                 # 0xBFC08454; its call at 0xBFC08464 returns to 0xBFC0846C
        rom_table_entry rom_run_tables_2
