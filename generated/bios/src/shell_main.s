# The boot shell's main routine (RAM 0x80030064-0x80030C5F, ROM 0x1FC0A564): start-up, the frame
# loop (closing control, animation tracks, time counters, the spinning solid, the disc probe's
# step and reactions, the frame wait, the clear, the outline flash, the faces) and the closing.
# One routine: every call's return and every branch target is a label of it.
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

# The 8.24 product of two registers into a third (bits 24-55 of the signed product).
        .macro  FX dst, x, y, t
        mult    \x, \y
        mfhi    \dst
        mflo    \t
        sll     \dst, \dst, 8
        srl     \t, \t, 24
        or      \dst, \dst, \t
        .endm

# Waits for GPUSTAT bit 26 with t0 = 0x1F800000 left for the GP0 store.
        .macro  GPU_READY
        lui     $t0, 0x1f80
        lui     $t1, 0x0400
91:     lw      $t2, 0x1814($t0)
        nop
        and     $t2, $t2, $t1
        beq     $t2, $zero, 91b
        nop
        .endm

# Unsigned division of two registers with the zero-divisor check.
        .macro  DIVU_CHECKED x, y
        divu    $zero, \x, \y
        bne     \y, $zero, 92f
        nop
        break   7
92:
        .endm

# An angle back into 0 .. 0x00FFFFFF, stored again only when it changed.
        .macro  WRAP_HIGH off
        lw      $t0, \off($s3)
        lui     $t1, 0x0100
        slt     $t2, $t0, $t1
        bne     $t2, $zero, 94f
        nop
93:     subu    $t0, $t0, $t1
        slt     $t2, $t0, $t1
        beq     $t2, $zero, 93b
        nop
        sw      $t0, \off($s3)
94:
        .endm
        .macro  WRAP_LOW off
        lw      $t0, \off($s3)
        lui     $t1, 0x0100
        bgez    $t0, 96f
        nop
95:     addu    $t0, $t0, $t1
        bltz    $t0, 95b
        nop
        sw      $t0, \off($s3)
96:
        .endm

        .org    0x80030064 - SBASE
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
        addiu   $a0, $zero, 1
        syscall                         # enter the critical section
        sw      $v0, 0xa0($sp)
        lui     $v0, 0xbfc8
        lb      $v0, -0xae($v0)         # region byte at 0xBFC7FF52
        nop
        lui     $s3, 0x8004
        addiu   $v1, $zero, 0x45        # "E": 50 frames per second
        xor     $t0, $v0, $v1
        sltiu   $s0, $t0, 1             # video-standard flag
        sll     $t2, $s0, 3
        sll     $t3, $s0, 1
        addu    $t2, $t2, $t3
        addiu   $t1, $zero, 60
        subu    $t1, $t1, $t2           # F = 60 or 50
        or      $s4, $s3, $zero
        or      $s5, $s3, $zero
        or      $s6, $s3, $zero
        jal     R_COSINES
        sw      $t1, M_FPS($s3)
        lw      $t1, M_FPS($s3)
        lui     $t0, 0x0400
        DIVU_CHECKED $t0, $t1
        mflo    $t0
        sw      $t0, M_STEP($s3)        # 0x04000000 / F
        sh      $zero, M_SHADE($s3)     # all three colours black
        sb      $zero, M_SHADE + 2($s3)
        lw      $t0, M_SHADE($s3)
        nop
        sw      $t0, M_LIGHT($s3)
        sw      $t0, M_BACK($s3)
        addiu   $t0, $s3, M_SHADE
        sw      $t0, 0x8c($sp)
        jal     R_PHASE
        or      $a0, $zero, $zero
        jal     R_DISPLAY
        or      $a0, $s0, $zero
        jal     R_MUSIC_START
        nop
        jal     R_PROBE_START
        nop
        lui     $t0, 0x1f80
        lui     $t1, 0x0300
        sw      $t1, 0x1814($t0)        # display on
        sw      $s3, 0x98($sp)
        addiu   $s1, $s3, M_VALUES
        addiu   $t0, $s3, M_FACES
        sw      $t0, 0x9c($sp)

