# 0x8001FC6C-0x8001FC9B: clears a1 bytes from a0 and returns a0; 0 for a0 = 0 or a1 <= 0.
        .org    0xFC6C
        .globl  func_8001FC6C
func_8001FC6C:
        beq     $a0, $zero, fill_exit
        or      $v0, $zero, $zero
fill_count:                             # 8001FC74
        bgtz    $a1, fill_loop
        or      $v0, $a0, $zero
fill_none:                              # 8001FC7C
        b       fill_exit
        or      $v0, $zero, $zero
fill_loop:                              # 8001FC84
        sb      $zero, 0($a0)
        addiu   $a1, $a1, -1
        bgtz    $a1, fill_loop
        addiu   $a0, $a0, 1
fill_exit:                              # 8001FC94
        jr      $ra
        nop
