# 0x8001C538-0x8001C59B: string compare. The bytes are compared as signed 8-bit values; null
# strings are answered without a read: both 0, a null first -1, a null second 1.
        .org    0xC538
        .globl  func_8001C538
func_8001C538:
        beq     $a0, $zero, compare_null
        nop
compare_second:                         # 8001C540
        bne     $a1, $zero, compare_loop
        nop
compare_null:                           # 8001C548
        beq     $a0, $a1, compare_exit
        or      $v0, $zero, $zero
compare_first_null:                     # 8001C550
        beq     $a0, $zero, compare_exit
        addiu   $v0, $zero, -1
compare_second_null:                    # 8001C558
        jr      $ra
        addiu   $v0, $zero, 1
compare_equal:                          # 8001C560
        jr      $ra
        or      $v0, $zero, $zero
compare_next:                           # 8001C568
        beq     $a2, $zero, compare_equal
        addiu   $a0, $a0, 1
compare_loop:                           # 8001C570
        lb      $v1, 0($a1)
        lb      $v0, 0($a0)
        lbu     $a2, 0($a0)
        beq     $v0, $v1, compare_next
        addiu   $a1, $a1, 1
compare_differ:                         # 8001C584
        lb      $v0, 0($a0)
        lb      $v1, -1($a1)
        nop
        subu    $v0, $v0, $v1
compare_exit:                           # 8001C594
        jr      $ra
        nop