# ---- 1. Closing control ----
shell_main_loop:                        # 0x80030168
        sw      $s3, 0x94($sp)
        lw      $t0, M_CLOSING($s3)
        lw      $t1, M_SECOND($s3)
        beq     $t0, $zero, shell_main_tracks
        nop
        beq     $t1, $zero, shell_main_tracks
        nop
        lw      $t2, M_CLOSE_COUNT($s3)  # c
        lw      $t3, M_FPS($s3)
        addiu   $t4, $t2, 1
        bne     $t2, $zero, shell_main_close_f
        sw      $t4, M_CLOSE_COUNT($s3)
        jal     R_PHASE
        addiu   $a0, $zero, 1
        addiu   $t0, $zero, 2503
        sw      $t0, M_Z_ACCEL($s3)
        sw      $t0, M_Y_ACCEL($s3)
        b       shell_main_tracks
        sw      $t0, M_X_ACCEL($s3)
shell_main_close_f:
        bne     $t2, $t3, shell_main_close_2f
        sll     $t4, $t3, 1
        jal     R_SECTION_CLOSE
        nop
        jal     R_PHASE
        addiu   $a0, $zero, 3
        b       shell_main_tracks
        nop
shell_main_close_2f:
        bne     $t2, $t4, shell_main_close_4f
        sll     $t4, $t3, 2
        jal     R_PHASE
        addiu   $a0, $zero, 4
        b       shell_main_tracks
        nop
shell_main_close_4f:
        bne     $t2, $t4, shell_main_tracks
        nop
        jal     R_MUSIC_STOP
        nop
        b       shell_main_exit
        nop

# ---- 2. Animation tracks: t1 the track, t2 its progress ----
shell_main_tracks:
        addiu   $t1, $s3, M_TRACKS
        addiu   $t4, $s3, M_TRACKS_END
        lui     $t3, 0x0100
        addiu   $t6, $t3, 1
        addiu   $t5, $zero, 2
        addiu   $t7, $zero, 3
shell_main_track:
        lw      $t0, 16($t1)            # step
        nop
        beq     $t0, $zero, shell_main_track_next
        nop
        lw      $t2, 12($t1)            # progress
        nop
        slt     $v0, $t2, $t3
        bne     $v0, $zero, shell_main_track_kind
        nop
        sw      $zero, 16($t1)          # complete: this is the last write
shell_main_track_kind:
        lw      $v0, 20($t1)
        nop
        beq     $v0, $t5, shell_main_kind_2
        nop
        sltiu   $v1, $v0, 3
        bne     $v1, $zero, shell_main_kind_01
        nop
        beq     $v0, $t7, shell_main_kind_3
        nop
shell_main_track_advance:
        lw      $t0, 16($t1)
        nop
        addu    $t0, $t2, $t0
        slt     $v0, $t0, $t6
        bne     $v0, $zero, shell_main_track_store
        nop
        or      $t0, $t3, $zero         # clamped at 0x01000000
shell_main_track_store:
        sw      $t0, 12($t1)
shell_main_track_next:
        addiu   $t1, $t1, 24
        bne     $t1, $t4, shell_main_track
        nop

# ---- 3. Time counters ----
        lw      $t0, M_FRAMES($s3)      # k
        lw      $t1, M_FPS($s3)
        addiu   $t2, $t0, 1
        bne     $t0, $t1, shell_main_flash_test
        sw      $t2, M_FRAMES($s3)
        addiu   $t2, $zero, 1
        sw      $t2, M_SECOND($s3)
shell_main_flash_test:
        sll     $t2, $t1, 2
        addu    $t3, $t2, $t1           # 5F
        addu    $t2, $t2, $t0           # 4F + k
        DIVU_CHECKED $t2, $t3
        mfhi    $t2
        addiu   $t3, $zero, 1
        bne     $t2, $t3, shell_main_solid
        nop
        sw      $zero, M_OUTLINE_Q($s3)
        addiu   $a0, $s3, M_POINTS
        jal     R_HULL
        addiu   $a1, $zero, 8
        sw      $v0, M_OUTLINE_N($s3)
        jal     R_SECTION_FLASH
        nop

