# The convex hull of the solid's projected corners (RAM 0x80031724-0x80031BDB, ROM
# 0x1FC0BC24-0x1FC0C0DB): the orientation of three points, the comparator by angle around the
# hull pivot, an in-place quicksort and the hull itself (pivot, sort, thinning, Graham scan).
# A point is two words x, y; the geometry uses them shifted right by 17. No load's result is used
# by the next instruction; NOPs fill the words a routine leaves before the next one.

        .org    0x80031724 - SBASE
hull_origin:

# Pads with NOPs up to `address` (a RAM address), and fails when the code passed it.
        .macro  hull_pad address
        .rept   ((\address - 0x80031724) - (. - hull_origin)) / 4
        nop
        .endr
        .if     (. - hull_origin) - (\address - 0x80031724)
        .error  "hull code out of place"
        .endif
        .endm

# ---- 0x80031724: orientation of (a0, a1), (a2, a3), (sp+16, sp+20): 1, 0 or -1 ----
hull_orient:
        lw      $v0, 16($sp)            # x2
        lw      $v1, 20($sp)            # y2
        sra     $a0, $a0, 17
        sra     $a1, $a1, 17
        sra     $a2, $a2, 17
        sra     $a3, $a3, 17
        sra     $v0, $v0, 17
        sra     $v1, $v1, 17
        subu    $v0, $v0, $a2           # x2 - x1
        subu    $v1, $v1, $a3           # y2 - y1
        subu    $a3, $a3, $a1           # y1 - y0
        subu    $a2, $a2, $a0           # x1 - x0
        mult    $a3, $v0
        mflo    $a0                     # P
        mult    $a2, $v1
        mflo    $a1                     # Q
        or      $v0, $zero, $zero
        nop
        beq     $a0, $a1, hull_orient_ret
        subu    $a0, $a0, $a1
        bgtz    $a0, hull_orient_ret    # 0x80031774
        ori     $v0, $zero, 1
        addiu   $v0, $zero, -1          # 0x8003177C: counter-clockwise
hull_orient_ret:                        # 0x80031780
        jr      $ra
        nop
        hull_pad 0x80031788

# ---- 0x80031788: compare the points at a0 and a1 by angle around the pivot, then distance ----
hull_compare:
        beq     $a0, $a1, hull_compare_same
        or      $v0, $zero, $zero
        addiu   $sp, $sp, -32           # 0x80031790
        sw      $ra, 24($sp)
        or      $t0, $a0, $zero         # A
        or      $t1, $a1, $zero         # B
        lui     $v0, %hi(SHELL_HULL_PIVOT)
        lw      $t2, %lo(SHELL_HULL_PIVOT)($v0)         # R
        lw      $v0, 0($a1)
        lw      $v1, 4($a1)
        lw      $a2, 0($t0)
        lw      $a3, 4($t0)
        lw      $a0, 0($t2)
        lw      $a1, 4($t2)
        sw      $v0, 16($sp)
        jal     hull_orient
        sw      $v1, 20($sp)
        bne     $v0, $zero, hull_compare_ret
        nop
        lw      $a0, 0($t2)             # on one line: the nearer point comes first
        lw      $a1, 4($t2)
        lw      $a2, 0($t0)
        lw      $a3, 4($t0)
        sra     $a0, $a0, 17
        sra     $a1, $a1, 17
        sra     $a2, $a2, 17
        sra     $a3, $a3, 17
        subu    $a2, $a0, $a2
        subu    $a3, $a1, $a3
        mult    $a2, $a2
        mflo    $t3
        mult    $a3, $a3
        mflo    $v0
        addu    $t3, $t3, $v0           # |RA|^2
        lw      $a2, 0($t1)
        lw      $a3, 4($t1)
        sra     $a2, $a2, 17
        sra     $a3, $a3, 17
        subu    $a2, $a0, $a2
        subu    $a3, $a1, $a3
        mult    $a2, $a2
        mflo    $v1
        mult    $a3, $a3
        mflo    $v0
        addu    $v1, $v1, $v0           # |RB|^2
        slt     $v0, $v1, $t3
        nop
        nop
        bne     $v0, $zero, hull_compare_ret
        ori     $v0, $zero, 1
        addiu   $v0, $zero, -1          # 0x80031850
