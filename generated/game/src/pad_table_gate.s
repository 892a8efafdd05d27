# The pad library's table gate, 0x80027BBC-0x80027BE7: asked before a record's (a0) tables are laid
# out; v0 0 lets the layout go on, only in the finished step with a mode id read.
        .org    0x80027BBC - 0x80010000
func_80027BBC:                          # 80027BBC
        lhu     $v0, 0xE6($a0)          # mode_id
        nop
        beq     $v0, $zero, 1f
        lbu     $v1, 0x46($a0)          # cfg_step
        addiu   $v0, $zero, 0xFF
        bne     $v1, $v0, 1f
        nop
        jr      $ra
        addu    $v0, $zero, $zero
1:      jr      $ra
        addiu   $v0, $zero, 1
