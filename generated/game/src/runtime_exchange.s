# 0x8001F95C-0x8001F96F: exchanges the word at 0x800366CC with a0 and returns the old value.
        .org    0xF95C
        .globl  func_8001F95C
func_8001F95C:
        lui     $v1, 0x8003
        lw      $v0, 0x66CC($v1)
        sw      $a0, 0x66CC($v1)
        jr      $ra
        nop
