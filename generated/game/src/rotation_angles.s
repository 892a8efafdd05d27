# 0x8001C808-0x8001CA93: the rotation matrix Ry Rx Rz from three angles (a0: x, y, z as s16;
# a1: the matrix), with the sines and cosines of the angle table 0x80031A8C and 14 MULTU.
# sx, cx = t0, t1; sy, cy = t2, t3; sz, cz = t4, t5. All three angles are read before the first
# store, so a1 may be a0.
# w = the angle table's word for the index in idx (idx is scaled in place; at = its address)
        .macro  angle_entry idx, w
        sll     \idx, \idx, 2
        lui     $at, 0x8003
        addu    $at, $at, \idx
        lw      \w, 0x1A8C($at)
        nop
        .endm

        .org    0xC808
        .globl  rotation_from_angles
rotation_from_angles:                   # 8001C808
        lh      $t9, 0($a0)             # x
        addu    $v0, $a1, $zero
        bgez    $t9, 1f
        andi    $t8, $t9, 0xFFF
        subu    $t9, $zero, $t9         # 8001C818: a negative angle: its magnitude
        j       0x8001C824
        andi    $t9, $t9, 0xFFF
        angle_entry $t9, $t9            # 8001C824
        sra     $t1, $t9, 16
        sll     $t0, $t9, 16
        sra     $t0, $t0, 16
        j       2f
        subu    $t0, $zero, $t0         # the sine negated
1:      angle_entry $t8, $t8            # 8001C84C
        sll     $t0, $t8, 16
        sra     $t0, $t0, 16
        sra     $t1, $t8, 16
        nop
2:      lh      $t9, 2($a0)             # 8001C870: y
        nop
        bgez    $t9, 3f
        andi    $t8, $t9, 0xFFF
        subu    $t9, $zero, $t9         # 8001C880
        j       0x8001C88C
        andi    $t9, $t9, 0xFFF
        angle_entry $t9, $t9            # 8001C88C
        sra     $t3, $t9, 16
        sll     $t2, $t9, 16
        sra     $t2, $t2, 16
        j       4f
        subu    $t2, $zero, $t2
3:      angle_entry $t8, $t8            # 8001C8B4
        sll     $t2, $t8, 16
        sra     $t2, $t2, 16
        sra     $t3, $t8, 16
4:      multu   $t2, $t1                # 8001C8D4: sy cx
        lh      $t9, 4($a0)             # z
        subu    $at, $zero, $t0
        sh      $at, 10($a1)            # m12 = -sx
        mflo    $v1
        sra     $v1, $v1, 12
        multu   $t3, $t1                # cy cx
        sh      $v1, 4($a1)             # m02
        bgez    $t9, 5f
        andi    $t8, $t9, 0xFFF
        mflo    $v1                     # 8001C8FC
        sra     $v1, $v1, 12
        sh      $v1, 16($a1)            # m22
        subu    $t9, $zero, $t9
        j       0x8001C914
        andi    $t9, $t9, 0xFFF
        angle_entry $t9, $t9            # 8001C914
        sra     $t5, $t9, 16
        sll     $t4, $t9, 16
        sra     $t4, $t4, 16
        j       6f
        subu    $t4, $zero, $t4
5:      mflo    $v1                     # 8001C93C
        sra     $v1, $v1, 12
        sh      $v1, 16($a1)            # m22
        angle_entry $t8, $t8
        sll     $t4, $t8, 16
        sra     $t4, $t4, 16
        sra     $t5, $t8, 16
6:      multu   $t4, $t1                # 8001C968: sz cx
        nop
        mflo    $v1
        sra     $v1, $v1, 12
        sh      $v1, 6($a1)             # m10
        multu   $t5, $t1                # cz cx
        nop
        mflo    $v1
        sra     $v1, $v1, 12
        sh      $v1, 8($a1)             # m11
        multu   $t2, $t0                # sy sx
        nop
        mflo    $a2
        sra     $a2, $a2, 12            # k
        nop
        multu   $t3, $t5                # cy cz
        nop
        mflo    $v1
        sra     $v1, $v1, 12
        nop
        multu   $a2, $t4                # k sz
        nop
        mflo    $a3
        sra     $a3, $a3, 12
        addu    $v1, $v1, $a3
        sh      $v1, 0($a1)             # m00
        multu   $t3, $t4                # cy sz
        nop
        mflo    $v1
        sra     $v1, $v1, 12
        nop
        multu   $a2, $t5                # k cz
        nop
        mflo    $a3
        sra     $a3, $a3, 12
        subu    $v1, $a3, $v1
        sh      $v1, 2($a1)             # m01
        multu   $t3, $t0                # cy sx
        nop
        mflo    $a2
        sra     $a2, $a2, 12            # j
        nop
        multu   $t2, $t4                # sy sz
        nop
        mflo    $v1
        sra     $v1, $v1, 12
        nop
        multu   $a2, $t5                # j cz
        nop
        mflo    $a3
        sra     $a3, $a3, 12
        addu    $v1, $v1, $a3
        sh      $v1, 14($a1)            # m21
        multu   $t2, $t5                # sy cz
        nop
        mflo    $v1
        sra     $v1, $v1, 12
        nop
        multu   $a2, $t4                # j sz
        nop
        mflo    $a3
        sra     $a3, $a3, 12
        nop
        nop
        nop
        nop
        nop
        nop
        nop
        nop
        nop
        nop
        subu    $v1, $a3, $v1
        jr      $ra
        sh      $v1, 12($a1)            # m20
