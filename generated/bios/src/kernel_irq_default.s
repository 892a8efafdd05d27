# The default interrupt handler (RAM 0x16E4-0x1A73): the check routine of the handler record
# 0x462C. For eleven interrupt lines, in a fixed order, an interrupt both enabled in I_MASK and
# pending in I_STAT becomes notification class 0xF0000000 + c with spec 0x1000; when the line's
# acknowledge flag (word 0x650C + 4 x line) is set, the line's I_STAT bit is then cleared. It
# always answers 0, so the record's handler is never called.
#
# s0 holds 0xBF800000 throughout; it is set again before most tests. Every line takes 20 words
# (the first one 23 with the prologue): [s0 set], test (a1 = 0x1000 in the branch's delay slot),
# notification, flag test, acknowledge.

        .macro  irq_line mask, class, flag, not_pending, flag_zero
        lw      $v0, 0x1074($s0)        # I_MASK first
        lw      $v1, 0x1070($s0)        # I_STAT
        nop
        and     $v0, $v0, $v1
        andi    $v0, $v0, \mask
        beq     $v0, $zero, \not_pending
        ori     $a1, $zero, 0x1000
        lui     $a0, 0xF000
        jal     0x2610                  # deliver class 0xF0000000 + \class, spec 0x1000
        addiu   $a0, $a0, \class
        lui     $v0, 0
        lw      $v0, \flag($v0)
        nop
        beq     $v0, $zero, \flag_zero
        nop
        lw      $v0, 0x1070($s0)        # acknowledge: clear the line's bit
        addiu   $v1, $zero, -(\mask + 1)
        and     $v0, $v0, $v1
        sw      $v0, 0x1070($s0)
        .endm

        .org    0x16E4 - KBASE
irq_default:
        addiu   $sp, $sp, -24
        sw      $s0, 16($sp)
        sw      $ra, 20($sp)
        lui     $s0, 0xBF80
        irq_line 0x004, 0x3, 0x6514, irq_t2, irq_l2      # CD-ROM (line 2)
irq_l2:                                 # 0x1740
        lui     $s0, 0xBF80
irq_t2:
        irq_line 0x200, 0x9, 0x6530, irq_l3, irq_l3      # SPU (line 9)
irq_l3:                                 # 0x1790
        lui     $s0, 0xBF80
        irq_line 0x002, 0x2, 0x6510, irq_t4, irq_l4      # GPU (line 1)
irq_l4:                                 # 0x17E0
        lui     $s0, 0xBF80
irq_t4:
        irq_line 0x400, 0xA, 0x6534, irq_l5, irq_l5      # expansion port (line 10)
irq_l5:                                 # 0x1830
        lui     $s0, 0xBF80
        irq_line 0x100, 0xB, 0x652C, irq_t6, irq_l6      # SIO (line 8)
irq_l6:                                 # 0x1880
        lui     $s0, 0xBF80
irq_t6:
        irq_line 0x001, 0x1, 0x650C, irq_l7, irq_l7      # VBlank (line 0)
irq_l7:                                 # 0x18D0
        lui     $s0, 0xBF80
        irq_line 0x010, 0x5, 0x651C, irq_t8, irq_l8      # timer 0 (line 4)
irq_l8:                                 # 0x1920
        lui     $s0, 0xBF80
irq_t8:
        irq_line 0x020, 0x6, 0x6520, irq_l9, irq_l9      # timer 1 (line 5)
irq_l9:                                 # 0x1970
        lui     $s0, 0xBF80
        irq_line 0x040, 0x6, 0x6524, irq_t10, irq_l10    # timer 2 (line 6): the class of timer 1
irq_l10:                                # 0x19C0
        lui     $s0, 0xBF80
irq_t10:
        irq_line 0x080, 0x8, 0x6528, irq_l11, irq_l11    # controller and card (line 7)
irq_l11:                                # 0x1A10
        lui     $s0, 0xBF80
        irq_line 0x008, 0x4, 0x6518, irq_end, irq_end    # DMA (line 3)
irq_end:                                # 0x1A60
        lw      $ra, 20($sp)
        lw      $s0, 16($sp)
        or      $v0, $zero, $zero
        jr      $ra
        addiu   $sp, $sp, 24
