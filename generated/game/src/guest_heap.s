# The guest heap, 0x80038190-0x800386F3: one circular list of free blocks in address order, each
# block behind a 16-byte header {units, next free (or the holder's tag), 0 (or 0x80000000 | flags
# | serial), check word}, whose four words add up to 0xB562439F. Its words lie in the small data
# area, reached through gp = 0x8003739C:
#   +0x4114 rover (0x8003B4B0)         +0x4118 first block         +0x411C end block
#   +0x4224 set-up base (0x8003B5C0)   +0x4228 set-up size         +0x422C peak in-use units
#   +0x4234 heap size                  +0x423C heap base           +0x4244 allocation serial
#   +0x424C in-use units               +0x4254 lowest free units   +0x425C free units
# The allocation and the release mask interrupts (SR bits 0 and 10) while they work and put the
# caller's SR back; the other routines leave SR alone.
        .org    0x28190

heap_reinit:                            # 80038190: the set-up again, with its last arguments
        lw      $a0, 0x4224($gp)
        lw      $a1, 0x4228($gp)
heap_reinit_call:                       # 80038198: entered by the link only
        addiu   $sp, $sp, -0x18
        sw      $ra, 0x10($sp)
        jal     heap_setup
        nop
        lw      $ra, 0x10($sp)          # 800381A8
        nop
        jr      $ra
        addiu   $sp, $sp, 0x18

heap_setup:                             # 800381B8: a0 base (any alignment), a1 size in bytes
        addiu   $sp, $sp, -0x20
        sw      $s0, 0x10($sp)
        sw      $s1, 0x14($sp)
        sw      $ra, 0x18($sp)
        addu    $s0, $a0, $zero
        addu    $s1, $a1, $zero
        sw      $a0, 0x4224($gp)
        sw      $a1, 0x4228($gp)
        addu    $a2, $a1, $zero
        addu    $a1, $a0, $zero
        lui     $a0, 0x8003
        jal     0x80017398              # "base, size"
        addiu   $a0, $a0, 0x76F8
        addiu   $a1, $s0, 15            # 800381EC: a1 = the first block, 16-byte aligned
        addiu   $t3, $zero, -16
        and     $a1, $a1, $t3
        srl     $t1, $s1, 4             # t1 = units: the size's, less the two headers
        addiu   $t1, $t1, -2
        sw      $t1, 0x425C($gp)
        sw      $t1, 0x4254($gp)
        sw      $t1, 0($a1)
        lui     $t2, 0xB562
        ori     $t2, $t2, 0x439F
        addu    $t3, $t1, $a1
        subu    $t3, $t2, $t3
        sw      $t3, 12($a1)
        sw      $s0, 0x423C($gp)
        sw      $s1, 0x4234($gp)
        sw      $a1, 0x4114($gp)
        sw      $zero, 0x422C($gp)
        sw      $zero, 0x424C($gp)
        sw      $a1, 4($a1)             # the only free block, linked to itself
        sw      $zero, 8($a1)
        sw      $a1, 0x4118($gp)
        sll     $t3, $t1, 4             # t3 = the end block, behind the first
        addu    $t3, $a1, $t3
        sw      $zero, 0($t3)
        sw      $a1, 4($t3)
        sw      $zero, 8($t3)
        subu    $a2, $t2, $a1
        sw      $a2, 12($t3)
        sw      $t3, 0x411C($gp)
        lui     $t4, 1
        sw      $t4, 0x4244($gp)
        lui     $a0, 0x8003
        jal     0x80017398              # "start, check word"
        addiu   $a0, $a0, 0x7760
        lw      $ra, 0x18($sp)          # 80038274
        lw      $s1, 0x14($sp)
        lw      $s0, 0x10($sp)
        jr      $ra
        addiu   $sp, $sp, 0x20

heap_alloc:                             # 80038288: a0 size; tag and flags 0
        addiu   $sp, $sp, -0x18
        sw      $ra, 0x10($sp)
        addu    $a1, $zero, $zero
        jal     heap_alloc_core
        addu    $a2, $zero, $zero
        lw      $ra, 0x10($sp)          # 8003829C
        nop
        jr      $ra
        addiu   $sp, $sp, 0x18

