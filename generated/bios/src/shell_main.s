# The boot shell's main routine (RAM 0x80030064-0x80030C5F, ROM 0x1FC0A564): start-up, the frame
# loop (closing control, animation tracks, time counters, the spinning solid, the disc probe's
# step and reactions, the frame wait, the clear, the outline flash, the faces) and the closing.
# One routine: every call's return and every branch target is a label of it, and its blocks
# start exactly at the routine's listed resume points (`at` pads with NOPs up to each; a point
# that no branch reaches is in the manifest's `incoming` list). The frame loop runs from its
# head 0x80030168 through the opening form, the probe, the outline and the faces (up to
# 0x800307CF); the spin form, the probe's found and withdrawn reactions and the visible-face list
# with its sort lie after the tracks' per-kind writes (0x800307D0-0x80030873), from 0x80030874.
#
# s3 = s4 = s5 = s6 = 0x80040000 (the base of the state words below), s1 = the face values;
# s0 = the video-standard flag in the start-up, then the list of visible faces; s7 = the
# one-second flag of the pass; s2 and fp walk the vertex, normal and point tables.

# Offsets from 0x80040000
        .set    M_FOUND, 0x4da4                 # found flag
        .set    M_GIVEN_UP, 0x4da8              # given-up flag
        .set    M_CLOSE_COUNT, 0x4dac           # closing frames
        .set    M_CLOSING, 0x4db0               # closing flag
        .set    M_Y_ANGLE, 0x4db4
        .set    M_X_ANGLE, 0x4db8
        .set    M_Z_ACCEL, 0x4dbc
        .set    M_Y_ACCEL, 0x4dc0
        .set    M_X_ACCEL, 0x4dc4
        .set    M_SHADE, 0x4dc8
        .set    M_LIGHT, 0x4dcc
        .set    M_BACK, 0x4dd0
        .set    M_STEP, 0x4dd4
        .set    M_FPS, 0x4dd8
        .set    M_SECOND, 0x4ddc                # one-second flag
        .set    M_FRAMES, 0x4de0                # frame counter
        .set    M_OUTLINE_Q, 0x4de4             # outline frame counter
        .set    M_OUTLINE_N, 0x4de8             # outline point count
        .set    M_VALUES, 0x4dec
        .set    M_POINTS, 0x4e04
        .set    M_HULL, 0x4e44
        .set    M_NORMALS, 0x3624
        .set    M_FACES, 0x366c
        .set    M_VERTICES, 0x36cc
        .set    M_TRACKS, 0x3c74
        .set    M_TRACKS_END, 0x3d1c
        .set    M_SCALE, 0x3d1c
        .set    M_Z_ANGLE, 0x3d20
        .set    M_Z_VEL, 0x3d24
        .set    M_Y_VEL, 0x3d28
        .set    M_X_VEL, 0x3d2c

# Routines called
        .set    R_PRINT, 0x80033b50             # kernel call A 0x3F
        .set    R_COSINES, 0x800313cc
        .set    R_PHASE, 0x80031c10
        .set    R_DISPLAY, 0x80031694
        .set    R_MUSIC_START, 0x80032740
        .set    R_MUSIC_STOP, 0x80032874
        .set    R_SECTION_FLASH, 0x8003288c
        .set    R_SECTION_BACK, 0x800328ec
        .set    R_SECTION_CLOSE, 0x80032920
        .set    R_SECTION_GIVEN_UP, 0x80032978
        .set    R_PROBE_START, 0x80030d18
        .set    R_SERVICE, 0x80030db0
        .set    R_GIVEN_UP, 0x80030d50
        .set    R_FOUND, 0x80030d80
        .set    R_STATE15, 0x80030d98
        .set    R_VBLANK, 0x800315a8
        .set    R_POLL, 0x80031dac
        .set    R_CLEAR, 0x8003144c
        .set    R_VERTEX, 0x80031bdc
        .set    R_HULL, 0x800319ac
        .set    R_BLEND, 0x80031dc8
        .set    R_ROTATION, 0x80031ec0
        .set    R_PRODUCT, 0x80031fa8
        .set    R_SCALE, 0x80032328
        .set    R_TRANSFORM, 0x80032470
        .set    R_THIRD, 0x800325b0
        .set    R_DIVIDE, 0x80032620

# Pads with NOPs up to the RAM address `addr` (a block start of the routine); fails when the
# code before it runs past it.
        .macro  at addr
        .if     (\addr - SBASE) < (. - shell_origin) + (0x80030064 - SBASE)
        .error  "main routine code past a resume point"
        .endif
        .rept   ((\addr - SBASE) - (. - shell_origin) - (0x80030064 - SBASE)) / 4
        nop
        .endr
m_\addr:
        .endm

        .org    0x80030064 - SBASE