# ---- 4. The solid's matrix (at sp + 0x60), points and face values ----
shell_main_solid:
        addiu   $s0, $sp, 0x20
        lw      $s7, M_SECOND($s3)
        nop
        bne     $s7, $zero, shell_main_spin
        nop
        lw      $t0, M_FRAMES($s3)      # opening form
        lw      $t1, M_FPS($s3)
        addiu   $t0, $t0, -1            # k
        sll     $t2, $t0, 24
        DIVU_CHECKED $t2, $t1
        mflo    $t2                     # t
        lui     $t3, 0x0100
        subu    $t3, $t3, $t2
        lui     $t4, 0x0194
        ori     $t4, $t4, 0x7ae1
        FX      $t5, $t3, $t4, $t6
        addu    $s2, $t2, $t5           # sc
        sll     $t2, $t0, 8
        DIVU_CHECKED $t2, $t1
        mflo    $t2                     # u
        sll     $t3, $t2, 1
        addu    $t3, $t3, $t2
        sll     $t3, $t3, 8
        srl     $t3, $t3, 8             # 3u mod 2^24
        addiu   $a1, $zero, 0x800
        subu    $a1, $a1, $t3
        addiu   $a0, $sp, 0x60
        jal     R_ROTATION
        addiu   $a2, $zero, 2
        addiu   $a0, $sp, 0x60
        jal     R_SCALE
        or      $a1, $s2, $zero
        b       shell_main_points
        nop
shell_main_spin:
        lw      $a1, M_Z_ANGLE($s3)
        addiu   $a0, $sp, 0x60
        sra     $a1, $a1, 13
        jal     R_ROTATION
        addiu   $a2, $zero, 2
        lw      $a1, M_X_ANGLE($s3)
        addiu   $a0, $sp, 0x20
        sra     $a1, $a1, 13
        jal     R_ROTATION
        or      $a2, $zero, $zero
        addiu   $a0, $sp, 0x60
        addiu   $a1, $sp, 0x20
        jal     R_PRODUCT
        addiu   $a2, $sp, 0x60
        lw      $a1, M_Y_ANGLE($s3)
        addiu   $a0, $sp, 0x20
        sra     $a1, $a1, 13
        jal     R_ROTATION
        addiu   $a2, $zero, 1
        addiu   $a0, $sp, 0x60
        addiu   $a1, $sp, 0x20
        jal     R_PRODUCT
        addiu   $a2, $sp, 0x60
        lw      $a1, M_SCALE($s3)
        jal     R_SCALE
        addiu   $a0, $sp, 0x60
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
        WRAP_HIGH M_X_ANGLE
        WRAP_HIGH M_Y_ANGLE
        WRAP_HIGH M_Z_ANGLE
        WRAP_LOW M_X_ANGLE
        WRAP_LOW M_Y_ANGLE
        WRAP_LOW M_Z_ANGLE

shell_main_points:
        addiu   $s2, $s3, M_VERTICES
        addiu   $fp, $s3, M_POINTS
shell_main_point:
        addiu   $a0, $sp, 0x60
        or      $a1, $s2, $zero
        jal     R_TRANSFORM
        addiu   $a2, $sp, 0x20
        lw      $t0, 0x20($sp)          # x
        lw      $t1, 0x24($sp)          # y
        beq     $s7, $zero, shell_main_point_store
        nop
        lw      $t2, 0x28($sp)          # z: perspective 12 / (13 - z)
        lui     $t3, 0x0d00
        subu    $a1, $t3, $t2
        jal     R_DIVIDE
        lui     $a0, 0x0c00
        lw      $t4, 0x20($sp)
        lw      $t5, 0x24($sp)
        FX      $t0, $v0, $t4, $t2
        FX      $t1, $v0, $t5, $t2