# a0 size, a1 tag, a2 flags; v0 = the payload (block + 16) or 0. t1 units needed, t2 the header
# sum, v1 where the search started, t0 the block before a3, the block under test, a0 its units.
heap_alloc_core:                        # 800382AC
        addu    $t1, $a0, $zero
        beq     $t1, $zero, heap_alloc_none
        addu    $v0, $zero, $zero
        mfc0    $v0, $12                # 800382B8
        nop
        addiu   $sp, $sp, -4
        sw      $v0, 0($sp)
        addiu   $t2, $zero, -0x402      # interrupts off: SR bits 0 and 10
        and     $t2, $v0, $t2
        mtc0    $t2, $12
        nop
        addiu   $t1, $t1, 15            # units with the header; wraps for the largest sizes
        srl     $t1, $t1, 4
        addiu   $t1, $t1, 1
        lw      $t0, 0x4114($gp)
        lui     $t2, 0xB562
        ori     $t2, $t2, 0x439F
        addu    $v1, $t0, $zero
        lw      $a3, 4($t0)             # the rover's successor first, the rover last
heap_alloc_test:                        # 800382F8
        nop
        lw      $a0, 0($a3)
        nop
        sltu    $v0, $a0, $t1
        beq     $v0, $zero, heap_alloc_fits
        nop
        beq     $a3, $v1, heap_alloc_fail       # 80038310: round the list
        addu    $t0, $a3, $zero
        lw      $a3, 4($a3)             # 80038318
        j       heap_alloc_test
        nop
heap_alloc_fits:                        # 80038324
        bne     $a0, $t1, heap_alloc_split
        nop
        beq     $t0, $a3, heap_alloc_fail       # 8003832C: the only free block is never taken whole
        nop
        lw      $v0, 4($a3)             # 80038334: unlink it
        lw      $t3, 0($t0)
        sw      $v0, 4($t0)
        lw      $t4, 8($t0)
        addu    $t3, $t3, $v0
        addu    $t3, $t3, $t4
        subu    $t3, $t2, $t3
        j       heap_alloc_take
        sw      $t3, 12($t0)
heap_alloc_split:                       # 80038358: hand out the top of the block
        subu    $v0, $a0, $t1
        lw      $t3, 4($a3)
        lw      $t4, 8($a3)
        sw      $v0, 0($a3)
        addu    $t3, $v0, $t3
        addu    $t3, $t3, $t4
        subu    $t3, $t2, $t3
        sw      $t3, 12($a3)
        sll     $v0, $v0, 4
        addu    $a3, $a3, $v0
heap_alloc_take:                        # 80038380: a3 the block handed out
        sw      $t0, 0x4114($gp)
        lw      $a0, 0x4244($gp)        # the serial
        lui     $t3, 0x8000
        or      $t3, $t3, $a2
        or      $t3, $t3, $a0
        sw      $t1, 0($a3)
        sw      $a1, 4($a3)
        sw      $t3, 8($a3)
        addu    $t4, $t1, $a1
        addu    $t4, $t4, $t3
        subu    $t4, $t2, $t4
        sw      $t4, 12($a3)
        lw      $t5, 0x425C($gp)
        lw      $t6, 0x424C($gp)
        lw      $t7, 0x422C($gp)
        subu    $t5, $t5, $t1
        sw      $t5, 0x425C($gp)
        addu    $t6, $t6, $t1
        sw      $t6, 0x424C($gp)
        slt     $v0, $t7, $t6
        beq     $v0, $zero, heap_alloc_lowest
        nop
        sw      $t6, 0x422C($gp)        # 800383D8: a new peak
heap_alloc_lowest:                      # 800383DC
        lw      $t8, 0x4254($gp)
        nop
        slt     $v0, $t5, $t8
        beq     $v0, $zero, heap_alloc_done
        nop
        sw      $t5, 0x4254($gp)        # 800383F0: a new low
heap_alloc_done:                        # 800383F4
        lui     $t8, 1
        addu    $a0, $a0, $t8
        sw      $a0, 0x4244($gp)
        lw      $v0, 0($sp)
        addiu   $sp, $sp, 4
        mtc0    $v0, $12
        nop
        jr      $ra
        addiu   $v0, $a3, 16
