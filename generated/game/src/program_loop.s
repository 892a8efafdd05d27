# The program's top level, 0x800386F8-0x8003898B: a set-up, then passes without end. Each pass
# sets the heap up afresh, loads the current mode's file (the table 0x80039C00, 12 bytes a mode)
# at 0x8003B600, enters the mode's routine and picks the next mode: 1 or 2 after mode 0 (2 once
# the word 0x80039CCC reaches 11), 0 after either. s1 the mode, s2 0x8003A65C, s3 0x80040000,
# s4 the mode table; saved once, never restored.
        .org    0x286F8

program_loop:                           # 800386F8: from the start-up, never returns
        addiu   $sp, $sp, -0x28
        sw      $ra, 0x24($sp)
        sw      $s4, 0x20($sp)
        sw      $s3, 0x1C($sp)
        sw      $s2, 0x18($sp)
        sw      $s1, 0x14($sp)
        jal     0x8001F8EC              # the run-once initialiser
        sw      $s0, 0x10($sp)
        jal     0x8001E2E8              # 80038718: the interrupt service
        addu    $s1, $zero, $zero
        jal     0x800183D0              # 80038720
        addu    $a0, $s1, $zero
        jal     0x80018544              # 80038728
        addu    $a0, $s1, $zero
        lui     $s2, 0x8004             # 80038730
        addiu   $s2, $s2, -0x59A4       # 0x8003A65C
        lui     $s4, 0x8004
        addiu   $s4, $s4, -0x6400       # 0x80039C00
        lui     $s3, 0x8004

program_pass:                           # 80038744
        lui     $a0, 0x8003
        lw      $a0, 0x08FC($a0)        # the heap the start-up kept
        lui     $a1, 0x8003
        lw      $a1, 0x0900($a1)
        jal     0x800381B8
        sll     $s0, $s1, 1
        addiu   $a1, $s2, 0x24          # 8003875C: 0x8003A680
        jal     0x8001CA98
        addu    $a0, $s2, $zero
        jal     0x8001CD18              # 80038768
        addu    $s0, $s0, $s1
        .rept   5                       # 80038770: five vertical blanks
        jal     0x80017628
        addu    $a0, $zero, $zero
        .endr
        jal     0x8001B690              # 80038798
        sll     $s0, $s0, 2             # 12 x the mode
        jal     0x8001F95C              # 800387A0
        addiu   $a0, $zero, 1
        jal     0x80017628              # 800387A8
        addu    $a0, $zero, $zero
        addu    $s0, $s4, $s0           # 800387B0: the mode's entry in the table
        lw      $a0, 4($s0)
        lui     $a1, 0x8004
        addiu   $a1, $a1, -0x4A00       # 0x8003B600
        jal     program_load
        nop
        jal     0x8001C608              # 800387C8
        nop
        jal     0x8001B7D4              # 800387D0
        nop
        jal     0x8001E9F0              # 800387D8
        nop
        jal     0x80017628              # 800387E0
        addu    $a0, $zero, $zero
        jal     0x80038190              # 800387E8: the heap again
        nop
        jal     0x8001CDE4              # 800387F0
        nop
        .rept   4                       # 800387F8: four vertical blanks
        jal     0x80017628
        addu    $a0, $zero, $zero
        .endr
        lw      $v0, 8($s0)             # 80038818: the mode's routine, loaded or not
        nop
        jalr    $v0
        addu    $s0, $zero, $zero
        jal     0x800183D0              # 80038828
        addiu   $a0, $zero, 3
        jal     0x800186A8              # 80038830
        addu    $a0, $zero, $zero
        .rept   4                       # 80038838: four vertical blanks
        jal     0x80017628
        addu    $a0, $zero, $zero
        .endr
        jal     0x8001C7F8              # 80038858: interrupts off
program_pass_slot:                      # 8003885C: a function of its own as well
        nop
program_pass_masks:                     # 80038860
        jal     0x8001C3CC
        lui     $a0, 0xF200
        lui     $a0, 0xF200             # 80038868
        jal     0x8001C3CC
        ori     $a0, $a0, 1
program_pass_rest:                      # 80038874
        lui     $a0, 0xF200
        jal     0x8001C3CC
        ori     $a0, $a0, 2
        lui     $a0, 0xF200             # 80038880
        jal     0x8001C3CC
        ori     $a0, $a0, 3
        jal     0x800183D0              # 8003888C
        addiu   $a0, $zero, 1
        jal     0x8001E960              # 80038894
        addu    $a0, $zero, $zero
        jal     0x8001AEB0              # 8003889C
        addu    $a0, $zero, $zero
        jal     0x8001EA20              # 800388A4
        addu    $a0, $zero, $zero
        jal     0x8001E9B0              # 800388AC
        addu    $a0, $zero, $zero
        jal     0x800185B0              # 800388B4
        addu    $a0, $zero, $zero
        jal     0x8001E378              # 800388BC
        addu    $a0, $zero, $zero
        addu    $a0, $s0, $zero         # 800388C4: s0 = 0
program_trace:                          # 800388C8: ten pairs, i in s0
        jal     0x8001E318
        addu    $a1, $zero, $zero
        addiu   $a0, $s3, -0x4A7C       # 800388D0: " %d", 0x8003B584
        jal     0x80017398
        addu    $a1, $s0, $zero
        addiu   $s0, $s0, 1             # 800388DC
        slti    $v0, $s0, 10
        bne     $v0, $zero, program_trace
        addu    $a0, $s0, $zero
        jal     0x8001E3DC              # 800388EC
        nop
        jal     0x8001C5A8              # 800388F4: interrupts on
        nop
        jal     0x800183D0              # 800388FC
        addiu   $a0, $zero, 3
        bne     $s1, $zero, program_pass        # 80038904: after mode 1 or 2, mode 0
        addu    $s1, $zero, $zero
        lui     $v1, 0x8004             # 8003890C
        addiu   $v1, $v1, -0x63DC       # 0x80039C24
        lw      $v0, 0xA8($v1)          # 0x80039CCC
        nop
        slti    $v0, $v0, 11
        bne     $v0, $zero, program_pass
        addiu   $s1, $zero, 1
        lw      $v0, 0x4148($gp)        # 80038928: 0x8003B4E4
        addiu   $s1, $zero, 2
        j       program_pass
        sw      $v0, 0xAC($v1)          # 0x80039CD0

program_load:                           # 80038938: a0 file name, a1 where; v0 0 or -1
        addiu   $sp, $sp, -0x20
        addu    $a2, $a1, $zero
program_load_call:                      # 80038940
        sw      $s0, 0x18($sp)
        addu    $s0, $zero, $zero
        sw      $ra, 0x1C($sp)
        jal     0x80037A94              # the whole-file loader: 0 when it failed
        addiu   $a1, $sp, 0x10
        bne     $v0, $zero, program_load_flush  # 80038954
        nop
        addiu   $s0, $zero, -1          # 8003895C
program_load_flush:                     # 80038960: the instruction cache, interrupts off
        jal     0x8001C7F8
        nop
        jal     0x8001F97C              # 80038968
        nop
        jal     0x8001C5A8              # 80038970
        nop
        addu    $v0, $s0, $zero         # 80038978
        lw      $ra, 0x1C($sp)
        lw      $s0, 0x18($sp)
        jr      $ra
        addiu   $sp, $sp, 0x20
