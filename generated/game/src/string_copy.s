# 0x8001C5B8-0x8001C5FB: string copy, the terminator included; 0 without writing when either
# address is null.
        .org    0xC5B8
        .globl  func_8001C5B8
func_8001C5B8:
        beq     $a0, $zero, copy_exit
        or      $v0, $zero, $zero
copy_source:                            # 8001C5C0
        beq     $a1, $zero, copy_exit
        or      $v1, $a0, $zero
copy_first:                             # 8001C5C8
        lbu     $v0, 0($a1)
        addiu   $a1, $a1, 1
        sb      $v0, 0($v1)
        beq     $v0, $zero, copy_done
        addiu   $a0, $v1, 1
copy_loop:                              # 8001C5DC
        lbu     $v0, 0($a1)
        addiu   $a1, $a1, 1
        sb      $v0, 0($a0)
        bne     $v0, $zero, copy_loop
        addiu   $a0, $a0, 1
copy_done:                              # 8001C5F0
        or      $v0, $v1, $zero
copy_exit:                              # 8001C5F4
        jr      $ra
        nop
