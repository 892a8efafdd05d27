# The vertex-pair lighting 0x800116C4-0x80011AC3: the world face builder's point light on
# vertices 0 and 1 of its triangle record at 0x1F800014. For each vertex within the light's
# squared radius R (the light record 0x800B74A0: red, green, blue, box half-size, R at +8) it
# darkens the vertex's stored colour by up to an eighth per channel when the switch word
# 0x800B7478 is on, then adds the light's colour weighted by 1 - d^2 / R to s0 or s1, each
# channel clamped at 255. Both radius tests of a pass are made before its first vertex.
#   in:  s3 = 0x1F800000, fp vertex colour table, s0 s1 the two vertex colours
#   out: s0 s1; v1 t0-t9 HI LO and the GTE's IR, MAC and FLAG clobbered
# The globals are those of the copy being assembled (render_core_globals.s; the first copy's are
# named above). Slots without effect (nop) stand before each SQR and in the steps of point_light_macros.s; no
# instruction reads the register the one before it loaded.
        .include "render_core_globals.s"
        .include "point_light_macros.s"
        .org    0x16C4
        .globl  vertex_pair_light
vertex_pair_light:                      # 800116C4
        light_distance 0x14             # vertex 0
        lh      $t0, 0x1C($s3)          # vertex 1
        lh      $t1, 0x1E($s3)
        nop
        .word   0x4AA00428              # SQR (lm = 1)
        lh      $t2, 0x20($s3)
        subu    $t0, $t0, $t6
        subu    $t1, $t1, $t7
        subu    $t2, $t2, $t8
        mfc2    $t3, $25                # MAC1
        mfc2    $t4, $26                # MAC2
        mfc2    $t5, $27                # MAC3
        mtc2    $t0, $9
        mtc2    $t1, $10
        mtc2    $t2, $11
        addu    $t3, $t3, $t4
        addu    $t3, $t3, $t5           # D0
        nop
        .word   0x4AA00428              # SQR
        lui     $t9, %hi(rc_darkening)
        lw      $t9, %lo(rc_darkening)($t9)  # darkening switch
        mfc2    $t4, $25
        mfc2    $t5, $26
        mfc2    $t6, $27
        addu    $t4, $t4, $t5
        beq     $t9, $zero, vp_light
        addu    $t4, $t4, $t6           # D1
        lhu     $t0, 0x3F8($s3)         # 80011768: the two stored colour words
        lhu     $t1, 0x3FA($s3)
        lui     $v1, %hi(rc_light_params)
        addiu   $v1, $v1, %lo(rc_light_params)  # light record
        lw      $t6, 8($v1)             # R
        addu    $t0, $t0, $fp
        addu    $t1, $t1, $fp
        sltu    $t7, $t6, $t3
        bne     $t7, $zero, vp_dark_1
        sltu    $t7, $t6, $t4
        darken_vertex $t0, $t3, sra     # 80011790-8001183F: vertex 0
vp_dark_1:                              # 80011840
        bne     $t7, $zero, vp_light
        nop
        darken_vertex $t1, $t4, srl     # 80011848-800118F7: vertex 1
vp_light:                               # 800118F8: the light's colour, R read again
        lui     $v1, %hi(rc_light_params)
        addiu   $v1, $v1, %lo(rc_light_params)
        lw      $t6, 8($v1)
        nop
        nop
        nop
        sltu    $t7, $t6, $t3
        bne     $t7, $zero, vp_light_1
        sltu    $t7, $t6, $t4
        light_vertex $s0, $t3           # 8001191C-800119E3: vertex 0
vp_light_1:                             # 800119E4
        bne     $t7, $zero, vp_return
        nop
        light_vertex $s1, $t4           # 800119EC-80011AB3: vertex 1
vp_return:                              # 80011AB4
        lw      $fp, 0($sp)
        lw      $v0, 4($sp)
        jr      $ra
        addiu   $sp, $sp, 8