shell_origin:
shell_main:
        addiu   $sp, $sp, -0xd0
        sw      $ra, 0xcc($sp)
        sw      $fp, 0xc8($sp)
        sw      $s7, 0xc4($sp)
        sw      $s6, 0xc0($sp)
        sw      $s5, 0xbc($sp)
        sw      $s4, 0xb8($sp)
        sw      $s3, 0xb4($sp)
        sw      $s2, 0xb0($sp)
        sw      $s1, 0xac($sp)
        sw      $s0, 0xa8($sp)
        lui     $a0, %hi(SHELL_TEXT_START)
        jal     R_PRINT
        addiu   $a0, $a0, %lo(SHELL_TEXT_START)
        at      0x8003009c
        addiu   $a0, $zero, 1
        syscall                         # enter the critical section
        sw      $v0, 0xa0($sp)
        lui     $v0, 0xbfc8
        lb      $v0, -0xae($v0)         # region byte at 0xBFC7FF52
        lui     $s3, 0x8004
        addiu   $v1, $zero, 0x45        # "E": 50 frames per second
        xor     $t0, $v0, $v1
        sltiu   $s0, $t0, 1             # video-standard flag
        bne     $t0, $zero, m_0x800300cc
        addiu   $t1, $zero, 60
        at      0x800300c8
        addiu   $t1, $zero, 50
        at      0x800300cc
        or      $s4, $s3, $zero
        jal     R_COSINES
        sw      $t1, M_FPS($s3)
        at      0x800300d8
        lw      $t1, M_FPS($s3)
        lui     $t0, 0x0400
        bne     $t1, $zero, m_0x800300ec
        divu    $zero, $t0, $t1
        at      0x800300e8
        break   7
        at      0x800300ec
        mflo    $t0
        sw      $t0, M_STEP($s3)        # 0x04000000 / F
        sh      $zero, M_SHADE($s3)     # all three colours black
        sb      $zero, M_SHADE + 2($s3)
        lw      $t0, M_SHADE($s3)
        or      $s5, $s3, $zero
        sw      $t0, M_LIGHT($s3)
        sw      $t0, M_BACK($s3)
        addiu   $t0, $s3, M_SHADE
        sw      $t0, 0x8c($sp)
        or      $s6, $s3, $zero
        at      0x80030124
        jal     R_PHASE
        or      $a0, $zero, $zero
        at      0x8003012c
        jal     R_DISPLAY
        or      $a0, $s0, $zero
        at      0x80030134
        jal     R_MUSIC_START
        nop
        at      0x8003013c
        jal     R_PROBE_START
        nop
        at      0x80030144
        lui     $t0, 0x1f80
        lui     $t1, 0x0300
        sw      $t1, 0x1814($t0)        # display on
        sw      $s3, 0x98($sp)
        addiu   $s1, $s3, M_VALUES
        addiu   $t0, $s3, M_FACES
        sw      $t0, 0x9c($sp)

# ---- 1. Closing control (c and F stay in t8 and t9 across the phase set-up, which keeps the
# t registers) ----
        at      0x80030168
shell_main_loop:
        sw      $s3, 0x94($sp)
        lw      $t8, M_CLOSING($s3)
        lw      $t9, M_SECOND($s3)
        nop
        beq     $t8, $zero, shell_main_tracks
        nop
        at      0x80030180
        nop
        nop
        beq     $t9, $zero, shell_main_tracks
        nop
        at      0x80030190
        lw      $t8, M_CLOSE_COUNT($s3) # c
        lw      $t9, M_FPS($s3)
        addiu   $t0, $t8, 1
        sw      $t0, M_CLOSE_COUNT($s3)
        bne     $t8, $zero, shell_main_close_f
        nop
        at      0x800301a8
        jal     R_PHASE
        addiu   $a0, $zero, 1
        at      0x800301b0
        addiu   $t0, $zero, 2503
        sw      $t0, M_Z_ACCEL($s3)
        sw      $t0, M_Y_ACCEL($s3)
        sw      $t0, M_X_ACCEL($s3)
        nop
        b       shell_main_tracks_t1
        addiu   $t1, $s3, M_TRACKS
        at      0x800301cc
shell_main_closed:                      # the closing's other passes come back here
        nop

# ---- 2. Animation tracks (0x800301D0-0x8003028B): t1 the track, t2 its progress; the per-kind
# writes are at 0x800307D0 ----
        at      0x800301d0
shell_main_tracks:
        addiu   $t1, $s3, M_TRACKS
shell_main_tracks_t1:                   # 0x800301D4
        addiu   $t4, $s3, M_TRACKS_END
        lui     $t3, 0x0100
        addiu   $t6, $t3, 1
        addiu   $t5, $zero, 2
        addiu   $t7, $zero, 3
        at      0x800301e8