heap_alloc_fail:                        # 80038418: nothing changed
        lw      $v0, 0($sp)
        addiu   $sp, $sp, 4
        mtc0    $v0, $12
        nop
        jr      $ra
        addu    $v0, $zero, $zero
heap_alloc_none:                        # 80038430: size 0, SR untouched
        jr      $ra
        nop

heap_calloc:                            # 80038438: a0 count, a1 size; tag and flags 0
        addiu   $sp, $sp, -0x18
        sw      $ra, 0x10($sp)
        addu    $a2, $zero, $zero
        jal     heap_calloc_core
        addu    $a3, $zero, $zero
        lw      $ra, 0x10($sp)          # 8003844C
        nop
        jr      $ra
        addiu   $sp, $sp, 0x18

# a0 count, a1 element size, a2 tag, a3 flags: the product's low word allocated and every unit of
# the block's payload cleared.
heap_calloc_core:                       # 8003845C
        addiu   $sp, $sp, -0x18
        addiu   $v0, $zero, 1
        beq     $a1, $v0, heap_calloc_total
        sw      $ra, 0x10($sp)
        mult    $a0, $a1                # 8003846C
        mflo    $a0
heap_calloc_total:                      # 80038474
        bne     $a0, $zero, heap_calloc_get
        addu    $a1, $a2, $zero
        j       heap_calloc_out         # 8003847C
        addu    $v0, $zero, $zero
heap_calloc_get:                        # 80038484
        jal     heap_alloc_core
        addu    $a2, $a3, $zero
        addu    $a1, $v0, $zero         # 8003848C
        beq     $a1, $zero, heap_calloc_out
        nop
        lw      $v0, -16($a1)           # 80038498: a pass a unit, the header's not
        nop
        addiu   $v0, $v0, -1
        addu    $v1, $a1, $zero
heap_calloc_clear:                      # 800384A8
        sw      $zero, 0($v1)
        sw      $zero, 4($v1)
        sw      $zero, 8($v1)
        sw      $zero, 12($v1)
        addiu   $v1, $v1, 16
        addiu   $v0, $v0, -1
        bne     $v0, $zero, heap_calloc_clear
        nop
        addu    $v0, $a1, $zero         # 800384C8
heap_calloc_out:                        # 800384CC
        lw      $ra, 0x10($sp)
        nop
        jr      $ra
        addiu   $sp, $sp, 0x18

# a0 the payload. Its header (t0) and the one behind it must add up, and the block be in use;
# else a message and nothing changed. t2 and t3 walk the free list (p, its successor q).
heap_free:                              # 800384DC
        addiu   $sp, $sp, -0x18
        sw      $ra, 0x10($sp)
        addu    $t1, $a0, $zero
        mfc0    $v0, $12
        nop
        addi    $sp, $sp, -4
        sw      $v0, 0($sp)
        addiu   $v1, $zero, -0x402      # interrupts off: SR bits 0 and 10
        and     $v1, $v0, $v1
        mtc0    $v1, $12
        nop
        lw      $t2, -16($a0)
        addiu   $t0, $a0, -16
        lw      $t3, 4($t0)
        lw      $t4, 8($t0)
        lw      $t5, 12($t0)
        addu    $t6, $t2, $t3
        addu    $t6, $t6, $t4
        addu    $t6, $t6, $t5
        lui     $t7, 0xB562
        ori     $t7, $t7, 0x439F
        bne     $t6, $t7, heap_free_bad_header
        lui     $v0, 0x8003
        sll     $t8, $t2, 4             # 80038538: the header behind the block
        addu    $t8, $t0, $t8
        lw      $a2, 0($t8)
        lw      $a3, 4($t8)
        lw      $v1, 8($t8)
        lw      $t9, 12($t8)
        nop
        addu    $a2, $a2, $a3
        addu    $a2, $a2, $v1
        addu    $a2, $a2, $t9
        bne     $a2, $t6, heap_free_bad_next
        lui     $v0, 0x8003
        bgez    $t4, heap_free_not_in_use       # 80038568
        lui     $v0, 0x8003
        lw      $t2, 0x4114($gp)        # 80038570: p = the rover
        lw      $t3, 0x425C($gp)
        sw      $zero, 8($t0)
        lw      $t5, 0($t0)
        lw      $t9, 0x424C($gp)
        addu    $t3, $t3, $t5
        sw      $t3, 0x425C($gp)
        subu    $t9, $t9, $t5
        sw      $t9, 0x424C($gp)
        lw      $t3, 4($t2)             # q
        nop
        beq     $t2, $t3, heap_free_place       # one free block: after it
        sltu    $v1, $t2, $t0
