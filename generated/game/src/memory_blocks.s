# The byte search and the overlap-safe byte copy, 0x80027CEC-0x80027DA7. Both are leaves; the
# search treats its count as signed, so a count of 0 or below reads nothing.
        .org    0x80027CEC - 0x80010000
        beq     $a0, $zero, mb_search_none # 80027CEC: a0 = start, a1 = byte, a2 = count
        addu    $v0, $zero, $zero
        blez    $a2, mb_search_none
        nop
        addiu   $a2, $a2, -1            # 80027CFC
        andi    $a1, $a1, 0xFF
mb_search_next:                            # 80027D04
        lbu     $v0, 0($a0)
        nop
        addiu   $a0, $a0, 1
        bne     $v0, $a1, mb_search_miss
        nop
        jr      $ra                     # 80027D18: the matching byte's address
        addiu   $v0, $a0, -1
mb_search_miss:                            # 80027D20
        addiu   $a2, $a2, -1
        addu    $v0, $zero, $zero
        bgez    $a2, mb_search_next
        nop
mb_search_none:                         # 80027D30
        addu    $v0, $zero, $zero
        jr      $ra
        nop

# 80027D3C: a0 = destination, a1 = source, a2 = count. Forward when the destination lies below
# the source, else from the last byte down, so an overlap never reads a byte already written.
        addu    $a3, $a0, $zero
        addu    $v0, $a2, $zero
        blez    $a2, mb_copy_done
        nop
        sltu    $v0, $a0, $a1           # 80027D4C
        bne     $v0, $zero, mb_copy_up
        addiu   $a2, $a2, -1
mb_copy_down:                              # 80027D58
        addu    $a0, $a3, $a2
        addu    $v0, $a1, $a2
        lbu     $v0, 0($v0)
        nop
        addu    $v1, $a2, $zero         # 80027D68
        addiu   $a2, $a2, -1
        bgtz    $v1, mb_copy_down
        sb      $v0, 0($a0)
        beq     $zero, $zero, mb_copy_done # 80027D78
        nop
mb_copy_up:                                # 80027D80
        lbu     $v0, 0($a1)
        nop
        addiu   $a1, $a1, 1
        addu    $v1, $a2, $zero
        addiu   $a2, $a2, -1            # 80027D90
        sb      $v0, 0($a3)
        bgtz    $v1, mb_copy_up
        addiu   $a3, $a3, 1
mb_copy_done:                              # 80027DA0: the destination, or its end after an upward copy
        jr      $ra
        addu    $v0, $a3, $zero
