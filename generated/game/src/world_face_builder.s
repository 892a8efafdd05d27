# The world face builder 0x80010CF0-0x8001141F: walks the visible node list from its last entry
# down, projects each face record's triangle strip through the GTE screen FIFO (RTPT at a record
# start, one RTPS per strip step), has each triangle tested by the per-face test 0x80011424,
# colours, lights and depth-cues it and emits a 10-word GP0 0x34/0x36 packet linked at the head
# of its ordering-table entry, or hands it to the triangle subdivider 0x80010000 when vertices
# are near.
#   in:  a0 packet cursor, a1 packet buffer limit, a2 level record, a3 ordering table
#   out: v0 = a0 = the advanced cursor; ra, k1, s0-s7 and fp restored from the scratchpad
# All working state is s3-relative in the scratchpad (s3 = 0x1F800000): the current triangle
# record at +0x14, the light box at +0x388, the save area at +0x3B8, the walk's counters and
# table addresses at +0x3EC-+0x3F4. Globals read: 0x800B74B4 node count, 0x800B74B8 node list,
# 0x800B74A0 light parameters, 0x800AA178 light object, 0x800B7480 near depth limit,
# 0x800B747C subdivision depth + 1, 0x800A9340/4 clip size, 0x800A977C render parameters.
# The globals are those of the copy being assembled (render_core_globals.s: the first copy's are
# named above); the routines of this copy are reached by label or at their address + rc_code.
# Load delay slots are kept: no instruction reads the register the instruction before it loaded.
        .include "render_core_globals.s"
        .org    0xCF0
        .globl  world_face_builder
world_face_builder:                     # 80010CF0
        lui     $t0, 0x1F80
        sw      $ra, 0x3B8($t0)
        sw      $k1, 0x3BC($t0)
        sw      $s0, 0x3C0($t0)
        sw      $s1, 0x3C4($t0)
        sw      $s2, 0x3C8($t0)
        sw      $s3, 0x3CC($t0)
        sw      $s4, 0x3D0($t0)
        sw      $s5, 0x3D4($t0)
        sw      $s6, 0x3D8($t0)
        sw      $s7, 0x3DC($t0)
        sw      $fp, 0x3E0($t0)
        lui     $s3, 0x1F80
        lui     $s0, %hi(rc_node_count)
        lw      $s0, %lo(rc_node_count)($s0)
        lui     $s2, %hi(rc_light_object)
        lw      $s2, %lo(rc_light_object)($s2)  # 0 = none
        lui     $t1, %hi(rc_light_params)
        addiu   $t1, $t1, %lo(rc_light_params)
        lhu     $t2, 4($t1)             # light box half-size
        sh      $zero, 0x3AC($s3)       # accepted triangles
        sh      $zero, 0x3AE($s3)       # face-count total
        sw      $s0, 0x3EC($s3)         # node counter
        sw      $s2, 0x3F4($s3)
        beq     $s2, $zero, wfb_tables
        lw      $s1, 0x2C($a2)          # vertex table
wfb_light_box:                          # 80010D58: light position and its box
        lw      $t3, 0x220($s2)
        lw      $t4, 0x224($s2)
        lw      $t5, 0x228($s2)
        sra     $t3, $t3, 16
        sra     $t4, $t4, 16
        sra     $t5, $t5, 16
        sh      $t3, 0x388($s3)
        sh      $t4, 0x38A($s3)
        sh      $t5, 0x38C($s3)
        subu    $t6, $t3, $t2
        subu    $t7, $t4, $t2
        subu    $t8, $t5, $t2
        sh      $t6, 0x38E($s3)
        sh      $t7, 0x390($s3)
        sh      $t8, 0x392($s3)
        addu    $t6, $t3, $t2
        addu    $t7, $t4, $t2
        addu    $t8, $t5, $t2
        sh      $t6, 0x394($s3)
        sh      $t7, 0x396($s3)
        sh      $t8, 0x398($s3)
