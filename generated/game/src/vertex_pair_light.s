# The vertex-pair lighting 0x800116C4-0x80011AC3: the world face builder's point light on
# vertices 0 and 1 of its triangle record at 0x1F800014. For each vertex within the light's
# squared radius R (the light record 0x800B74A0: red, green, blue, box half-size, R at +8) it
# darkens the vertex's stored colour by up to an eighth per channel when the switch word
# 0x800B7478 is on, then adds the light's colour weighted by 1 - d^2 / R to s0 or s1, each
# channel clamped at 255. Both radius tests of a pass are made before its first vertex.
#   in:  s3 = 0x1F800000, fp vertex colour table, s0 s1 the two vertex colours
#   out: s0 s1; v1 t0-t9 HI LO and the GTE's IR, MAC and FLAG clobbered
# Slots without effect (nop) stand before each SQR and after each multiply and divide; no
# instruction reads the register the one before it loaded.
        .org    0x16C4
        .globl  vertex_pair_light
vertex_pair_light:                      # 800116C4
        addiu   $sp, $sp, -8
        sw      $fp, 0($sp)
        sw      $v0, 4($sp)
        lh      $t0, 0x14($s3)          # vertex 0
        lh      $t1, 0x16($s3)
        lh      $t2, 0x18($s3)
        lh      $t6, 0x388($s3)         # the light's position
        lh      $t7, 0x38A($s3)
        lh      $t8, 0x38C($s3)
        subu    $t0, $t0, $t6
        subu    $t1, $t1, $t7
        subu    $t2, $t2, $t8
        mtc2    $t0, $9                 # IR1
        mtc2    $t1, $10                # IR2
        mtc2    $t2, $11                # IR3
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
        lui     $t9, 0x800B
        lw      $t9, 0x7478($t9)        # darkening switch
        mfc2    $t4, $25
        mfc2    $t5, $26
        mfc2    $t6, $27
        addu    $t4, $t4, $t5
        beq     $t9, $zero, vp_light
        addu    $t4, $t4, $t6           # D1
        lhu     $t0, 0x3F8($s3)         # 80011768: the two stored colour words
        lhu     $t1, 0x3FA($s3)
        lui     $v1, 0x800B
        addiu   $v1, $v1, 0x74A0        # light record
        lw      $t6, 8($v1)             # R
        addu    $t0, $t0, $fp
        addu    $t1, $t1, $fp
        sltu    $t7, $t6, $t3
        bne     $t7, $zero, vp_dark_1
        sltu    $t7, $t6, $t4
        lw      $v0, 0($t0)             # 80011790: darken vertex 0
        lui     $t8, 1
        sll     $t3, $t3, 8
        sra     $t9, $t6, 8
        div     $zero, $t3, $t9
        nop
        mflo    $t9
        subu    $fp, $t8, $t9
        sra     $fp, $fp, 3             # f = (0x10000 - q) >> 3
        andi    $t9, $v0, 0xFF
        mult    $t9, $fp
        nop
        mflo    $t8
        sra     $t8, $t8, 16
        subu    $t9, $t9, $t8
        slti    $t8, $t9, 1
        beq     $t8, $zero, vp_dark_0g
        srl     $t3, $t3, 8
        ori     $t9, $zero, 1           # 800117D8
vp_dark_0g:                             # 800117DC
        sb      $t9, 0($t0)
        srl     $v0, $v0, 8
        andi    $t9, $v0, 0xFF
        mult    $t9, $fp
        nop
        mflo    $t8
        sra     $t8, $t8, 16
        subu    $t9, $t9, $t8
        slti    $t8, $t9, 1
        beq     $t8, $zero, vp_dark_0b
        nop
        ori     $t9, $zero, 1           # 80011808
vp_dark_0b:                             # 8001180C
        sb      $t9, 1($t0)
        srl     $v0, $v0, 8
        andi    $t9, $v0, 0xFF
        mult    $t9, $fp
        nop
        mflo    $t8
        sra     $t8, $t8, 16
        subu    $t9, $t9, $t8
        slti    $t8, $t9, 1
        beq     $t8, $zero, vp_dark_0s
        nop
        ori     $t9, $zero, 1           # 80011838
vp_dark_0s:                             # 8001183C
        sb      $t9, 2($t0)
vp_dark_1:                              # 80011840
        bne     $t7, $zero, vp_light
        nop
        lw      $v0, 0($t1)             # 80011848: darken vertex 1
        lui     $t8, 1
        sll     $t4, $t4, 8
        srl     $t9, $t6, 8
        div     $zero, $t4, $t9
        nop
        mflo    $t9
        subu    $fp, $t8, $t9
        sra     $fp, $fp, 3
        andi    $t9, $v0, 0xFF
        mult    $t9, $fp
        nop
        mflo    $t8
        sra     $t8, $t8, 16
        subu    $t9, $t9, $t8
        slti    $t8, $t9, 1
        beq     $t8, $zero, vp_dark_1g
        srl     $t4, $t4, 8
        ori     $t9, $zero, 1           # 80011890