shell_main_track:
        lw      $t0, 16($t1)            # step
        lw      $t2, 12($t1)            # progress
        beq     $t0, $zero, shell_main_track_next
        nop
        at      0x800301f8
        slt     $v0, $t2, $t3
        lw      $v1, 20($t1)            # kind
        nop
        bne     $v0, $zero, shell_main_track_kind
        nop
        at      0x8003020c
        sw      $zero, 16($t1)          # complete: this is the last write
        at      0x80030210
shell_main_track_kind:
        sra     $t8, $t2, 16            # w
        nop
        beq     $v1, $t5, shell_main_kind_2
        sltu    $v0, $v1, $t7
        at      0x80030220
        beq     $v0, $zero, shell_main_kind_3
        nop
        at      0x80030228
        lw      $a0, 0($t1)             # kinds 0 and 1: ((256 - w) from + w to) >> 8
        lw      $a1, 4($t1)
        addiu   $t9, $zero, 256
        subu    $t9, $t9, $t8
        mult    $t9, $a0
        mflo    $a2
        mult    $t8, $a1
        mflo    $a3
        addu    $a2, $a2, $a3
        srl     $a2, $a2, 8
        lw      $a3, 8($t1)
        nop
        sw      $a2, 0($a3)
        at      0x80030260
shell_main_track_advance:
        lw      $t0, 16($t1)
        nop
        addu    $t8, $t2, $t0
        slt     $v0, $t8, $t6
        bne     $v0, $zero, shell_main_track_store
        nop
        at      0x80030278
        or      $t8, $t3, $zero         # clamped at 0x01000000
        at      0x8003027c
shell_main_track_store:
        sw      $t8, 12($t1)
        at      0x80030280
shell_main_track_next:
        addiu   $t1, $t1, 24
        bne     $t1, $t4, shell_main_track
        nop

# ---- 3. Time counters ----
        at      0x8003028c
        lw      $t0, M_FRAMES($s3)      # k
        lw      $t1, M_FPS($s3)
        addiu   $t2, $t0, 1
        sw      $t2, M_FRAMES($s3)
        bne     $t0, $t1, shell_main_flash_test
        nop
        at      0x800302a4
        addiu   $t2, $zero, 1
        sw      $t2, M_SECOND($s3)
        at      0x800302ac
shell_main_flash_test:
        sll     $t2, $t1, 2
        addu    $t3, $t2, $t1           # 5F
        addu    $t2, $t2, $t0           # 4F + k
        divu    $zero, $t2, $t3
        bne     $t3, $zero, m_0x800302c8
        nop
        at      0x800302c4
        break   7
        at      0x800302c8
        mfhi    $t2
        addiu   $t3, $zero, 1
        bne     $t2, $t3, shell_main_solid
        nop
        at      0x800302d8
        sw      $zero, M_OUTLINE_Q($s3)
        addiu   $a0, $s3, M_POINTS
        nop
        jal     R_HULL
        addiu   $a1, $zero, 8
        at      0x800302ec
        sw      $v0, M_OUTLINE_N($s3)
        jal     R_SECTION_FLASH
        nop

# ---- 4. The solid's matrix (at sp + 0x60), points and face values; the spin form is at
# 0x80030874 ----
        at      0x800302f8
shell_main_solid:
        addiu   $s0, $sp, 0x20
        lw      $s7, M_SECOND($s3)
        at      0x80030300
        nop
        nop
        bne     $s7, $zero, shell_main_spin
        nop
        at      0x80030310
        lw      $t0, M_FRAMES($s3)      # opening form
        lw      $t1, M_FPS($s3)
        lui     $t3, 0x0100
        lui     $t4, 0x0194
        addiu   $t0, $t0, -1            # k
        ori     $t4, $t4, 0x7ae1
        sll     $t2, $t0, 24
        sll     $t5, $t0, 8
        at      0x8003034c
        divu    $zero, $t2, $t1
        bne     $t1, $zero, m_0x8003035c
        nop
        at      0x80030358
shell_main_open_break:
        break   7
        at      0x8003035c
        mflo    $t2                     # t
        subu    $t3, $t3, $t2
        mult    $t3, $t4
        mfhi    $t6
        mflo    $t7
        sll     $t6, $t6, 8
        srl     $t7, $t7, 24
        or      $t6, $t6, $t7
        addu    $t8, $t2, $t6           # sc, kept across the rotation
        at      0x80030380
        nop
        beq     $t1, $zero, shell_main_open_break
        divu    $zero, $t5, $t1
        at      0x8003038c
        mflo    $t2                     # u
        sll     $t3, $t2, 1
        addu    $t3, $t3, $t2
        sll     $t3, $t3, 8
        srl     $t3, $t3, 8             # 3u mod 2^24
        addiu   $a1, $zero, 0x800
        subu    $a1, $a1, $t3
        at      0x800303b0
        addiu   $s2, $s3, M_VERTICES
        addiu   $fp, $s3, M_POINTS
        addiu   $a0, $sp, 0x60
        jal     R_ROTATION
        addiu   $a2, $zero, 2
        at      0x800303c4
        addiu   $a0, $sp, 0x60
        jal     R_SCALE
        or      $a1, $t8, $zero
        at      0x800303d0