wfb_tables:                             # 80010DAC
        lui     $t9, %hi(rc_near_limit)
        lw      $t9, %lo(rc_near_limit)($t9)
        lw      $t0, 8($a2)             # sub record
        sw      $s1, 0x3F0($s3)
        sw      $t9, 0x39C($s3)
        lw      $fp, 0x18($t0)          # vertex colour table
        lw      $t1, 0x10($t0)          # material block
        lui     $t3, 0x1F80
        lw      $t2, 0x44($t1)
        addiu   $t3, $t3, 0x50
        sw      $t3, 0($s3)             # the subdivider's record space starts at 0x1F800050
        lui     $t9, %hi(rc_clip_base)
        addu    $t1, $t1, $t2
        sw      $t1, 0x3E8($s3)         # material table
        addiu   $t9, $t9, %lo(rc_clip_base)
        lw      $t4, 0x2208($t9)        # clip width
        lw      $t5, 0x220C($t9)        # clip height
        lui     $k1, %hi(rc_render_params)
        lw      $k1, %lo(rc_render_params)($k1)
        andi    $t4, $t4, 0xFFFF
        andi    $t5, $t5, 0xFFFF
        sh      $t4, 0x3B4($s3)
        sh      $t5, 0x3B6($s3)
        nop
wfb_node:                               # 80010E0C: the next node, from the last down
        lw      $s0, 0x3EC($s3)
        nop
        addiu   $s0, $s0, -1
        bltz    $s0, wfb_exit
        sw      $s0, 0x3EC($s3)
        addiu   $v0, $a0, 0x280         # 80010E20: room for 16 more packets?
        sltu    $v0, $v0, $a1
        beq     $v0, $zero, wfb_exit
        nop
        lui     $v0, %hi(rc_node_list)  # 80010E30
        lw      $s2, 0x3F4($s3)
        addiu   $v0, $v0, %lo(rc_node_list)
        sll     $t0, $s0, 2
        addu    $v0, $v0, $t0
        lw      $v1, 0($v0)             # the node
        beq     $s2, $zero, wfb_faces
        nop
        jal     0x80011D08 + rc_code    # 80010E50: light box overlap test (v1 = node)
        nop
        sb      $v0, 0x3FE($s3)         # 80010E58
wfb_faces:                              # 80010E5C
        lw      $t0, 0x0C($v1)          # face count
        lw      $v0, 0x18($v1)          # first face record
        beq     $t0, $zero, wfb_node
        lhu     $t8, 0x3AE($s3)
        nop                             # 80010E6C
        addu    $t8, $t8, $t0
        sh      $t8, 0x3AE($s3)
