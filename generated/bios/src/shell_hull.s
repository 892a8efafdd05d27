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
# The blocks lie where the shell's continuation entries put them: the prologue jumps to the
# pivot search (0x80031A9C), whose end comes back to the exchange and the sort (0x800319E4); the
# thinning loop's set-up (0x80031A94, 0x80031AF4) runs after the sort. n < 2 skips the sort and
# the thinning: P[0] is then exchanged with itself, which changes nothing, and one point is kept.
# n = 2 keeps both points (the last one is copied onto itself). The thinning keeps j as a
# pointer that its head advances (t8), the count of the j still to test (t6), the write pointer
# (t4) and w (t5; m = w + 1 once the last point is kept); the scan's P[i] is a pointer (t2) run
# up to &P[m] (t9).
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
        lui     $t9, %hi(SHELL_HULL_PIVOT)
        b       hull_pivot
        slt     $v0, $t2, $s1           # i < n
hull_pivot_done:                        # 0x800319E4
        sw      $s0, %lo(SHELL_HULL_PIVOT)($t9)
        bne     $t5, $zero, hull_one    # n < 2: no sort, one point
        or      $t8, $s0, $zero
        sll     $v0, $t0, 3             # 0x800319F0
        addu    $v0, $s0, $v0           # &P[best]
        lw      $a0, 0($s0)
        lw      $a1, 0($v0)
        lw      $a2, 4($v0)
        sw      $a0, 0($v0)             # P[best] = P[0], its y as read first
        sw      $t4, 4($v0)
        sw      $a1, 0($s0)
        sw      $a2, 4($s0)
        addiu   $a0, $s0, 8
        nop
        jal     hull_sort               # by angle around the pivot
        addiu   $a1, $s1, -1
        b       hull_thin_set0          # 0x80031A24
        addiu   $t6, $s1, -2            # the j to test: 1 to n - 2
hull_one:                               # 0x80031A2C
        or      $t5, $zero, $zero       # w = 0: m = 1
hull_two:                               # 0x80031A30: n = 2 keeps both points as they are
        b       hull_scan
hull_thin_last:                         # 0x80031A34 (the branch's delay slot too): P[w] = P[n - 1]
        lw      $a1, 4($t8)
        sw      $a0, 0($t4)
        sw      $a1, 4($t4)
hull_scan:                              # 0x80031A40: m = w + 1; fewer than 3: the points as they are
        slti    $v0, $t5, 2
        bne     $v0, $zero, hull_ret
        addiu   $v0, $t5, 1
        lw      $a0, 0($s0)             # 0x80031A4C: H[0..2] = P[0..2]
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
        addiu   $t2, $s0, 24            # &P[3]
        addiu   $t9, $t4, 8             # &P[m]
        nop
        b       hull_scan_next
        sltu    $v0, $t2, $t9
hull_thin_set0:                         # 0x80031A94
        b       hull_thin_set1
        or      $t8, $s0, $zero
hull_pivot:                             # 0x80031A9C: the lowest point, the leftmost of equal ones
        beq     $v0, $zero, hull_pivot_done
        slti    $t5, $s1, 2
        lw      $v1, 4($t3)             # 0x80031AA4: P[i].y
        addiu   $t3, $t3, 8
        slt     $v0, $v1, $t1
        bne     $v0, $zero, hull_pivot_take
        nop
        bne     $v1, $t1, hull_pivot_next   # 0x80031AB8
        sll     $v0, $t0, 3
        addu    $v0, $s0, $v0           # 0x80031AC0
        lw      $v0, 0($v0)             # P[best].x
        lw      $a1, -8($t3)            # P[i].x
        nop
        slt     $v0, $a1, $v0
        beq     $v0, $zero, hull_pivot_next
        nop
hull_pivot_take:                        # 0x80031ADC
        or      $t0, $t2, $zero
        or      $t1, $v1, $zero
        nop
hull_pivot_next:                        # 0x80031AE8
        addiu   $t2, $t2, 1
        b       hull_pivot
        slt     $v0, $t2, $s1
hull_thin_set1:                         # 0x80031AF4: 1 to n - 2 empty (n = 2): both kept
        blez    $t6, hull_two
        ori     $t5, $zero, 1           # w
        addiu   $t4, $s0, 8             # 0x80031AFC: &P[w]
hull_thin_next:                         # 0x80031B00: drop points on one line with the pivot
        addiu   $t8, $t8, 8             # &P[j]
        blez    $t6, hull_thin_last
        lw      $a0, 0($t8)
        lw      $a0, 0($s0)             # 0x80031B0C
        lw      $a1, 4($s0)
        lw      $a2, 0($t8)
        lw      $a3, 4($t8)
        lw      $v0, 8($t8)
        lw      $v1, 12($t8)
        sw      $v0, 16($sp)
        nop
        nop
        nop
        jal     hull_orient
        sw      $v1, 20($sp)
        beq     $v0, $zero, hull_thin_next  # 0x80031B3C
        addiu   $t6, $t6, -1
        lw      $a0, 0($t8)             # 0x80031B44: P[w] = P[j]
        lw      $a1, 4($t8)
        sw      $a0, 0($t4)
        sw      $a1, 4($t4)
        addiu   $t4, $t4, 8
        addiu   $t5, $t5, 1
        b       hull_thin_next
        nop
hull_scan_next:                         # 0x80031B64: i < m
        beq     $v0, $zero, hull_scan_done
        nop
hull_scan_pop:                          # 0x80031B6C: pop while H[top-1], H[top], P[i] is no left turn
        sll     $t3, $t0, 3
        addu    $t3, $s0, $t3
        lw      $a0, 56($t3)            # H[top - 1]
        lw      $a1, 60($t3)
        lw      $a2, 64($t3)            # H[top]
        lw      $a3, 68($t3)
        lw      $v0, 0($t2)
        lw      $v1, 4($t2)
        sw      $v0, 16($sp)
        nop
        jal     hull_orient
        sw      $v1, 20($sp)
        bgez    $v0, hull_scan_pop      # 0x80031B9C: 0 or 1 pops H[top]
        addiu   $t0, $t0, -1
        addiu   $t0, $t0, 2             # 0x80031BA4: -1: push P[i] onto H[top + 1]
        lw      $a0, 0($t2)
        lw      $a1, 4($t2)
        sw      $a0, 72($t3)
        sw      $a1, 76($t3)
        addiu   $t2, $t2, 8
        b       hull_scan_next
        sltu    $v0, $t2, $t9
hull_scan_done:                         # 0x80031BC4
        addiu   $v0, $t0, 1
hull_ret:                               # 0x80031BC8
        lw      $ra, 32($sp)
        lw      $s1, 28($sp)
        lw      $s0, 24($sp)
        jr      $ra
        addiu   $sp, $sp, 40
        hull_pad 0x80031bdc