shell_main_open_point:
        addiu   $a0, $sp, 0x60
        or      $a1, $s2, $zero
        nop
        jal     R_TRANSFORM
        addiu   $a2, $sp, 0x20
        at      0x800303e4
        lw      $t0, 0x20($sp)          # x
        lw      $t1, 0x24($sp)          # y
        sw      $t0, 0($fp)
        sw      $t1, 4($fp)
        addiu   $s2, $s2, 12
        addiu   $fp, $fp, 8
        addiu   $t2, $s3, M_VERTICES + 96
        bne     $s2, $t2, shell_main_open_point
        nop
        at      0x80030408
        lui     $t0, 0x0100             # opening: face 0 alone, at full weight
        sw      $t0, 0($s1)
        lui     $t0, 0xff00
        sw      $t0, 4($s1)
        sw      $t0, 8($s1)
        sw      $t0, 12($s1)
        sw      $t0, 16($s1)
        sw      $t0, 20($s1)

# ---- 5. Disc probe step and reactions; g in t8 (the found query keeps it), the flags in t1
# and t2; the found and withdrawn reactions are at 0x80030B1C ----
        at      0x80030434
shell_main_probe:
        lw      $a0, M_FPS($s3)
        jal     R_SERVICE
        nop
        at      0x80030440
        jal     R_GIVEN_UP
        lw      $t2, M_FOUND($s3)
        at      0x80030448
        jal     R_FOUND
        or      $t8, $v0, $zero         # g
        at      0x80030450
        beq     $t8, $zero, shell_main_not_given_up
        lw      $t1, M_GIVEN_UP($s3)
        at      0x80030458
        nop
        nop
        bne     $t1, $zero, shell_main_not_given_up
        nop
        at      0x80030468
        addiu   $t9, $zero, 1
        jal     R_SECTION_GIVEN_UP
        sw      $t9, M_GIVEN_UP($s3)
        at      0x80030474
        jal     R_PHASE
        addiu   $a0, $zero, 2
        at      0x8003047c
        lui     $t0, 0x1f80
        addiu   $t1, $s3, SHELL_TEXT_GIVEN_UP - 0x80040000
        b       shell_main_wait
        sw      $t1, 0x2084($t0)        # expansion 2

# ---- 6, 7. Frame wait and clear ----
        at      0x8003048c
shell_main_wait:
        addiu   $a0, $zero, 1
        lui     $a1, %hi(R_POLL)
        jal     R_VBLANK
        addiu   $a1, $a1, %lo(R_POLL)
        at      0x8003049c
        lw      $a1, M_BACK($s3)
        jal     R_CLEAR
        or      $a0, $zero, $zero

# ---- 8. Outline flash: the hull, grown and faded from the light to the background colour;
# 3q in t3 and 2F in t5 across the blend; the point loop keeps the hull pointer in t6, the
# scale in a1, the scaled point in t2 and the count in t3 across the vertex routine ----
        at      0x800304a8
        lw      $t0, M_OUTLINE_N($s3)
        nop
        nop
        beq     $t0, $zero, shell_main_faces
        or      $t2, $s1, $zero         # the face values, for the visible list
        at      0x800304bc
        lw      $t1, M_OUTLINE_Q($s3)   # q
        lw      $t2, M_FPS($s3)
        addiu   $t3, $t1, 1
        sw      $t3, M_OUTLINE_Q($s3)
        sw      $t1, 0x90($sp)
        sll     $t3, $t1, 1
        addu    $t3, $t3, $t1           # 3q
        sll     $t4, $t3, 8
        sll     $t5, $t2, 1             # 2F
        divu    $zero, $t4, $t5
        bne     $t5, $zero, m_0x800304f0
        nop
        at      0x800304ec
        break   7
        at      0x800304f0
        mflo    $t4                     # w
        sw      $t4, 0x1c($sp)
        lbu     $v0, M_BACK($s3)
        lbu     $v1, M_BACK + 1($s3)
        sw      $v0, 0x10($sp)
        lbu     $v0, M_BACK + 2($s3)
        sw      $v1, 0x14($sp)
        sw      $v0, 0x18($sp)
        lbu     $a1, M_LIGHT($s3)
        lbu     $a2, M_LIGHT + 1($s3)
        lbu     $a3, M_LIGHT + 2($s3)
        addiu   $a0, $sp, 0x60
        at      0x8003052c
        jal     R_BLEND
        nop
        at      0x80030534