wfb_record:                             # 80010E78: a face record at v0
        addiu   $t0, $a0, 0x280
        sltu    $t0, $t0, $a1
        beq     $t0, $zero, wfb_exit
        lw      $s4, 0($v0)             # vertex references 0 and 1
        lhu     $s6, 4($v0)             # 80010E88: vertex reference 2
        andi    $t1, $s4, 0x1FFF        # i0
        srl     $t2, $s4, 16
        lw      $t3, 0x3F0($s3)         # vertex table
        andi    $t2, $t2, 0x1FFF        # i1
        sll     $t4, $t1, 2
        sll     $t5, $t2, 2
        andi    $t6, $s6, 0x1FFF        # i2
        sh      $t4, 0x3F8($s3)
        sh      $t5, 0x3FA($s3)
        sb      $zero, 0x3FF($s3)       # the record's first pair is not lit yet
        sll     $t7, $t1, 3
        addu    $t7, $t7, $t3
        lhu     $t8, 4($t7)
        lw      $t9, 0($t7)
        sll     $t7, $t2, 3
        mtc2    $t8, $1                 # VZ0
        mtc2    $t9, $0                 # VXY0
        sw      $t9, 0x14($s3)
        sh      $t8, 0x18($s3)
        addu    $t7, $t7, $t3
        lhu     $t8, 4($t7)
        lw      $t9, 0($t7)
        sll     $t7, $t6, 3
        mtc2    $t8, $3                 # VZ1
        mtc2    $t9, $2                 # VXY1
        sw      $t9, 0x1C($s3)
        sh      $t8, 0x20($s3)
        addu    $t7, $t7, $t3
        lhu     $t8, 4($t7)
        lw      $t9, 0($t7)
        addu    $t4, $t4, $fp
        mtc2    $t8, $5                 # VZ2
        mtc2    $t9, $4                 # VXY2
        sw      $t9, 0x24($s3)
        sh      $t8, 0x28($s3)
        lw      $s0, 0($t4)             # colours of vertices 0, 1, 2
        addu    $t5, $t5, $fp
        lw      $s1, 0($t5)
        sll     $t6, $t6, 2
        addu    $t6, $t6, $fp
        lw      $s2, 0($t6)
        .word   0x4A280030              # RTPT (sf = 1)
        lhu     $t0, 6($v0)             # material index
        lw      $t1, 0x3E8($s3)
        sll     $t2, $t0, 3
        sll     $t0, $t0, 2
        addu    $t0, $t0, $t2
        addu    $t0, $t0, $t1
        lw      $s4, 0($t0)             # uv0, CLUT id
        lw      $s5, 4($t0)             # uv1, texture page
        lhu     $at, 8($t0)             # uv2
        lw      $t8, 0xD8($k1)          # colour substitution switch
        addiu   $s7, $v0, 8             # the first strip word
        nop
        nop
        beq     $t8, $zero, wfb_triangle
        lui     $t7, 0xFF
        ori     $t7, $t7, 0xFF          # 80010F70: B = 0 and R < 0x28 is substituted
        and     $t9, $s0, $t7
        sltiu   $t9, $t9, 0x28
        lui     $t6, 0xFF00
        beq     $t9, $zero, wfb_subst_1
        and     $t9, $s1, $t7
        andi    $v1, $s0, 0xFF          # 80010F88
        sll     $t4, $v1, 4
        sll     $v1, $v1, 2
        addu    $v1, $v1, $t4
        addu    $v1, $v1, $k1
        addiu   $v1, $v1, 0xDC
        lw      $t4, 0x0C($v1)
        lui     $t5, 0xFF
        ori     $t5, $t5, 0xFFFF
        and     $s0, $s0, $t6
        and     $t4, $t4, $t5
        or      $s0, $s0, $t4
wfb_subst_1:                            # 80010FB8
        sltiu   $t9, $t9, 0x28
        beq     $t9, $zero, wfb_triangle
        andi    $v1, $s1, 0xFF
        sll     $t4, $v1, 4             # 80010FC4
        sll     $v1, $v1, 2
        addu    $v1, $v1, $t4
        addu    $v1, $v1, $k1
        addiu   $v1, $v1, 0xDC
        lw      $t4, 0x0C($v1)
        lui     $t5, 0xFF
        ori     $t5, $t5, 0xFFFF
        and     $s1, $s1, $t6
        and     $t4, $t4, $t5
        or      $s1, $s1, $t4
wfb_triangle:                           # 80010FF0: one triangle of the strip
        addiu   $t0, $a0, 0x280
        sltu    $t0, $t0, $a1
        beq     $t0, $zero, wfb_exit
        sh      $s6, 0x3FC($s3)
        jal     face_test               # 80011000: per-face test
        nop
        bne     $v0, $zero, wfb_accepted # 80011008
        nop
        .word   0x4A180001              # 80011010: RTPS (sf = 1): the window moves on
        j       wfb_strip
        nop