shell_main_point_store:
        sw      $t0, 0($fp)
        sw      $t1, 4($fp)
        addiu   $s2, $s2, 12
        addiu   $fp, $fp, 8
        addiu   $t0, $s3, M_VERTICES + 96
        bne     $s2, $t0, shell_main_point
        nop
        bne     $s7, $zero, shell_main_normals
        nop
        lui     $t0, 0x0100             # opening: face 0 alone, at full weight
        sw      $t0, 0($s1)
        lui     $t0, 0xff00
        sw      $t0, 4($s1)
        sw      $t0, 8($s1)
        sw      $t0, 12($s1)
        sw      $t0, 16($s1)
        b       shell_main_probe
        sw      $t0, 20($s1)
shell_main_normals:
        addiu   $s2, $s3, M_NORMALS
        or      $fp, $s1, $zero
shell_main_normal:
        addiu   $a0, $sp, 0x60
        jal     R_THIRD
        or      $a1, $s2, $zero
        sw      $v0, 0($fp)
        addiu   $s2, $s2, 12
        addiu   $fp, $fp, 4
        addiu   $t0, $s3, M_FACES
        bne     $s2, $t0, shell_main_normal
        nop

# ---- 5. Disc probe step and reactions ----
shell_main_probe:
        lw      $a0, M_FPS($s3)
        jal     R_SERVICE
        nop
        jal     R_GIVEN_UP
        nop
        jal     R_FOUND
        sw      $v0, 0xa4($sp)          # g
        lw      $t0, 0xa4($sp)
        lw      $t1, M_GIVEN_UP($s3)
        beq     $t0, $zero, shell_main_found
        nop
        bne     $t1, $zero, shell_main_found
        nop
        addiu   $t2, $zero, 1
        jal     R_SECTION_GIVEN_UP
        sw      $t2, M_GIVEN_UP($s3)
        jal     R_PHASE
        addiu   $a0, $zero, 2
        lui     $t0, 0x1f80
        lui     $t1, %hi(SHELL_TEXT_GIVEN_UP)
        addiu   $t1, $t1, %lo(SHELL_TEXT_GIVEN_UP)
        b       shell_main_wait
        sw      $t1, 0x2084($t0)        # expansion 2
shell_main_found:
        beq     $v0, $zero, shell_main_back
        nop
        lw      $t2, M_FOUND($s3)
        nop
        bne     $t2, $zero, shell_main_back
        nop
        addiu   $t2, $zero, 1
        jal     R_STATE15
        sw      $t2, M_FOUND($s3)
        bne     $v0, $zero, shell_main_wait
        nop
        lui     $a0, %hi(SHELL_TEXT_FOUND)
        jal     R_PRINT
        addiu   $a0, $a0, %lo(SHELL_TEXT_FOUND)
        addiu   $t2, $zero, 1
        b       shell_main_wait
        sw      $t2, M_CLOSING($s3)
shell_main_back:
        lw      $t0, 0xa4($sp)
        lw      $t1, M_GIVEN_UP($s3)
        bne     $t0, $zero, shell_main_wait
        addiu   $t2, $zero, 1
        bne     $t1, $t2, shell_main_wait
        nop
        jal     R_SECTION_BACK
        sw      $zero, M_GIVEN_UP($s3)
        jal     R_PHASE
        or      $a0, $zero, $zero

# ---- 6, 7. Frame wait and clear ----
shell_main_wait:
        addiu   $a0, $zero, 1
        lui     $a1, %hi(R_POLL)
        jal     R_VBLANK
        addiu   $a1, $a1, %lo(R_POLL)
        lw      $a1, M_BACK($s3)
        jal     R_CLEAR
        or      $a0, $zero, $zero

