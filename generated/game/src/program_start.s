# 0x8001F844-0x8001F95B: the executable's entry and the run-once initialiser it falls into.
# Start-up clears the zero-initialised data 0x800C4E58-0x800CC39F, puts the stack below the
# top-of-RAM word 0x8003B4A8 (less the reserve 0x8003B4AC for the heap's end), hands the heap
# from 0x800CC3A0 to the allocator 0x800381B8 and calls main 0x800386F8. A main that returns lands
# in the initialiser, which finds its flag set and returns to the same place: the guest spins.
        .org    0xF844

        .globl  program_start
program_start:                          # 8001F844
        lui     $v0, 0x800C
        addiu   $v0, $v0, 0x4E58        # 0x800C4E58
        lui     $v1, 0x800D
        addiu   $v1, $v1, -0x3C60       # 0x800CC3A0
program_start_clear:                    # 8001F854
        sw      $zero, 0($v0)
        addiu   $v0, $v0, 4
        sltu    $at, $v0, $v1
        bne     $at, $zero, program_start_clear
        nop
program_start_stack:                    # 8001F868
        lui     $v0, 0x8004
        lw      $v0, -0x4B58($v0)       # top of RAM, 0x8003B4A8
        nop
        addi    $v0, $v0, -8            # wraps for a top below 8: the code never traps
        lui     $t0, 0x8000
        or      $sp, $v0, $t0
        lui     $a0, 0x800D
        addiu   $a0, $a0, -0x3C60       # 0x800CC3A0, the heap base
        sll     $a0, $a0, 3
        srl     $a0, $a0, 3             # its physical address
        lui     $v1, 0x8004
        lw      $v1, -0x4B54($v1)       # the stack reserve, 0x8003B4AC
        nop
        subu    $a1, $v0, $v1
        subu    $a1, $a1, $a0           # heap size
        lui     $at, 0x8003
        sw      $a1, 0x0900($at)        # 0x80030900
        or      $a0, $a0, $t0
        sw      $a0, 0x08FC($at)        # 0x800308FC
        lui     $at, 0x800C
        sw      $ra, 0x4E58($at)        # the entry ra, kept past the clear
        lui     $gp, 0x8003
        addiu   $gp, $gp, 0x739C        # 0x8003739C
        or      $fp, $sp, $zero
        nop
        jal     0x800381B8              # the allocator's set-up
        addi    $a0, $a0, 4             # 0x800CC3A4
program_start_main:                     # 8001F8D4
        lui     $at, 0x800C
        lw      $ra, 0x4E58($at)
        nop
        jal     0x800386F8              # main
        nop
program_start_end:                      # 8001F8E8: falls into the initialiser
        nop

run_once:                               # 8001F8EC
        lui     $t0, 0x8003
        lw      $t0, 0x08F8($t0)        # the run-once flag, 0x800308F8
        addiu   $sp, $sp, -16
        sw      $s0, 4($sp)
        sw      $s1, 8($sp)
        sw      $ra, 12($sp)
        bne     $t0, $zero, run_once_exit
        addiu   $t0, $zero, 1
run_once_first:                         # 8001F90C
        lui     $at, 0x8003
        sw      $t0, 0x08F8($at)
        lui     $s0, 0x8001
        addiu   $s0, $s0, 0x5FDC        # the table 0x80015FDC
        lui     $s1, 0x0000
        addiu   $s1, $s1, 0             # its length
        beq     $s1, $zero, run_once_exit
        nop
run_once_call:                          # 8001F92C
        lw      $t0, 0($s0)
        addiu   $s0, $s0, 4
        jalr    $t0
        addiu   $s1, $s1, -1
run_once_next:                          # 8001F93C
        bne     $s1, $zero, run_once_call
        nop
run_once_exit:                          # 8001F944
        lw      $ra, 12($sp)
        lw      $s1, 8($sp)
        lw      $s0, 4($sp)
        addiu   $sp, $sp, 16
        jr      $ra
        nop