wfb_accepted:                           # 8001101C
        lhu     $t0, 0x3AC($s3)
        lw      $t8, 0xD8($k1)
        addiu   $t0, $t0, 1
        sh      $t0, 0x3AC($s3)
        beq     $t8, $zero, wfb_light
        lui     $t7, 0xFF
        ori     $t7, $t7, 0xFF          # 80011034
        and     $t9, $s2, $t7
        sltiu   $t9, $t9, 0x28
        lui     $t6, 0xFF00
        beq     $t9, $zero, wfb_light
        andi    $v1, $s2, 0xFF
        sll     $t4, $v1, 4             # 8001104C
        sll     $v1, $v1, 2
        addu    $v1, $v1, $t4
        addu    $v1, $v1, $k1
        addiu   $v1, $v1, 0xDC
        lw      $t4, 0x0C($v1)
        lui     $t5, 0xFF
        ori     $t5, $t5, 0xFFFF
        and     $s2, $s2, $t6
        and     $t4, $t4, $t5
        or      $s2, $s2, $t4
wfb_light:                              # 80011078: lit only inside a light's box
        lw      $t1, 0x3F4($s3)
        nop
        beq     $t1, $zero, wfb_packet
        lbu     $t0, 0x3FE($s3)
        nop                             # 80011088
        beq     $t0, $zero, wfb_packet
        nop
        lb      $t1, 0x3FF($s3)         # 80011094
        nop
        bne     $t1, $zero, wfb_light_third
        addiu   $t1, $t1, -1
        jal     0x800116C4 + rc_code    # 800110A4: vertex-pair lighting, once per record
        sb      $t1, 0x3FF($s3)
wfb_light_third:                        # 800110AC
        jal     0x80011AC4 + rc_code    # third-vertex point light
        nop
wfb_packet:                             # 800110B4
        lw      $t0, 0x2C($s3)
        lw      $t1, 0x30($s3)
        lw      $t2, 0x34($s3)
        sw      $t0, 8($a0)
        sw      $t1, 0x14($a0)
        sw      $t2, 0x20($a0)
        addu    $t1, $s0, $zero         # c0, c1, c2
        addu    $t2, $s1, $zero
        addu    $t5, $s2, $zero
        addu    $t4, $zero, $zero       # fog level
        lhu     $t7, 0xCC($k1)          # fog start
        sltiu   $t8, $v0, 2
        beq     $t8, $zero, wfb_colours # near vertices: no depth cue
        lhu     $t3, 0x42($s3)          # depth key
        nop                             # 800110EC
        sll     $t0, $t3, 2
        sltu    $t8, $t7, $t0
        beq     $t8, $zero, wfb_colours
        nop
        lhu     $t4, 0xD4($k1)          # 80011100: fog CLUT switch
        subu    $t3, $t0, $t7
        srl     $t3, $t3, 7
        beq     $t4, $zero, wfb_cue
        sltiu   $t9, $t3, 0xF
        bne     $t9, $zero, wfb_cue     # 80011114
        addu    $t4, $t3, $zero
        ori     $t4, $zero, 0xF         # 8001111C
wfb_cue:                                # 80011120: DPCS factor 2 x (sz - F) in 0..0x1000
        lhu     $t9, 0x1A($s3)
        lhu     $t0, 0x22($s3)
        lhu     $v1, 0x2A($s3)
        mtc2    $t1, $6                 # RGBC
        subu    $t9, $t9, $t7
        sll     $t9, $t9, 1
        bgez    $t9, wfb_cue_0_high
        subu    $t0, $t0, $t7
        j       wfb_cue_0               # 80011140
        addu    $t9, $zero, $zero
wfb_cue_0_high:                         # 80011148
        sltiu   $t8, $t9, 0x1000
        bne     $t8, $zero, wfb_cue_0
        nop
        ori     $t9, $zero, 0x1000      # 80011154
wfb_cue_0:                              # 80011158
        mtc2    $t9, $8                 # IR0
        sll     $t0, $t0, 1
        nop
        .word   0x4A780010              # DPCS (sf = 1)
        bgez    $t0, wfb_cue_1_high
        subu    $v1, $v1, $t7
        j       wfb_cue_1               # 80011170
        addu    $t0, $zero, $zero
wfb_cue_1_high:                         # 80011178
        sltiu   $t8, $t0, 0x1000
        bne     $t8, $zero, wfb_cue_1
        nop
        ori     $t0, $zero, 0x1000      # 80011184
