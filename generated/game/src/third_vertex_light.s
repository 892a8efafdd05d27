# The third-vertex point light 0x80011AC4-0x80011D07: the light of the vertex-pair lighting for
# vertex 2 of the triangle record at 0x1F800014, into s2. Within the squared radius it darkens
# the vertex's stored colour (switch word 0x800B7478 on), then adds the light's colour weighted
# by 1 - d^2 / R, each channel clamped at 255. After a darkening d^2 goes on as its low 24 bits.
#   in:  s3 = 0x1F800000, fp vertex colour table, s2 the vertex colour, 0x1F8003FC its reference
#   out: s2; v1 t0-t9 HI LO and the GTE's IR, MAC and FLAG clobbered
# The globals are those of the copy being assembled (render_core_globals.s). Slots without
# effect (nop) stand before and after the SQR and in the steps of
# point_light_macros.s; no instruction reads the register the one before it loaded.
        .include "render_core_globals.s"
        .org    0x1AC4
        .globl  third_vertex_light
third_vertex_light:                     # 80011AC4
        light_distance 0x24             # vertex 2
        nop
        nop
        .word   0x4AA00428              # SQR (lm = 1)
        lui     $t9, %hi(rc_darkening)
        lw      $t9, %lo(rc_darkening)($t9)  # darkening switch
        nop
        nop
        mfc2    $t3, $25                # MAC1
        mfc2    $t4, $26                # MAC2
        mfc2    $t5, $27                # MAC3
        addu    $t3, $t3, $t4
        beq     $t9, $zero, tv_light
        addu    $t3, $t3, $t5           # d^2
        lhu     $t0, 0x3FC($s3)         # 80011B34: the stored colour word
        lui     $v1, %hi(rc_light_params)
        addiu   $v1, $v1, %lo(rc_light_params)  # light record
        andi    $t0, $t0, 0x1FFF
        sll     $t0, $t0, 2
        lw      $t6, 8($v1)             # R
        addu    $t0, $t0, $fp
        sltu    $t7, $t6, $t3
        bne     $t7, $zero, tv_light
        sltu    $t7, $t6, $t4
        darken_vertex $t0, $t3, sra     # 80011B5C-80011C0B
tv_light:                               # 80011C0C: the light's colour, R read again
        lui     $v1, %hi(rc_light_params)
        addiu   $v1, $v1, %lo(rc_light_params)
        lw      $t6, 8($v1)
        nop
        nop
        nop
        sltu    $t7, $t6, $t3
        bne     $t7, $zero, tv_return
        nop
        light_vertex $s2, $t3           # 80011C30-80011CF7
tv_return:                              # 80011CF8
        lw      $fp, 0($sp)
        lw      $v0, 4($sp)
        jr      $ra
        addiu   $sp, $sp, 8
