# The handler list, 0x800239B0-0x80023AD3: the kernel B-function 0x0B stub before it (its word
# after the delay slot runs on into the set-up), the set-up, the list runner, the slot setter and
# the word clearing the set-up uses. Slots 0x80031A4C-0x80031A6B, run count 0x80031A6C.
        .org    0x800239B0 - 0x80010000
hl_kernel_call:                         # 800239B0: kernel B-function 0x0B
        addiu   $t2, $zero, 0xB0
        jr      $t2
        addiu   $t1, $zero, 0x0B
        nop                             # 800239BC: a dispatch entry of its own, runs on
hl_setup:                               # 800239C0
        addiu   $sp, $sp, -0x18
        lui     $a0, 0x8003
        addiu   $a0, $a0, 0x1A4C
        lui     $v1, 0x8003
        lw      $v1, 0x1A70($v1)
        addiu   $v0, $zero, 0x100
        sw      $ra, 0x10($sp)
        sw      $v0, 0($v1)
        lui     $at, 0x8003
        sw      $zero, 0x1A6C($at)      # the run count
        jal     0x80023AB0
        addiu   $a1, $zero, 8
        lui     $a1, 0x8002             # 800239F0
        addiu   $a1, $a1, 0x3A18
        jal     0x8001E318              # the runner as the handler of source 0
        addu    $a0, $zero, $zero
        lui     $v0, 0x8002             # 80023A00
        addiu   $v0, $v0, 0x3A84
        lw      $ra, 0x10($sp)
        nop
        jr      $ra
        addiu   $sp, $sp, 0x18
hl_run:                                 # 80023A18
        lui     $v0, 0x8003
        lw      $v0, 0x1A6C($v0)
        addiu   $sp, $sp, -0x20
        sw      $s1, 0x14($sp)
        addu    $s1, $zero, $zero
        sw      $s0, 0x10($sp)
        lui     $s0, 0x8003
        addiu   $s0, $s0, 0x1A4C
        sw      $ra, 0x18($sp)
        addiu   $v0, $v0, 1
        lui     $at, 0x8003
        sw      $v0, 0x1A6C($at)
hl_run_slot:                            # 80023A48: each slot read afresh
        lw      $v0, 0($s0)
        nop
        beq     $v0, $zero, hl_run_next
        nop
        jalr    $v0                     # 80023A58
        nop
hl_run_next:                            # 80023A60
        addiu   $s1, $s1, 1
        slti    $v0, $s1, 8
        bne     $v0, $zero, hl_run_slot
        addiu   $s0, $s0, 4
        lw      $ra, 0x18($sp)          # 80023A70
        lw      $s1, 0x14($sp)
        lw      $s0, 0x10($sp)
        jr      $ra
        addiu   $sp, $sp, 0x20
hl_set:                                 # 80023A84: no range test on the index
        lui     $v0, 0x8003
        addiu   $v0, $v0, 0x1A4C
        sll     $a0, $a0, 2
        addu    $a0, $a0, $v0
        lw      $v0, 0($a0)
        nop
        beq     $v0, $a1, hl_set_done
        nop
        sw      $a1, 0($a0)             # 80023AA4
hl_set_done:                            # 80023AA8
        jr      $ra
        nop
hl_clear:                               # 80023AB0
        beq     $a1, $zero, hl_clear_done
        addiu   $v0, $a1, -1
        addiu   $v1, $zero, -1          # 80023AB8
hl_clear_word:                          # 80023ABC
        sw      $zero, 0($a0)
        addiu   $v0, $v0, -1
        bne     $v0, $v1, hl_clear_word
        addiu   $a0, $a0, 4
hl_clear_done:                          # 80023ACC
        jr      $ra
        nop