shell_main_outline_ready:               # GPUSTAT bit 26
        lui     $t0, 0x1f80
        lui     $t1, 0x0400
        lw      $t2, 0x1814($t0)
        nop
        and     $t2, $t2, $t1
        nop
        beq     $t2, $zero, shell_main_outline_ready
        nop
        at      0x80030554
        lhu     $t2, 0x60($sp)
        lbu     $t4, 0x62($sp)
        lui     $t6, 0x4800
        sll     $t4, $t4, 16
        or      $t2, $t2, $t4
        or      $t2, $t2, $t6
        sw      $t2, 0x1810($t0)        # poly-line
        sll     $t6, $t3, 24
        nop
        divu    $zero, $t6, $t5
        bne     $t5, $zero, m_0x80030588
        nop
        at      0x80030584
        break   7
        at      0x80030588
        mflo    $t6                     # w'
        lui     $t4, 0x01c0
        mult    $t6, $t4
        mfhi    $t5
        mflo    $t4
        sll     $t5, $t5, 8
        srl     $t4, $t4, 24
        or      $t5, $t5, $t4
        lui     $t4, 0x0100
        subu    $t4, $t4, $t6
        addu    $a1, $t4, $t5           # scale: 1.0 + 0.75 w'
        addiu   $t6, $s3, M_HULL
        addiu   $t2, $sp, 0x20
        lw      $t3, M_OUTLINE_N($s3)
        at      0x800305c0
shell_main_outline_point:
        lw      $t4, 0($t6)
        lw      $t5, 4($t6)
        nop
        mult    $a1, $t5
        mfhi    $v0
        mflo    $v1
        sll     $v0, $v0, 8
        srl     $v1, $v1, 24
        or      $v0, $v0, $v1
        sw      $v0, 4($t2)             # y first
        mult    $a1, $t4
        mfhi    $v0
        mflo    $v1
        sll     $v0, $v0, 8
        srl     $v1, $v1, 24
        or      $v0, $v0, $v1
        sw      $v0, 0($t2)
        or      $a0, $t2, $zero
        at      0x80030608
        jal     R_VERTEX
        addiu   $t6, $t6, 8
        at      0x80030610
        addiu   $t3, $t3, -1
        addiu   $t2, $t2, 8
        bne     $t3, $zero, shell_main_outline_point
        nop
        at      0x80030620
        addiu   $a0, $sp, 0x20
        jal     R_VERTEX                # back to the first point
        nop
        at      0x8003062c
        lw      $t3, 0x90($sp)
        lui     $t0, 0x1f80
        lui     $t1, 0x5000
        ori     $t1, $t1, 0x5000
        sw      $t1, 0x1810($t0)        # terminator
        sltiu   $t3, $t3, 40
        bne     $t3, $zero, shell_main_faces
        or      $t2, $s1, $zero
        at      0x8003064c
        b       shell_main_faces
        sw      $zero, M_OUTLINE_N($s3)

# ---- 9. The visible faces, drawn shade to light (the list and its sort are at 0x80030BF8):
# s0 walks the list up to fp; the face record in t3, the points' base in t5 and GP0's base in
# t0 stay across the vertex routine ----
        at      0x80030654
shell_main_draw:
        lw      $t7, 0($s0)             # j
        addiu   $s0, $s0, 4
        sll     $t6, $t7, 2
        addu    $t6, $s1, $t6
        lh      $t2, 2($t6)             # weight: value >> 16
        lw      $t4, 0x9c($sp)
        sll     $t3, $t7, 4
        addu    $t3, $t4, $t3           # the face's indices
        sw      $t2, 0x1c($sp)
        lbu     $v0, M_LIGHT($s3)
        lbu     $v1, M_LIGHT + 1($s3)
        sw      $v0, 0x10($sp)
        lbu     $v0, M_LIGHT + 2($s3)
        sw      $v1, 0x14($sp)
        sw      $v0, 0x18($sp)
        lw      $t5, 0x8c($sp)          # the shade colour
        addiu   $a0, $sp, 0x60
        lbu     $a1, 0($t5)
        lbu     $a2, 1($t5)
        lbu     $a3, 2($t5)
        jal     R_BLEND
        nop
        at      0x800306ac
        lw      $t4, 0($t3)             # i0
        addiu   $t5, $s3, M_POINTS
        sll     $t4, $t4, 3
        lui     $t0, 0x1f80
        lui     $t1, 0x0400
        at      0x800306c4
shell_main_draw_ready:                  # GPUSTAT bit 26
        lw      $t2, 0x1814($t0)
        nop
        and     $t2, $t2, $t1
        beq     $t2, $zero, shell_main_draw_ready
        nop
        at      0x800306d8
        lhu     $t2, 0x60($sp)
        lbu     $t6, 0x62($sp)
        lui     $t7, 0x2800
        sll     $t6, $t6, 16
        or      $t2, $t2, $t6
        or      $t2, $t2, $t7
        sw      $t2, 0x1810($t0)        # four-point polygon
        jal     R_VERTEX                # points i0, i1, i3, i2
        addu    $a0, $t5, $t4
        .irp    off, 4, 12, 8
        lw      $t4, \off($t3)
        nop
        sll     $t4, $t4, 3
        jal     R_VERTEX
        addu    $a0, $t5, $t4
        .endr
        at      0x80030738
        bne     $s0, $fp, shell_main_draw
        nop
        at      0x80030740
