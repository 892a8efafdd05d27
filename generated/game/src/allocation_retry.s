# Allocation that does not give up, 0x80017F88-0x80017FDB: while the heap allocator 0x80038288
# answers 0, the routine whose address is in the word 0x8003739C runs, then the request again.
        .org    0x7F88
        .globl  allocate_retry
allocate_retry:                         # 80017F88: a0 size (0 asks for 1)
        addiu   $sp, $sp, -24
        sw      $s0, 0x10($sp)
        addu    $s0, $a0, $zero
        bne     $s0, $zero, 1f
        sw      $ra, 0x14($sp)
        j       1f                      # 80017F9C
        addiu   $s0, $zero, 1
0:      lui     $v0, 0x8003             # 80017FA4: the hook, then again
        lw      $v0, 0x739C($v0)
        nop
        jalr    $v0
        nop
1:      jal     0x80038288              # 80017FB8
        addu    $a0, $s0, $zero
        beq     $v0, $zero, 0b          # 80017FC0
        nop
        lw      $ra, 0x14($sp)          # 80017FC8
        lw      $s0, 0x10($sp)
        addiu   $sp, $sp, 24
        jr      $ra
        nop