wfb_cue_1:                              # 80011188
        mfc2    $t1, $22                # RGB2: c0
        mtc2    $t2, $6
        mtc2    $t0, $8
        sll     $v1, $v1, 1
        nop
        .word   0x4A780010              # DPCS
        bgez    $v1, wfb_cue_2_high
        nop
        j       wfb_cue_2               # 800111A8
        addu    $v1, $zero, $zero
wfb_cue_2_high:                         # 800111B0
        sltiu   $t8, $v1, 0x1000
        bne     $t8, $zero, wfb_cue_2
        nop
        ori     $v1, $zero, 0x1000      # 800111BC
wfb_cue_2:                              # 800111C0
        mfc2    $t2, $22                # c1
        mtc2    $t5, $6
        mtc2    $v1, $8
        ori     $t8, $zero, 1           # c2 is read back below
        nop
        .word   0x4A780010              # DPCS
wfb_colours:                            # 800111D8
        sw      $t1, 4($a0)
        sw      $t2, 0x10($a0)
        srl     $t9, $s4, 16
        addu    $t9, $t9, $t4           # CLUT id + fog level
        sh      $t9, 0x0E($a0)
        beq     $t8, $zero, wfb_colour_2
        sw      $t1, 0x44($s3)
        mfc2    $t5, $22                # 800111F4: c2 after the depth cue
wfb_colour_2:                           # 800111F8
        sltiu   $t7, $v0, 2
        sw      $t5, 0x1C($a0)
        bne     $t7, $zero, wfb_direct
        sw      $t2, 0x48($s3)
        sw      $t5, 0x4C($s3)          # 80011208: to the subdivider
        sh      $t9, 0x3A($s3)
        sh      $s4, 0x38($s3)
        sh      $s5, 0x3C($s3)
        srl     $t6, $s5, 16
        andi    $t7, $t6, 0x4000        # semi-transparent
        andi    $t6, $t6, 0xFFF
        sh      $t6, 0x3E($s3)
        sh      $at, 0x40($s3)
        sw      $a1, 0x3A0($s3)
        sw      $a2, 0x3A4($s3)
        sw      $a3, 0x3A8($s3)
        mfc2    $t0, $0                 # the preloaded next vertex
        mfc2    $t1, $1
        lw      $t2, 0x39C($s3)
        sw      $t0, 0x3F8($s3)
        sh      $t1, 0x3FC($s3)
        lui     $v1, %hi(rc_subdiv_depth)
        lw      $v1, %lo(rc_subdiv_depth)($v1)
        sw      $t2, 0x10($s3)
        beq     $t7, $zero, wfb_subdivide
        ori     $t7, $zero, 0x34
        addiu   $t7, $t7, 2             # 80011260
wfb_subdivide:                          # 80011264
        sb      $t7, 0x47($s3)
        sw      $a3, 4($s3)
        sw      $zero, 0x0C($s3)
        sw      $sp, 0x3E4($s3)
        addu    $a1, $a0, $zero
        srl     $a2, $v0, 1             # near-vertex flags
        addiu   $a3, $v1, -1
        addiu   $sp, $s3, 0x384
        jal     triangle_subdivider
        addiu   $a0, $s3, 0x14
        lw      $sp, 0x3E4($s3)         # 8001128C
        lw      $a1, 0x3A0($s3)
        addu    $a0, $v0, $zero
        lw      $t0, 0x30($s3)
        lw      $t1, 0x34($s3)
        lhu     $t2, 0x22($s3)
        lhu     $t3, 0x2A($s3)
        lw      $t4, 0x3F8($s3)
        lhu     $t5, 0x3FC($s3)
        mtc2    $t0, $13                # SXY1
        mtc2    $t1, $14                # SXY2
        mtc2    $t2, $18                # SZ2
        mtc2    $t3, $19                # SZ3
        mtc2    $t4, $0                 # VXY0
        mtc2    $t5, $1                 # VZ0
        lw      $a2, 0x3A4($s3)
        nop
        .word   0x4A180001              # RTPS
        lw      $a3, 0x3A8($s3)
        j       wfb_strip
        nop