shell_main_frame_end:
        b       shell_main_loop
        nop

# ---- The closing's passes c = F, 2F, 4F (c in t8, F in t9), the exit ----
        at      0x80030748
shell_main_close_f:
        bne     $t8, $t9, shell_main_close_2f
        sll     $t0, $t9, 1             # 2F
        at      0x80030754
        jal     R_SECTION_CLOSE
        nop
        at      0x8003075c
        jal     R_PHASE
        addiu   $a0, $zero, 3
        at      0x80030764
shell_main_close_2f:                    # F < 2F < 4F: a pass that matched goes through the rest
        nop
        bne     $t8, $t0, shell_main_close_4f
        sll     $t0, $t9, 2             # 4F
        at      0x80030770
        jal     R_PHASE
        addiu   $a0, $zero, 4
        at      0x80030778
shell_main_close_4f:
        bne     $t8, $t0, shell_main_closed
        nop
        at      0x80030780
        jal     R_MUSIC_STOP
        nop
        at      0x80030788
shell_main_exit:
        lw      $t0, 0xa0($sp)
        nop
        bne     $t0, $zero, shell_main_restore
        addiu   $a0, $zero, 2
        at      0x80030798
        syscall                         # leave the critical section
        at      0x8003079c
shell_main_restore:
        or      $v0, $zero, $zero
        lw      $s0, 0xa8($sp)
        lw      $s1, 0xac($sp)
        lw      $s2, 0xb0($sp)
        lw      $s3, 0xb4($sp)
        lw      $s4, 0xb8($sp)
        lw      $s5, 0xbc($sp)
        lw      $s6, 0xc0($sp)
        lw      $s7, 0xc4($sp)
        lw      $fp, 0xc8($sp)
        lw      $ra, 0xcc($sp)
        jr      $ra
        addiu   $sp, $sp, 0xd0

# ---- The tracks' writes by kind (0x800307D0-0x80030873), back to the progress advance ----
        at      0x800307d0
shell_main_kind_3:                      # three colour bytes through the colour blend
        bne     $v1, $t7, shell_main_track_advance
        nop
        at      0x800307d8
        lw      $a0, 8($t1)
        lbu     $a1, 0($t1)
        lbu     $a2, 1($t1)
        lbu     $a3, 2($t1)
        lbu     $v0, 4($t1)
        lbu     $v1, 5($t1)
        sw      $v0, 0x10($sp)
        lbu     $v0, 6($t1)
        sw      $v1, 0x14($sp)
        sra     $v1, $t2, 16            # w
        sw      $v0, 0x18($sp)
        sw      $v1, 0x1c($sp)
        at      0x80030810
        jal     R_BLEND
        nop
        at      0x80030818
        b       shell_main_track_advance
        nop
        at      0x80030820
shell_main_kind_2:                      # 8.24 words: (1 - p) from + p to
        lw      $a0, 0($t1)
        lw      $a1, 4($t1)
        subu    $a2, $t3, $t2
        mult    $a2, $a0
        mfhi    $a3
        mflo    $a2
        sll     $a3, $a3, 8
        srl     $a2, $a2, 24
        or      $a3, $a3, $a2
        mult    $t2, $a1
        mfhi    $a0
        mflo    $a1
        sll     $a0, $a0, 8
        srl     $a1, $a1, 24
        or      $a0, $a0, $a1
        lw      $a1, 8($t1)
        addu    $a0, $a3, $a0
        nop
        sw      $a0, 0($a1)
        b       shell_main_track_advance
        nop

# ---- The spin form: matrix, integration, wrap, points with perspective, face values ----
        at      0x80030874
