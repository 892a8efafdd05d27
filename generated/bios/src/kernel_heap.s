# The kernel's two heaps (RAM 0x2088-0x260F): free lists in ascending address order headed by
# the words 0x6544 (heap 0) and 0x6540 (heap 1), ended by the marker 0x6538. A block starts with
# its link and its size (header included, a multiple of 8); the caller's pointer is block + 8.
# Allocation is best fit with a stop at an exact fit, freeing merges with both neighbours, and
# resizing works in place where it can. The selector is 0 for heap 0, anything else for heap 1.

        .macro  heap_at address
        .if     (. - heap_alloc) - (\address - 0x2088)
        .error  "heap routine not at its address"
        .endif
        .endm

# ---- 0x2088: allocate a0 bytes from heap a1; the payload or 0. Leaves t3 and t4 alone. ----
# v0 the block looked at, a2 the one before it, v1 its size, t1 the best fit so far and t2 the
# block before that, a0 the block size wanted, a3 the marker.
        .org    0x2088 - KBASE
heap_alloc:
        bne     $a1, $zero, heap_alloc_head1
        addiu   $a0, $a0, 15
        lui     $t5, 0x0000             # 0x2090
        lw      $v0, 0x6544($t5)
        addiu   $t5, $zero, -8
heap_alloc_start:                       # 0x209C
        addiu   $t5, $zero, -8
        and     $a0, $a0, $t5           # (n + 15) & ~7
        or      $t1, $zero, $zero
        or      $t2, $zero, $zero
        or      $a2, $zero, $zero
        or      $v1, $zero, $zero
        lui     $a3, 0x0000
        ori     $a3, $a3, 0x6538
heap_alloc_loop:                        # 0x20BC
        beq     $v1, $a0, heap_alloc_found
        nop
        bne     $v0, $a3, heap_alloc_block  # 0x20C4
        nop
heap_alloc_found:                       # 0x20CC
        beq     $t1, $zero, heap_alloc_none
        nop
        lw      $t5, 4($t1)             # 0x20D4
        lw      $t6, 0($t1)             # the best block's link
        bne     $t5, $a0, heap_alloc_split
        subu    $t7, $t5, $a0           # what a split leaves
        beq     $t2, $zero, heap_alloc_head  # 0x20E4: an exact fit leaves the list
        nop
heap_alloc_link:                        # 0x20EC
        b       heap_alloc_done
        sw      $t6, 0($t2)
heap_alloc_split_head:                  # 0x20F4
        or      $t6, $t5, $zero
heap_alloc_head:                        # 0x20F8
        bne     $a1, $zero, heap_alloc_head1_store
        nop
        b       heap_alloc_done         # 0x2100
        sw      $t6, 0x6544($zero)
heap_alloc_done:                        # 0x2108
        sw      $a0, 4($t1)
        jr      $ra
        addiu   $v0, $t1, 8
heap_alloc_block:                       # 0x2114
        lw      $v1, 4($v0)
        nop
        sltu    $t5, $v1, $a0
        bne     $t5, $zero, heap_alloc_next
        nop
        beq     $t1, $zero, heap_alloc_first  # 0x2128
        nop
        lw      $t5, 4($t1)             # 0x2130
        nop
        sltu    $t5, $v1, $t5
        beq     $t5, $zero, heap_alloc_next_b
        nop
        or      $t1, $v0, $zero         # 0x2144: a closer fit
heap_alloc_take:                        # 0x2148
        or      $t2, $a2, $zero
        or      $a2, $v0, $zero
        nop
        b       heap_alloc_loop
        lw      $v0, 0($v0)
heap_alloc_head1_store:                 # 0x215C
        b       heap_alloc_done
        sw      $t6, 0x6540($zero)
heap_alloc_next:                        # 0x2164
        or      $a2, $v0, $zero
        b       heap_alloc_loop
        lw      $v0, 0($v0)
heap_alloc_none:                        # 0x2170
        jr      $ra
        or      $v0, $zero, $zero
heap_alloc_split:                       # 0x2178: the rest stays free in the block's place
        addu    $t5, $t1, $a0
        sw      $t6, 0($t5)
        sw      $t7, 4($t5)
        beq     $t2, $zero, heap_alloc_split_head
        nop
        b       heap_alloc_done         # 0x218C
        sw      $t5, 0($t2)
heap_alloc_head1:                       # 0x2194
        b       heap_alloc_start
        lw      $v0, 0x6540($zero)
heap_alloc_next_b:                      # 0x219C
        or      $a2, $v0, $zero
        b       heap_alloc_loop
        lw      $v0, 0($v0)
heap_alloc_first:                       # 0x21A8
        b       heap_alloc_take
        or      $t1, $v0, $zero

# ---- 0x21B0: free the payload a0 to heap a1. Leaves t1, t3 and t4 alone. ----
# t2 the block, t5 its size, t6 its end, t0 the head word's address, v0 the block before the
# place and v1 the one after, a3 the marker.
        heap_at 0x21B0
heap_free:
        beq     $a0, $zero, heap_free_return
        addiu   $t2, $a0, -8
        addiu   $a3, $zero, 0x6538      # 0x21B8
        bne     $a1, $zero, heap_free_head1
        addiu   $t0, $zero, 0x6544
heap_free_head:                         # 0x21C4
        lw      $v0, 0($t0)
        nop
        sltu    $t7, $t2, $v0
        bne     $v0, $a3, heap_free_list
        nop
        sw      $t2, 0($t0)             # 0x21D8: the only free block
heap_free_last_link:                    # 0x21DC
        jr      $ra
        sw      $a3, 0($t2)
heap_free_list:                         # 0x21E4
        lw      $t5, 4($t2)
        nop
        addu    $t6, $t2, $t5
        beq     $v0, $zero, heap_free_return  # never initialised: nothing happens
        nop
        beq     $t7, $zero, heap_free_walk  # 0x21F8
        nop
        beq     $t6, $v0, heap_free_front_merge  # 0x2200: below every free block
        or      $v1, $v0, $zero
        sw      $v1, 0($t2)             # 0x2208
        jr      $ra
        sw      $t2, 0($t0)
heap_free_front_merge:                  # 0x2214
        lw      $t7, 4($v0)
        b       heap_free_front_link
        lw      $v1, 0($v0)
heap_free_last:                         # 0x2220: after the last free block
        lw      $t7, 4($v0)
        nop
        addu    $t8, $v0, $t7
        bne     $t8, $t2, heap_free_append
        addu    $t7, $t7, $t5
        jr      $ra                     # 0x2234
        sw      $t7, 4($v0)
heap_free_head1:                        # 0x223C
        addiu   $t0, $zero, 0x6540
        b       heap_free_head
        nop
heap_free_append:                       # 0x2248
        sw      $t2, 0($v0)
        b       heap_free_last_link
        nop
heap_free_return:                       # 0x2254
        jr      $ra
        nop
heap_free_between:                      # 0x225C
        lw      $t7, 4($v0)
        nop
        addu    $t8, $v0, $t7
        beq     $t8, $t2, heap_free_join_prev
        addu    $t7, $t7, $t5
        addu    $t8, $t2, $t5           # 0x2270
        nop
        bne     $t8, $v1, heap_free_insert
        nop
        lw      $t8, 0($v1)             # 0x2280: joins the next block
        lw      $t9, 4($v1)
        nop
        addu    $t9, $t5, $t9
        sw      $t8, 0($t2)
        b       heap_free_link_prev
        sw      $t9, 4($t2)
heap_free_join_prev:                    # 0x229C
        addu    $t8, $v0, $t7
        bne     $t8, $v1, heap_free_return
        sw      $t7, 4($v0)
        lw      $t8, 4($v1)             # 0x22A8: and the next one too
        lw      $t9, 0($v1)
        nop
        addu    $t7, $t7, $t8
        sw      $t7, 4($v0)
        jr      $ra
        sw      $t9, 0($v0)
heap_free_insert:                       # 0x22C4
        sw      $v1, 0($t2)
heap_free_link_prev:                    # 0x22C8
        jr      $ra
        sw      $t2, 0($v0)
heap_free_front_link:                   # 0x22D0
        addu    $t7, $t5, $t7
        sw      $t7, 4($t2)
        sw      $v1, 0($t2)
        jr      $ra
        sw      $t2, 0($t0)
heap_free_walk:                         # 0x22E4
        lw      $v1, 0($v0)
        nop
        sltu    $t7, $t2, $v1
        beq     $v1, $a3, heap_free_last
        nop
        bne     $t7, $zero, heap_free_between  # 0x22F8
        nop
        b       heap_free_walk          # 0x2300
        or      $v0, $v1, $zero

# ---- 0x2308: resize the payload a0 to a1 bytes in heap a2; the payload (same or new) or 0 ----
# In place where the block shrinks or a free neighbour above it has the room, else moved. Frame
# of 32 bytes: ra at sp+28, the selector at sp+16 across the allocation. t2 the block, t3 the
# payload, t4 its size (b + size once the walk has found the place), t9 the new size, t8 what
# growing needs, t6 1 when shrinking, v1 the head or the next free block, t0 the one before it,
# t7 the tail that stays or becomes free, a3 the marker, t5 the request.
        heap_at 0x2308
heap_resize:
        or      $t5, $a1, $zero
        bne     $a0, $zero, heap_resize_frame
        or      $a1, $a2, $zero
        j       heap_alloc              # 0x2314: no block yet: allocate
        or      $a0, $t5, $zero
heap_resize_frame:                      # 0x231C
        addiu   $sp, $sp, -32
        bne     $t5, $zero, heap_resize_size
        sw      $ra, 28($sp)
        jal     0x21B0                  # 0x2328: to nothing: free
        nop
        or      $v0, $zero, $zero       # 0x2330
heap_resize_return:                     # 0x2334
        lw      $ra, 28($sp)
        nop
        jr      $ra
        addiu   $sp, $sp, 32
heap_resize_size:                       # 0x2344
        addiu   $t9, $t5, 15
        lw      $t4, -4($a0)
        addiu   $t6, $zero, -8
        and     $t9, $t9, $t6           # (n + 15) & ~7
        beq     $t9, $t4, heap_resize_same
        addiu   $t2, $a0, -8
        bne     $a2, $zero, heap_resize_head1  # 0x235C
        or      $t3, $a0, $zero
        lw      $v1, 0x6544($zero)      # 0x2364
        b       heap_resize_head
        addiu   $a3, $zero, 0x6538
heap_resize_head1:                      # 0x2370
        lw      $v1, 0x6540($zero)
        b       heap_resize_head
        addiu   $a3, $zero, 0x6538
heap_resize_head:                       # 0x237C
        sltu    $t6, $t9, $t4           # shrinking
        bne     $v1, $a3, heap_resize_list
        subu    $t8, $t9, $t4           # what growing needs
        bne     $t6, $zero, heap_resize_empty_shrink  # 0x2388: no free block at all
        nop
        b       heap_resize_return      # 0x2390
        or      $v0, $zero, $zero
heap_resize_list:                       # 0x2398
        sltu    $t7, $t2, $v1
        beq     $t7, $zero, heap_resize_walk
        or      $t0, $v1, $zero
        addu    $t7, $t2, $t9           # 0x23A4: below every free block
        lw      $t0, 4($v1)
        beq     $t6, $zero, heap_resize_front_grow
        addu    $t1, $t2, $t4           # the block's end
        subu    $t8, $t4, $t9           # 0x23B4
        bne     $t1, $v1, heap_resize_tail_head
        addu    $t0, $t8, $t0
        lw      $v1, 0($v1)             # 0x23C0: the tail takes in the head
        b       heap_resize_tail_head
        or      $t8, $t0, $zero
heap_resize_front_grow:                 # 0x23CC
        sltu    $v0, $t0, $t8
        bne     $t1, $v1, heap_resize_move_end
        nop
        lw      $t1, 0($v1)             # 0x23D8
        bne     $v0, $zero, heap_resize_move_end
        subu    $t0, $t0, $t8
        or      $v1, $t1, $zero         # 0x23E4
        bne     $t0, $zero, heap_resize_tail_head
        or      $t8, $t0, $zero
        b       heap_resize_set_head    # 0x23F0: the head is used up
        or      $t7, $t1, $zero
heap_resize_walk_next:                  # 0x23F8
        b       heap_resize_walk
        or      $t0, $v1, $zero
heap_resize_link_tail:                  # 0x2400
        sw      $v0, 0($t7)
        sw      $t8, 4($t7)
        sw      $t7, 0($t0)
        b       heap_resize_store
        nop
heap_resize_tail_head:                  # 0x2414: t7 link v1, size t8, becomes the head
        sw      $v1, 0($t7)
        b       heap_resize_set_head
        sw      $t8, 4($t7)
heap_resize_set_head:                   # 0x2420
        bne     $a2, $zero, heap_resize_set_head1
        nop
        sw      $t7, 0x6544($zero)      # 0x2428
heap_resize_store:                      # 0x242C
        sw      $t9, 4($t2)
heap_resize_same:                       # 0x2430
        b       heap_resize_return
        or      $v0, $a0, $zero
heap_resize_empty_shrink:               # 0x2438
        addu    $t7, $t2, $t9
        b       heap_resize_tail_head
        subu    $t8, $t4, $t9
heap_resize_walk:                       # 0x2444
        lw      $v1, 0($t0)
        nop
        beq     $v1, $zero, heap_resize_move_end
        sltu    $t7, $t2, $v1
        nop                             # 0x2454
        bne     $t7, $zero, heap_resize_found
        nop
        bne     $v1, $a3, heap_resize_walk_next  # 0x2460
        nop
heap_resize_found:                      # 0x2468
        beq     $t6, $zero, heap_resize_grow_next
        addu    $t4, $t2, $t4           # the block's end from here on
        or      $v0, $v1, $zero         # 0x2470
heap_resize_shrink:                     # 0x2474
        addu    $t7, $t2, $t9
        subu    $t8, $t4, $t7
        b       heap_resize_shrink_marker
        nop
heap_resize_move_end:                   # 0x2484: t4 the size; a next of 0 ends the walk here too
        addu    $t4, $t2, $t4
        nop
        bne     $t6, $zero, heap_resize_shrink
heap_resize_move:                       # 0x2490: t4 the block's end
        sw      $a2, 16($sp)
        jal     0x2088                  # 0x2494
        or      $a0, $t5, $zero
        lw      $a1, 16($sp)            # 0x249C
        or      $t1, $v0, $zero
        subu    $t7, $v0, $t3           # from the old payload to the new
        beq     $v0, $zero, heap_resize_return
        or      $t0, $t3, $zero
heap_resize_copy:                       # 0x24B0
        bne     $t0, $t4, heap_resize_copy_word
        nop
        jal     0x21B0                  # 0x24B8
        or      $a0, $t3, $zero
        b       heap_resize_return      # 0x24C0
        or      $v0, $t1, $zero
heap_resize_shrink_marker:              # 0x24C8
        nop
        beq     $v1, $a3, heap_resize_shrink_plain
        nop
        nop                             # 0x24D4
        bne     $t4, $v1, heap_resize_shrink_plain
        nop
        nop                             # 0x24E0
        b       heap_resize_shrink_join
        nop
heap_resize_shrink_join:                # 0x24EC: the tail takes in the next free block
        lw      $v0, 0($v1)
        lw      $t5, 4($v1)
        nop
        addu    $t8, $t8, $t5
        b       heap_resize_link_tail
        nop
heap_resize_shrink_plain:               # 0x2504
        or      $v0, $v1, $zero
        b       heap_resize_link_tail
        nop
heap_resize_set_head1:                  # 0x2510
        b       heap_resize_store
        sw      $t7, 0x6540($zero)
heap_resize_grow_next:                  # 0x2518: into the next free block, if it is adjacent
        beq     $v1, $a3, heap_resize_move
        nop

# ---- 0x2520: the rest of resize: growing into the next free block, and the copy loop ----
        heap_at 0x2520
heap_resize_tail:
        lw      $t1, 4($v1)
        bne     $t4, $v1, heap_resize_move
        nop
        lw      $t7, 0($v1)             # 0x252C: its link
        sltu    $v0, $t1, $t8
        nop
        bne     $v0, $zero, heap_resize_move
        nop
        subu    $t1, $t1, $t8           # 0x2540: what stays free
        beq     $t1, $zero, heap_resize_tail_link
        addu    $v0, $t2, $t9
        sw      $t7, 0($v0)             # 0x254C
        sw      $t1, 4($v0)
        or      $t7, $v0, $zero
        nop
        nop
        nop
heap_resize_tail_link:                  # 0x2564
        j       heap_resize_store
        sw      $t7, 0($t0)
heap_resize_copy_word:                  # 0x256C
        lw      $t6, 0($t0)
        addu    $t5, $t0, $t7
        addiu   $t0, $t0, 4
        j       heap_resize_copy
        sw      $t6, 0($t5)

# ---- 0x2580-0x260F: the shared routines bound to heap 0 and heap 1, and the initialisers ----
        heap_at 0x2580
        j       0x2088                  # 0x2580: allocate from heap 0
        or      $a1, $zero, $zero
        j       0x21B0                  # 0x2588: free to heap 0
        or      $a1, $zero, $zero
        j       0x2308                  # 0x2590: resize in heap 0
        or      $a2, $zero, $zero

# Initialise heap 0 (0x2598) or 1 (0x25E0) with the area a0, a1 bytes: one free block at a0
# rounded up to 8, of (a1 - 1) & ~7 bytes: the size is not reduced by the rounding of the start.
        .macro  heap_init head
        addiu   $a0, $a0, 7
        addiu   $t0, $zero, -8
        and     $a0, $a0, $t0
        addiu   $a1, $a1, -1
        and     $a1, $a1, $t0
        lui     $v0, 0x0000
        sw      $a0, \head($v0)
        addiu   $t1, $zero, 0x6538
        sw      $t1, 0($a0)
        sw      $a1, 4($a0)
        jr      $ra
        nop
        .endm

        heap_at 0x2598
        heap_init 0x6544
        heap_at 0x25C8
        j       0x2088                  # 0x25C8: allocate from heap 1
        addiu   $a1, $zero, 1
        j       0x21B0                  # 0x25D0: free to heap 1
        addiu   $a1, $zero, 1
        j       0x2308                  # 0x25D8: resize in heap 1
        addiu   $a2, $zero, 1
        heap_at 0x25E0
        heap_init 0x6540
        heap_at 0x2610