heap_free_search:                       # 800385A4
        beq     $v1, $zero, heap_free_onward
        sltu    $v0, $t0, $t3
        bne     $v0, $zero, heap_free_place     # 800385AC: p < h < q
        nop
heap_free_onward:                       # 800385B4
        sltu    $v0, $t2, $t3
        bne     $v0, $zero, heap_free_next
        nop
        bne     $v1, $zero, heap_free_place     # 800385C0: p the highest, q the lowest
        sltu    $v0, $t0, $t3
        bne     $v0, $zero, heap_free_place     # 800385C8
        nop
heap_free_next:                         # 800385D0
        addu    $t2, $t3, $zero
        lw      $t3, 4($t2)
        j       heap_free_search
        sltu    $v1, $t2, $t0
heap_free_place:                        # 800385E0: h goes after p
        lw      $v0, 0($t0)
        nop
        sll     $v0, $v0, 4
        addu    $v0, $t0, $v0
        bne     $v0, $t3, heap_free_link_up
        nop
        lw      $v0, 0($t3)             # 800385F8: h takes q in
        lw      $t8, 4($t3)
        addu    $v0, $t5, $v0
        sw      $v0, 0($t0)
        nop
        bne     $t3, $t2, heap_free_down
        sw      $t8, 4($t0)
        j       heap_free_down          # 80038614: q was the only one: h is the list
        addu    $t2, $t0, $zero
heap_free_link_up:                      # 8003861C
        sw      $t3, 4($t0)
heap_free_down:                         # 80038620
        lw      $a2, 0($t2)
        nop
        sll     $v0, $a2, 4
        addu    $v0, $t2, $v0
        bne     $v0, $t0, heap_free_link_down
        lui     $v0, 0xB562
        lw      $a3, 0($t0)             # 80038638: p takes h in
        lw      $t8, 4($t0)
        addu    $a2, $a2, $a3
        sw      $a2, 0($t2)
        addu    $t0, $t2, $zero         # the header to finish: p
        ori     $v0, $v0, 0x439F
        j       heap_free_finish
        sw      $t8, 4($t2)
heap_free_link_down:                    # 80038658
        lw      $a3, 8($t2)
        ori     $v0, $v0, 0x439F
        sw      $t0, 4($t2)
        addu    $t8, $a2, $t0
        addu    $t8, $t8, $a3
        subu    $t8, $v0, $t8
        sw      $t8, 12($t2)
heap_free_finish:                       # 80038674: t0's check word, the rover, SR back
        lw      $a2, 0($t0)
        lw      $a3, 4($t0)
        lw      $t8, 8($t0)
        lui     $t9, 0xB562
        addu    $a2, $a2, $a3
        sw      $t2, 0x4114($gp)
        addu    $a2, $a2, $t8
        ori     $t9, $t9, 0x439F
        subu    $a2, $t9, $a2
        sw      $a2, 12($t0)
        lw      $v0, 0($sp)
        addiu   $sp, $sp, 4
        mtc0    $v0, $12
        nop
        j       heap_free_return
        nop
heap_free_bad_header:                   # 800386B4
        j       heap_free_report
        addiu   $a1, $v0, 0x7780
heap_free_bad_next:                     # 800386BC
        j       heap_free_report
        addiu   $a1, $v0, 0x77C0
heap_free_not_in_use:                   # 800386C4
        addiu   $a1, $v0, 0x77F4
heap_free_report:                       # 800386C8: SR back first, then the message
        lw      $v0, 0($sp)
        addiu   $sp, $sp, 4
        mtc0    $v0, $12
        nop
        lui     $a0, 0x8004
        jal     0x80017398
        addiu   $a0, $a0, -0x4B40       # "%s", 0x8003B4C0
heap_free_return:                       # 800386E4
        lw      $ra, 0x10($sp)
        nop
        jr      $ra
        addiu   $sp, $sp, 0x18