shell_main_spin:
        lw      $a1, M_Z_ANGLE($s3)
        addiu   $a0, $sp, 0x60
        sra     $a1, $a1, 13
        addiu   $a2, $zero, 2
        jal     R_ROTATION
        nop
        at      0x8003088c
        lw      $a1, M_X_ANGLE($s3)
        addiu   $a0, $sp, 0x20
        sra     $a1, $a1, 13
        or      $a2, $zero, $zero
        nop
        jal     R_ROTATION
        nop
        at      0x800308a8
        addiu   $a0, $sp, 0x60
        addiu   $a1, $sp, 0x20
        addiu   $a2, $sp, 0x60
        jal     R_PRODUCT
        nop
        at      0x800308bc
        lw      $a1, M_Y_ANGLE($s3)
        addiu   $a0, $sp, 0x20
        sra     $a1, $a1, 13
        jal     R_ROTATION
        addiu   $a2, $zero, 1
        at      0x800308d0
        addiu   $a0, $sp, 0x60
        addiu   $a1, $sp, 0x20
        jal     R_PRODUCT
        addiu   $a2, $sp, 0x60
        at      0x800308e0
        lw      $a1, M_SCALE($s3)
        addiu   $a0, $sp, 0x60
        jal     R_SCALE
        nop
        at      0x800308f0
        lw      $t0, M_Z_VEL($s3)       # integrate with the velocities before this step
        lw      $t1, M_Y_VEL($s3)
        lw      $t2, M_X_VEL($s3)
        lw      $t3, M_Z_ACCEL($s3)
        lw      $t4, M_Y_ACCEL($s3)
        lw      $t5, M_X_ACCEL($s3)
        lw      $t6, M_Z_ANGLE($s3)
        lw      $t7, M_Y_ANGLE($s3)
        lw      $t8, M_X_ANGLE($s3)
        addu    $t6, $t6, $t0
        addu    $t7, $t7, $t1
        addu    $t8, $t8, $t2
        addu    $t0, $t0, $t3
        addu    $t1, $t1, $t4
        addu    $t2, $t2, $t5
        sw      $t2, M_X_VEL($s3)
        sw      $t1, M_Y_VEL($s3)
        sw      $t0, M_Z_VEL($s3)
        sw      $t8, M_X_ANGLE($s3)
        sw      $t7, M_Y_ANGLE($s3)
        sw      $t6, M_Z_ANGLE($s3)
        lui     $t9, 0x0100             # one turn
        addiu   $s2, $s3, M_VERTICES    # for the points
        addiu   $fp, $s3, M_POINTS
        addiu   $a0, $sp, 0x60
# The angles back into 0 .. 0x00FFFFFF, x, y, z: stored again only when they changed.
        at      0x8003096c
        slt     $v0, $t8, $t9
        bne     $v0, $zero, m_0x80030994
        nop
        at      0x80030978
        subu    $t8, $t8, $t9
        slt     $v0, $t8, $t9
        beq     $v0, $zero, m_0x80030978
        nop
        at      0x80030988
        sw      $t8, M_X_ANGLE($s3)
        at      0x80030994
        slt     $v0, $t7, $t9
        bne     $v0, $zero, m_0x800309bc
        nop
        at      0x800309a0
        subu    $t7, $t7, $t9
        slt     $v0, $t7, $t9
        beq     $v0, $zero, m_0x800309a0
        nop
        at      0x800309b0
        sw      $t7, M_Y_ANGLE($s3)
        at      0x800309bc
        slt     $v0, $t6, $t9
        bne     $v0, $zero, m_0x800309e0
        nop
        at      0x800309c8
        subu    $t6, $t6, $t9
        slt     $v0, $t6, $t9
        beq     $v0, $zero, m_0x800309c8
        nop
        at      0x800309d8
        sw      $t6, M_Z_ANGLE($s3)
        at      0x800309e0
        bgez    $t8, m_0x80030a04
        nop
        at      0x800309e8
        addu    $t8, $t8, $t9
        at      0x800309f4
        bltz    $t8, m_0x800309e8
        nop
        at      0x800309fc
        sw      $t8, M_X_ANGLE($s3)
        at      0x80030a04
        bgez    $t7, m_0x80030a20
        nop
        at      0x80030a0c
        addu    $t7, $t7, $t9
        bltz    $t7, m_0x80030a0c
        nop
        at      0x80030a18
        sw      $t7, M_Y_ANGLE($s3)
        at      0x80030a20
        bgez    $t6, m_0x80030a48
        nop
        at      0x80030a28
        addu    $t6, $t6, $t9
        at      0x80030a34
        bltz    $t6, m_0x80030a28
        nop
        at      0x80030a3c
        sw      $t6, M_Z_ANGLE($s3)
# Points: 12 / (13 - z) of the transformed vertex, x and y scaled by it (a0 = the matrix again
# after the division).
        at      0x80030a48
shell_main_spin_point:
        or      $a1, $s2, $zero
        jal     R_TRANSFORM
        addiu   $a2, $sp, 0x20
        at      0x80030a54
        lw      $t2, 0x28($sp)          # z
        lui     $t3, 0x0d00
        subu    $a1, $t3, $t2
        at      0x80030a64
        jal     R_DIVIDE
        lui     $a0, 0x0c00
        at      0x80030a6c
        lw      $t0, 0x20($sp)          # x
        lw      $t1, 0x24($sp)          # y
        nop
        mult    $v0, $t0
        mfhi    $t4
        mflo    $t5
        sll     $t4, $t4, 8
        srl     $t5, $t5, 24
        or      $t4, $t4, $t5
        sw      $t4, 0($fp)
        mult    $v0, $t1
        mfhi    $t4
        mflo    $t5
        sll     $t4, $t4, 8
        srl     $t5, $t5, 24
        or      $t4, $t4, $t5
        sw      $t4, 4($fp)
        addiu   $s2, $s2, 12
        addiu   $fp, $fp, 8
        addiu   $t5, $s3, M_VERTICES + 96
        at      0x80030ad0
        bne     $s2, $t5, shell_main_spin_point
        addiu   $a0, $sp, 0x60
        at      0x80030ad8
        addiu   $s2, $s3, M_NORMALS     # face values: the third rows by the normals
        or      $fp, $s1, $zero
        at      0x80030ae8