vp_dark_1g:                             # 80011894
        sb      $t9, 0($t1)
        srl     $v0, $v0, 8
        andi    $t9, $v0, 0xFF
        mult    $t9, $fp
        nop
        mflo    $t8
        sra     $t8, $t8, 16
        subu    $t9, $t9, $t8
        slti    $t8, $t9, 1
        beq     $t8, $zero, vp_dark_1b
        nop
        ori     $t9, $zero, 1           # 800118C0
vp_dark_1b:                             # 800118C4
        sb      $t9, 1($t1)
        srl     $v0, $v0, 8
        andi    $t9, $v0, 0xFF
        mult    $t9, $fp
        nop
        mflo    $t8
        sra     $t8, $t8, 16
        subu    $t9, $t9, $t8
        slti    $t8, $t9, 1
        beq     $t8, $zero, vp_dark_1s
        nop
        ori     $t9, $zero, 1           # 800118F0
vp_dark_1s:                             # 800118F4
        sb      $t9, 2($t1)
vp_light:                               # 800118F8: the light's colour, R read again
        lui     $v1, 0x800B
        addiu   $v1, $v1, 0x74A0
        lw      $t6, 8($v1)
        nop
        nop
        nop
        sltu    $t7, $t6, $t3
        bne     $t7, $zero, vp_light_1
        sltu    $t7, $t6, $t4
        lui     $t8, 1                  # 8001191C: vertex 0
        sll     $t3, $t3, 8
        srl     $t9, $t6, 8
        div     $zero, $t3, $t9
        nop
        lbu     $t9, 0($v1)             # red
        mflo    $t3
        subu    $t8, $t8, $t3           # w = 0x10000 - q
        nop
        multu   $t8, $t9
        nop
        andi    $t3, $s0, 0xFF
        mflo    $t9
        srl     $t9, $t9, 16
        addu    $t3, $t3, $t9
        sltiu   $t9, $t3, 0x100
        bne     $t9, $zero, vp_light_0g
        addu    $v0, $t3, $zero
        ori     $v0, $zero, 0xFF        # 80011964
vp_light_0g:                            # 80011968
        lbu     $t9, 1($v1)             # green
        srl     $s0, $s0, 8
        andi    $t3, $s0, 0xFF
        multu   $t8, $t9
        nop
        nop
        mflo    $t9
        srl     $t9, $t9, 16
        addu    $t3, $t3, $t9
        sltiu   $t9, $t3, 0x100
        bne     $t9, $zero, vp_light_0b
        nop
        ori     $t3, $zero, 0xFF        # 80011998
vp_light_0b:                            # 8001199C
        sll     $t3, $t3, 8
        or      $v0, $v0, $t3
        lbu     $t9, 2($v1)             # blue
        srl     $s0, $s0, 8
        andi    $t3, $s0, 0xFF
        multu   $t8, $t9
        nop
        nop
        mflo    $t9
        srl     $t9, $t9, 16
        addu    $t3, $t3, $t9
        sltiu   $t9, $t3, 0x100
        bne     $t9, $zero, vp_light_0s
        nop
        ori     $t3, $zero, 0xFF        # 800119D4
vp_light_0s:                            # 800119D8
        sll     $t3, $t3, 16
        or      $v0, $v0, $t3
        addu    $s0, $v0, $zero
vp_light_1:                             # 800119E4
        bne     $t7, $zero, vp_return
        nop
        lui     $t8, 1                  # 800119EC: vertex 1
        sll     $t4, $t4, 8
        srl     $t9, $t6, 8
        div     $zero, $t4, $t9
        nop
        lbu     $t9, 0($v1)
        mflo    $t3
        subu    $t8, $t8, $t3
        nop
        multu   $t8, $t9
        nop
        andi    $t3, $s1, 0xFF
        mflo    $t9
        srl     $t9, $t9, 16
        addu    $t3, $t3, $t9
        sltiu   $t9, $t3, 0x100
        bne     $t9, $zero, vp_light_1g
        addu    $v0, $t3, $zero
        ori     $v0, $zero, 0xFF        # 80011A34
vp_light_1g:                            # 80011A38
        lbu     $t9, 1($v1)
        srl     $s1, $s1, 8
        andi    $t3, $s1, 0xFF
        multu   $t8, $t9
        nop
        nop
        mflo    $t9
        srl     $t9, $t9, 16
        addu    $t3, $t3, $t9
        sltiu   $t9, $t3, 0x100
        bne     $t9, $zero, vp_light_1b
        nop
        ori     $t3, $zero, 0xFF        # 80011A68
vp_light_1b:                            # 80011A6C
        sll     $t3, $t3, 8
        or      $v0, $v0, $t3
        lbu     $t9, 2($v1)
        srl     $s1, $s1, 8
        andi    $t3, $s1, 0xFF
        multu   $t8, $t9
        nop
        nop
        mflo    $t9
        srl     $t9, $t9, 16
        addu    $t3, $t3, $t9
        sltiu   $t9, $t3, 0x100
        bne     $t9, $zero, vp_light_1s
        nop
        ori     $t3, $zero, 0xFF        # 80011AA4
vp_light_1s:                            # 80011AA8
        sll     $t3, $t3, 16
        or      $v0, $v0, $t3
        addu    $s1, $v0, $zero
vp_return:                              # 80011AB4
        lw      $fp, 0($sp)
        lw      $v0, 4($sp)
        jr      $ra
        addiu   $sp, $sp, 8
