# 0x8001FE5C-0x8001FEB7: the rotation matrix loaded into the GTE from a matrix record, and one
# vertex through RTPS: SXY2, IR0 and FLAG stored to a1, a2 and a3 in that order, SZ3 / 4 back.
        .org    0xFE5C
        .globl  gte_load_rotation
gte_load_rotation:                      # 8001FE5C: a0 = matrix record
        lw      $t0, 0x00($a0)
        lw      $t1, 0x04($a0)
        lw      $t2, 0x08($a0)
        lw      $t3, 0x0C($a0)
        lw      $t4, 0x10($a0)
        ctc2    $t0, $0
        ctc2    $t1, $1
        ctc2    $t2, $2
        ctc2    $t3, $3
        nop
        jr      $ra
        ctc2    $t4, $4

        .globl  gte_vertex_rtps
gte_vertex_rtps:                        # 8001FE8C: a0 = vertex, a1-a3 = the three words
        lwc2    $0, 0($a0)
        lwc2    $1, 4($a0)
        nop
        .word   0x4A180001              # RTPS
        swc2    $14, 0($a1)             # 8001FE9C: SXY2
        swc2    $8, 0($a2)              # 8001FEA0: IR0
        cfc2    $v1, $31                # FLAG
        mfc2    $v0, $19                # SZ3
        sw      $v1, 0($a3)             # 8001FEAC
        jr      $ra
        sra     $v0, $v0, 2