wfb_direct:                             # 800112E0
        .word   0x4A180001              # RTPS
        lhu     $t0, 0x42($s3)
        lui     $t9, 0x0900
        lui     $t6, 0xFF
        srl     $t0, $t0, 2
        sll     $t0, $t0, 2
        addu    $t0, $t0, $a3           # its ordering-table entry
        ori     $t6, $t6, 0xFFFF
        lw      $t1, 0($t0)
        srl     $t7, $s5, 16
        and     $t2, $a0, $t6
        or      $t1, $t1, $t9
        andi    $t7, $t7, 0x4000
        sw      $t1, 0($a0)
        sw      $t2, 0($t0)
        sw      $s5, 0x18($a0)
        sh      $at, 0x24($a0)
        ori     $t8, $zero, 0x34
        beq     $t7, $zero, wfb_direct_end
        sh      $s4, 0x0C($a0)
        ori     $t8, $zero, 0x36        # 80011330
wfb_direct_end:                         # 80011334
        sb      $t8, 7($a0)
        addiu   $a0, $a0, 0x28
wfb_strip:                              # 8001133C: s6 = the next strip word
        lui     $t0, 0x1FFF
        ori     $t0, $t0, 0x1FFF
        beq     $t0, $s6, wfb_node      # the node's list ends
        ori     $t0, $zero, 0x1FFF
        andi    $t8, $s6, 0x1FFF        # 8001134C
        beq     $t0, $t8, wfb_next_record
        andi    $t0, $s6, 0x8000
        beq     $t0, $zero, wfb_shift   # 80011358
        lw      $t2, 0x24($s3)
        lhu     $t3, 0x28($s3)          # 80011360: (old 2, old 1, new)
        sw      $t2, 0x14($s3)
        sh      $t3, 0x18($s3)
        j       wfb_new_vertex
        addu    $s0, $s2, $zero
wfb_shift:                              # 80011374: (old 1, old 2, new)
        lw      $t0, 0x1C($s3)
        lhu     $t1, 0x20($s3)
        lhu     $t3, 0x28($s3)
        sw      $t0, 0x14($s3)
        sh      $t1, 0x18($s3)
        sw      $t2, 0x1C($s3)
        sh      $t3, 0x20($s3)
        addu    $s0, $s1, $zero
        addu    $s1, $s2, $zero
wfb_new_vertex:                         # 80011398
        mfc2    $t0, $0                 # VXY0
        mfc2    $t1, $1                 # VZ0
        sll     $t2, $t8, 2
        addu    $t2, $t2, $fp
        lw      $s2, 0($t2)
        lw      $t3, 0x3E8($s3)
        srl     $t4, $s6, 16
        sll     $t5, $t4, 3
        sll     $t4, $t4, 2
        addu    $t4, $t4, $t5
        addu    $t4, $t4, $t3
        lw      $s4, 0($t4)
        lw      $s5, 4($t4)
        lhu     $at, 8($t4)
        sw      $t0, 0x24($s3)
        sh      $t1, 0x28($s3)
        j       wfb_triangle
        addiu   $s7, $s7, 4
wfb_next_record:                        # 800113E0
        j       wfb_record
        addiu   $v0, $s7, 4
wfb_exit:                               # 800113E8
        addu    $v0, $a0, $zero
        lui     $t0, 0x1F80
        lw      $ra, 0x3B8($t0)
        lw      $k1, 0x3BC($t0)
        lw      $s0, 0x3C0($t0)
        lw      $s1, 0x3C4($t0)
        lw      $s2, 0x3C8($t0)
        lw      $s3, 0x3CC($t0)
        lw      $s4, 0x3D0($t0)
        lw      $s5, 0x3D4($t0)
        lw      $s6, 0x3D8($t0)
        lw      $s7, 0x3DC($t0)
        jr      $ra
        lw      $fp, 0x3E0($t0)