hull_compare_ret:                       # 0x80031854
        lw      $ra, 24($sp)
        addiu   $sp, $sp, 32
        jr      $ra
        nop
hull_compare_same:                      # 0x80031864: the same point
        jr      $ra
        nop
        hull_pad 0x8003186c

# ---- 0x8003186C: quicksort of a1 points at a0 by the comparator ----
# l, r and k are indices (t4, t5, t6); the pivot's, base[l]'s and base[r]'s addresses (t7, t8,
# t9) are formed again before each comparison, so they live only across comparator calls, which
# keep t4-t9. Only base (s0) and n (s1) live across the recursive calls; s2-s5 are saved and never
# changed. The comparator returns 1, 0 or -1, so "= 1" is a test for > 0 and "= -1" for < 0.
hull_sort:
        addiu   $sp, $sp, -48
        sw      $ra, 40($sp)
        sw      $s5, 36($sp)
        sw      $s4, 32($sp)
        sw      $s3, 28($sp)
        sw      $s2, 24($sp)
        sw      $s1, 20($sp)
        sw      $s0, 16($sp)
        or      $s0, $a0, $zero         # base
        sltiu   $v0, $a1, 2
        bne     $v0, $zero, hull_sort_ret
        or      $s1, $a1, $zero         # n
hull_sort_part:                         # 0x8003189C: r, k and l of a new partition
        addiu   $t5, $s1, -1            # r
        srl     $t6, $t5, 1             # k
        or      $t4, $zero, $zero       # l
hull_sort_left:                         # 0x800318A8: compare(pivot, base[l])
        sll     $v0, $t6, 3
        addu    $t7, $s0, $v0           # &base[k]: the pivot
        sll     $v1, $t4, 3
        addu    $t8, $s0, $v1           # &base[l]
        nop
        nop
        or      $a0, $t7, $zero
        jal     hull_compare
        or      $a1, $t8, $zero
        bgtz    $v0, hull_sort_left_next    # 0x800318CC: 1, base[l] goes before the pivot
        or      $a0, $t7, $zero
hull_sort_right:                        # 0x800318D4: compare(pivot, base[r])
        sll     $v1, $t5, 3
        addu    $t9, $s0, $v1           # &base[r]
        jal     hull_compare
        or      $a1, $t9, $zero
        bltz    $v0, hull_sort_right_next   # 0x800318E4: -1, base[r] goes after it
        sltu    $v1, $t4, $t5           # l < r
        beq     $v1, $zero, hull_sort_split # 0x800318EC
        addiu   $a1, $t5, 1             # s = r + 1
        lw      $t0, 0($t8)             # 0x800318F4: exchange base[l] and base[r]
        lw      $t1, 4($t8)
        lw      $t2, 0($t9)
        lw      $t3, 4($t9)
        sw      $t0, 0($t9)
        sw      $t1, 4($t9)
        sw      $t2, 0($t8)
        sw      $t3, 4($t8)
        bne     $t4, $t6, 1f            # the pivot moved with l
        nop
        b       2f                      # 0x8003191C
        or      $t6, $t5, $zero         # k = r
1:      bne     $t6, $t5, 2f            # 0x80031924: or with r
        nop
        or      $t6, $t4, $zero         # 0x8003192C: k = l
2:      addiu   $t4, $t4, 1             # 0x80031930
        b       hull_sort_left
        addiu   $t5, $t5, -1