# ---- 8. Outline flash: the hull, grown and faded from the light to the background colour ----
        lw      $t0, M_OUTLINE_N($s3)
        nop
        beq     $t0, $zero, shell_main_faces
        nop
        lw      $t1, M_OUTLINE_Q($s3)   # q
        lw      $t2, M_FPS($s3)
        addiu   $t3, $t1, 1
        sw      $t3, M_OUTLINE_Q($s3)
        sw      $t1, 0x90($sp)
        sll     $t3, $t1, 1
        addu    $t3, $t3, $t1           # 3q
        sll     $t4, $t3, 8
        sll     $t5, $t2, 1             # 2F
        DIVU_CHECKED $t4, $t5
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
        jal     R_BLEND
        addiu   $a0, $sp, 0x60
        GPU_READY
        lhu     $t2, 0x60($sp)
        lbu     $t3, 0x62($sp)
        lui     $t4, 0x4800
        sll     $t3, $t3, 16
        or      $t2, $t2, $t3
        or      $t2, $t2, $t4
        sw      $t2, 0x1810($t0)        # poly-line
        lw      $t1, 0x90($sp)
        lw      $t5, M_FPS($s3)
        sll     $t3, $t1, 1
        addu    $t3, $t3, $t1
        sll     $t3, $t3, 24
        sll     $t5, $t5, 1
        DIVU_CHECKED $t3, $t5
        mflo    $t3                     # w'
        lui     $t4, 0x01c0
        FX      $t5, $t3, $t4, $t6
        lui     $t6, 0x0100
        subu    $t6, $t6, $t3
        addu    $a1, $t6, $t5           # scale: 1.0 + 0.75 w'
        addiu   $a0, $s3, M_HULL
        addiu   $t2, $sp, 0x20
        lw      $t3, M_OUTLINE_N($s3)
shell_main_outline_point:
        lw      $t4, 0($a0)
        lw      $t5, 4($a0)
        nop
        FX      $t6, $a1, $t5, $v0
        sw      $t6, 4($t2)
        FX      $t6, $a1, $t4, $v0
        sw      $t6, 0($t2)
        or      $t7, $a0, $zero
        jal     R_VERTEX
        or      $a0, $t2, $zero
        or      $a0, $t7, $zero
        addiu   $a0, $a0, 8
        addiu   $t3, $t3, -1
        bne     $t3, $zero, shell_main_outline_point
        addiu   $t2, $t2, 8
        jal     R_VERTEX                # back to the first point
        addiu   $a0, $sp, 0x20
        lui     $t0, 0x1f80
        lui     $t1, 0x5000
        ori     $t1, $t1, 0x5000
        sw      $t1, 0x1810($t0)        # terminator
        lw      $t1, 0x90($sp)
        nop
        sltiu   $t1, $t1, 40
        bne     $t1, $zero, shell_main_faces
        nop
        sw      $zero, M_OUTLINE_N($s3)

# ---- 9. The visible faces, sorted by value, drawn shade to light ----
shell_main_faces:
        or      $t0, $zero, $zero       # j
        or      $t1, $s0, $zero         # list end
        addiu   $t2, $zero, 6
shell_main_face_value:
        sll     $t3, $t0, 2
        addu    $t3, $s1, $t3
        lw      $t3, 0($t3)
        nop
        blez    $t3, shell_main_face_skip
        nop
        sw      $t0, 0($t1)
        addiu   $t1, $t1, 4
shell_main_face_skip:
        addiu   $t0, $t0, 1
        bne     $t0, $t2, shell_main_face_value
        nop
        sw      $t1, 0x88($sp)          # end of the list
        subu    $t1, $t1, $s0
        srl     $t1, $t1, 2             # m
        addiu   $t2, $t1, -1
        or      $t3, $zero, $zero       # p
shell_main_sort_pass:
        slt     $t4, $t3, $t2
        beq     $t4, $zero, shell_main_draw
        subu    $t6, $t2, $t3           # m - 1 - p
        or      $t5, $zero, $zero       # a