shell_main_spin_value:
        nop
        nop
        addiu   $a0, $sp, 0x60
        jal     R_THIRD
        or      $a1, $s2, $zero
        at      0x80030afc
        sw      $v0, 0($fp)
        addiu   $s2, $s2, 12
        addiu   $fp, $fp, 4
        addiu   $t0, $s3, M_FACES
        bne     $s2, $t0, shell_main_spin_value
        nop
        at      0x80030b14
        j       shell_main_probe
        nop

# ---- Step 5's reactions after the given-up one: f in v0, g in t8, the given-up flag in t1,
# the found flag in t2 ----
        at      0x80030b1c
shell_main_not_given_up:
        bne     $v0, $zero, shell_main_found
        nop
        at      0x80030b24
shell_main_back:                        # withdrawn: g = 0 and the given-up flag 1
        xori    $t3, $t1, 1
        or      $t3, $t3, $t8
        nop
        bne     $t3, $zero, shell_main_wait
        nop
        at      0x80030b38
        jal     R_SECTION_BACK
        sw      $zero, M_GIVEN_UP($s3)
        at      0x80030b40
        jal     R_PHASE
        or      $a0, $zero, $zero
        at      0x80030b48
        b       shell_main_wait
        nop

# The list's sort: a pass of exchanges up to the entry before t6, the two values compared and
# the entries exchanged without a branch (equal values keep their order).
        at      0x80030b50
shell_main_sort_step:
        lw      $t7, 0($t5)             # list[a]
        lw      $t8, 4($t5)             # list[a + 1]
        sll     $v0, $t7, 2
        sll     $v1, $t8, 2
        addu    $v0, $s1, $v0
        addu    $v1, $s1, $v1
        lw      $v0, 0($v0)
        lw      $v1, 0($v1)
        nop
        slt     $t4, $v1, $v0           # value[list[a + 1]] < value[list[a]]
        subu    $t4, $zero, $t4
        xor     $t3, $t7, $t8
        and     $t3, $t3, $t4
        xor     $t7, $t7, $t3
        xor     $t8, $t8, $t3
        sw      $t7, 0($t5)
        sw      $t8, 4($t5)
        bne     $t5, $t6, shell_main_sort_step
        addiu   $t5, $t5, 4
        at      0x80030b9c
        b       shell_main_sort_pass
        addiu   $t6, $t6, -4

        at      0x80030ba4
shell_main_found:                       # found: the found flag 0
        at      0x80030bcc
        bne     $t2, $zero, shell_main_back
        addiu   $t2, $zero, 1
        at      0x80030bd4
        jal     R_STATE15
        sw      $t2, M_FOUND($s3)
        at      0x80030bdc
        bne     $v0, $zero, shell_main_wait
        addiu   $s2, $zero, 1
        at      0x80030be4
        nop
        jal     R_PRINT
        addiu   $a0, $s3, SHELL_TEXT_FOUND - 0x80040000
        at      0x80030bf0
        b       shell_main_wait
        sw      $s2, M_CLOSING($s3)

# The visible faces: the indices j with value j > 0, from s0 on, in t1's list (t2 walks the
# values), then sorted by value ascending.
        at      0x80030bf8
shell_main_faces:
        or      $t0, $zero, $zero       # j
        or      $t1, $s0, $zero         # the list's end
        at      0x80030c08
shell_main_face_value:
        lw      $t3, 0($t2)
        addiu   $t2, $t2, 4
        at      0x80030c1c
        blez    $t3, shell_main_face_skip
        nop
        at      0x80030c24
        sw      $t0, 0($t1)
        addiu   $t1, $t1, 4
        at      0x80030c30
shell_main_face_skip:
        addiu   $t0, $t0, 1
        addiu   $t4, $zero, 6
        at      0x80030c3c
        bne     $t0, $t4, shell_main_face_value
        addiu   $t6, $t1, -8            # the last pass's last a
        at      0x80030c44
shell_main_sort_pass:                   # passes while a pair is left
        sltu    $t4, $t6, $s0
        beq     $t4, $zero, shell_main_sort_step
        or      $t5, $s0, $zero
        at      0x80030c50
        beq     $s0, $t1, shell_main_frame_end  # no face to draw
        or      $fp, $t1, $zero
        at      0x80030c58
        j       shell_main_draw
        nop
        at      0x80030c60