hull_sort_split:                        # 0x8003193C: s points left, n - s right
        subu    $v1, $s1, $a1           # n - s
        sltu    $v0, $a1, $v1
        addiu   $a0, $t9, 8             # &base[s]
        beq     $v0, $zero, hull_sort_upper
        or      $s1, $a1, $zero         # n = s, when the left part stays
        or      $a0, $s0, $zero         # 0x80031950: the left part is the smaller: sort it,
        addiu   $s0, $t9, 8             # go on with the right one
        jal     hull_sort
        or      $s1, $v1, $zero
        b       hull_sort_again         # 0x80031960: n - s is at least 2
hull_sort_right_next:                   # 0x80031964 (the branch's delay slot too): r - 1
        sltiu   $v0, $s1, 2
        addiu   $t5, $t5, -1
        b       hull_sort_right
hull_sort_ret:                          # 0x80031970 (the branch's delay slot too)
        or      $a0, $t7, $zero
        lw      $s1, 20($sp)
        lw      $s0, 16($sp)
        jr      $ra
        addiu   $sp, $sp, 48
hull_sort_upper:                        # 0x80031984: the right part is the smaller
        jal     hull_sort
        or      $a1, $v1, $zero
        sltiu   $v0, $s1, 2             # 0x8003198C
hull_sort_again:                        # 0x80031990: n < 2 ends the sort
        bne     $v0, $zero, hull_sort_ret
        lw      $ra, 40($sp)
        b       hull_sort_part          # 0x80031998
        nop
        nop
hull_sort_left_next:                    # 0x800319A4: l + 1
        b       hull_sort_left
        addiu   $t4, $t4, 1
        hull_pad 0x800319ac

# ---- 0x800319AC: convex hull of a1 points at a0; the hull goes to a0 + 64, v0 its size ----
hull:
        addiu   $sp, $sp, -40
        sw      $ra, 32($sp)
        sw      $s1, 28($sp)
        sw      $s0, 24($sp)
        or      $s0, $a0, $zero         # P
        or      $s1, $a1, $zero         # n
        lw      $t4, 4($a0)             # P[0].y
        or      $t0, $zero, $zero       # best
        ori     $t2, $zero, 1           # i
        addiu   $t3, $a0, 8             # &P[i]
        or      $t1, $t4, $zero         # ymin
hull_pivot:                             # the lowest point, the leftmost of equal ones
        slt     $v0, $t2, $s1
        beq     $v0, $zero, hull_pivot_done
        nop
        lw      $v1, 4($t3)
        nop
        slt     $v0, $v1, $t1
        bne     $v0, $zero, hull_pivot_take
        nop
        bne     $v1, $t1, hull_pivot_next
        sll     $v0, $t0, 3
        addu    $v0, $s0, $v0
        lw      $v0, 0($v0)             # P[best].x
        lw      $a1, 0($t3)             # P[i].x
        nop
        slt     $v0, $a1, $v0
        beq     $v0, $zero, hull_pivot_next
        nop
hull_pivot_take:
        or      $t0, $t2, $zero
        or      $t1, $v1, $zero
hull_pivot_next:
        addiu   $t2, $t2, 1
        b       hull_pivot
        addiu   $t3, $t3, 8
hull_pivot_done:
        lui     $v0, %hi(SHELL_HULL_PIVOT)
        sw      $s0, %lo(SHELL_HULL_PIVOT)($v0)
        sll     $v0, $t0, 3
        addu    $v0, $s0, $v0           # &P[best]
        lw      $a0, 0($s0)
        lw      $a1, 0($v0)
        lw      $a2, 4($v0)
        sw      $a0, 0($v0)             # P[best] = P[0], its y as read first
        sw      $t4, 4($v0)
        sw      $a1, 0($s0)
        sw      $a2, 4($s0)
        slti    $v0, $s1, 2
        bne     $v0, $zero, hull_thin
        addiu   $a0, $s0, 8
        jal     hull_sort               # by angle around the pivot
        addiu   $a1, $s1, -1
hull_thin:                              # drop points on one line with the pivot, keep the last
        ori     $t5, $zero, 1           # w
        ori     $t6, $zero, 1           # j
        addiu   $t7, $s1, -1
hull_thin_next:
        slt     $v0, $t6, $t7
        beq     $v0, $zero, hull_thin_last
        sll     $t8, $t6, 3
        addu    $t8, $s0, $t8           # &P[j]
        lw      $a0, 0($s0)
        lw      $a1, 4($s0)
        lw      $a2, 0($t8)
        lw      $a3, 4($t8)
        lw      $v0, 8($t8)
        lw      $v1, 12($t8)
        sw      $v0, 16($sp)
        jal     hull_orient
        sw      $v1, 20($sp)
        beq     $v0, $zero, hull_thin_skip
        sll     $v1, $t5, 3
        addu    $v1, $s0, $v1           # &P[w]
        lw      $a0, 0($t8)
        lw      $a1, 4($t8)
        addiu   $t5, $t5, 1
        sw      $a0, 0($v1)
        sw      $a1, 4($v1)
hull_thin_skip:
        b       hull_thin_next
        addiu   $t6, $t6, 1
hull_thin_last:
        slti    $v0, $s1, 2
        bne     $v0, $zero, hull_scan
        sll     $v1, $t5, 3
        addu    $v1, $s0, $v1
        sll     $t8, $t7, 3
        addu    $t8, $s0, $t8           # &P[n - 1]
        lw      $a0, 0($t8)
        lw      $a1, 4($t8)
        addiu   $t5, $t5, 1
        sw      $a0, 0($v1)
        sw      $a1, 4($v1)
hull_scan:                              # m = w; fewer than 3: the points as they are
        slti    $v0, $t5, 3
        bne     $v0, $zero, hull_ret
        or      $v0, $t5, $zero
        lw      $a0, 0($s0)             # H[0..2] = P[0..2]
        lw      $a1, 4($s0)
        lw      $a2, 8($s0)
        lw      $a3, 12($s0)
        lw      $v0, 16($s0)
        lw      $v1, 20($s0)
        sw      $a0, 64($s0)
        sw      $a1, 68($s0)
        sw      $a2, 72($s0)
        sw      $a3, 76($s0)
        sw      $v0, 80($s0)
        sw      $v1, 84($s0)
        ori     $t0, $zero, 2           # top
        ori     $t1, $zero, 3           # i
hull_scan_next:
        slt     $v0, $t1, $t5
        beq     $v0, $zero, hull_scan_done
        sll     $t2, $t1, 3
        addu    $t2, $s0, $t2           # &P[i]
hull_scan_pop:                          # pop while H[top-1], H[top], P[i] is no left turn
        sll     $t3, $t0, 3
        addu    $t3, $s0, $t3
        lw      $a0, 56($t3)            # H[top - 1]
        lw      $a1, 60($t3)
        lw      $a2, 64($t3)            # H[top]
        lw      $a3, 68($t3)
        lw      $v0, 0($t2)
        lw      $v1, 4($t2)
        sw      $v0, 16($sp)
        jal     hull_orient
        sw      $v1, 20($sp)
        addiu   $v1, $zero, -1
        beq     $v0, $v1, hull_scan_push
        nop
        b       hull_scan_pop
        addiu   $t0, $t0, -1
hull_scan_push:
        addiu   $t0, $t0, 1
        sll     $t3, $t0, 3
        addu    $t3, $s0, $t3
        lw      $a0, 0($t2)
        lw      $a1, 4($t2)
        addiu   $t1, $t1, 1
        sw      $a0, 64($t3)
        b       hull_scan_next
        sw      $a1, 68($t3)
hull_scan_done:
        addiu   $v0, $t0, 1
hull_ret:
        lw      $ra, 32($sp)
        lw      $s1, 28($sp)
        lw      $s0, 24($sp)
        jr      $ra
        addiu   $sp, $sp, 40
        hull_pad 0x80031bdc