shell_main_sort_step:
        slt     $t4, $t5, $t6
        beq     $t4, $zero, shell_main_sort_next
        sll     $t7, $t5, 2
        addu    $t7, $s0, $t7
        lw      $t8, 0($t7)             # list[a]
        lw      $t9, 4($t7)             # list[a + 1]
        sll     $v0, $t8, 2
        sll     $v1, $t9, 2
        addu    $v0, $s1, $v0
        addu    $v1, $s1, $v1
        lw      $v0, 0($v0)
        lw      $v1, 0($v1)
        nop
        slt     $t4, $v1, $v0
        beq     $t4, $zero, shell_main_sort_kept
        nop
        sw      $t9, 0($t7)
        sw      $t8, 4($t7)
shell_main_sort_kept:
        b       shell_main_sort_step
        addiu   $t5, $t5, 1
shell_main_sort_next:
        b       shell_main_sort_pass
        addiu   $t3, $t3, 1
shell_main_draw:
        lw      $t1, 0x88($sp)
        nop
        beq     $s0, $t1, shell_main_loop
        nop
        lw      $t0, 0($s0)             # j
        nop
        sll     $t1, $t0, 2
        addu    $t1, $s1, $t1
        lh      $t2, 2($t1)             # weight: value >> 16
        lw      $t4, 0x9c($sp)
        sll     $t3, $t0, 4
        addu    $t3, $t4, $t3           # the face's indices, kept across the calls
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
        jal     R_BLEND
        lbu     $a3, 2($t5)
        GPU_READY
        lhu     $t2, 0x60($sp)
        lbu     $t4, 0x62($sp)
        lui     $t5, 0x2800
        sll     $t4, $t4, 16
        or      $t2, $t2, $t4
        or      $t2, $t2, $t5
        sw      $t2, 0x1810($t0)        # four-point polygon
        .irp    off, 0, 4, 12, 8        # points i0, i1, i3, i2
        lw      $t4, \off($t3)
        addiu   $t5, $s3, M_POINTS
        sll     $t4, $t4, 3
        jal     R_VERTEX
        addu    $a0, $t5, $t4
        .endr
        b       shell_main_draw
        addiu   $s0, $s0, 4

# ---- Exit after the closing ----
shell_main_exit:
        lw      $t0, 0xa0($sp)
        nop
        bne     $t0, $zero, shell_main_restore
        nop
        addiu   $a0, $zero, 2
        syscall                         # leave the critical section
shell_main_restore:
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
        or      $v0, $zero, $zero
        jr      $ra
        addiu   $sp, $sp, 0xd0

# ---- The tracks' writes by kind, back to the progress advance ----
shell_main_kind_2:                      # 8.24 words: (1 - p) from + p to
        lw      $a0, 0($t1)
        lw      $a1, 4($t1)
        subu    $v0, $t3, $t2
        FX      $a2, $v0, $a0, $v1
        FX      $v0, $t2, $a1, $v1
        addu    $a2, $a2, $v0
        lw      $a3, 8($t1)
        nop
        b       shell_main_track_advance
        sw      $a2, 0($a3)
shell_main_kind_01:                     # words by the weight w: ((256 - w) from + w to) >> 8
        sra     $v0, $t2, 16
        addiu   $v1, $zero, 256
        subu    $v1, $v1, $v0
        lw      $a0, 0($t1)
        lw      $a1, 4($t1)
        nop
        mult    $v1, $a0
        mflo    $a2
        nop
        nop
        mult    $v0, $a1
        mflo    $v1
        addu    $a2, $a2, $v1
        srl     $a2, $a2, 8
        lw      $a3, 8($t1)
        nop
        b       shell_main_track_advance
        sw      $a2, 0($a3)
shell_main_kind_3:                      # three colour bytes through the colour blend
        lbu     $v0, 4($t1)
        lbu     $v1, 5($t1)
        sw      $v0, 0x10($sp)
        lbu     $v0, 6($t1)
        sw      $v1, 0x14($sp)
        sw      $v0, 0x18($sp)
        sra     $v0, $t2, 16
        sw      $v0, 0x1c($sp)
        lw      $a0, 8($t1)
        lbu     $a1, 0($t1)
        lbu     $a2, 1($t1)
        jal     R_BLEND
        lbu     $a3, 2($t1)
        b       shell_main_track_advance
        nop
shell_main_end:
