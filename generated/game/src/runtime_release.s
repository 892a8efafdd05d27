# 0x8001F820-0x8001F843: hands a block to the allocator's release routine 0x800384DC unless its
# address is 0; on that path v0 is left as it came.
        .org    0xF820
        .globl  func_8001F820
func_8001F820:
        addiu   $sp, $sp, -24
        beq     $a0, $zero, release_exit
        sw      $ra, 16($sp)
release_call:                           # 8001F82C
        jal     0x800384DC
        nop
release_exit:                           # 8001F834
        lw      $ra, 16($sp)
        nop
        jr      $ra
        addiu   $sp, $sp, 24
