# Default interrupt handler install (RAM 0x1CA0) and IRQ acknowledge flag set (0x1CC8).
#
# The eleven IRQ acknowledge flags (words 0x650C-0x6537, one per interrupt line) tell the default
# interrupt handler 0x16E4 to clear a line's I_STAT bit after its notification.

# ---- 0x1CA0: a0 = priority: clears the flags, then pushes record 0x462C through 0x1EB8 ----
        .org    0x1CA0 - KBASE
irq_install:
        lui     $v0, 0
        addiu   $v0, $v0, 0x650C
        lui     $v1, 0
        addiu   $v1, $v1, 0x6538
irq_install_clear:                      # 0x1CB0: byte by byte
        sb      $zero, 0($v0)
        addiu   $v0, $v0, 1
        bne     $v0, $v1, irq_install_clear
        lui     $a1, 0
        j       0x1EB8                  # 0x1CC0: the push returns to the caller
        addiu   $a1, $a1, 0x462C

# ---- 0x1CC8: a0 = interrupt line, a1 = flag; the line is not checked ----
irq_flag_set:
        sll     $a0, $a0, 2
        lui     $v0, 0
        addiu   $v0, $v0, 0x650C
        addu    $a0, $a0, $v0
        jr      $ra
        sw      $a1, 0($a0)
