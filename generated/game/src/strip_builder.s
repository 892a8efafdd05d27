# The textured triangle-strip builders (0x800147B4-0x80015B7B): one routine at 0x80014C28 and
# again at 0x80015608, its variant at 0x8001519C (ordering-table index from a depth offset,
# shift and bias, no colour scaling) and a copy of the variant at 0x800147C4 behind a print.
#   in:  a0 packet slot, a1 colour table record, a2 mesh record (+0x2C vertices, +0x48 colours,
#        +0xB0 strip list), a3 ordering table; the parameters in the scratchpad frame
#        0x1F800000 (0x1C depth offset, 0x20 shift, 0x28 bias flag; 0x2C near, 0x2E far,
#        0x30 triangles, 0x34 depth-cue start, 0x36 no substitution, 0x38 fog CLUT step,
#        0x39 GP0 command byte, 0x3A colour scale)
#   out: v0 = a0 = the next free packet slot; 0x32 packets emitted, 0x37 substitution enabled;
#        sp and s0-s5 back from the frame's first seven words
# Each triangle is a 40-byte GP0 packet (colour, XY, UV and CLUT / page per vertex) linked at
# the head of its ordering-table entry. No loaded or GTE-read register is used by the very
# next instruction, so load delays never show.

# substitute C, T: C = the colour of entry C & 0xFFFFFF of the table at a1 (v0 holds that
# index, t9 the mask 0x00FFFFFF), keeping C's top byte; T is a free temporary.
        .macro  substitute c, t
        xor     \c, \c, $v0             # the top byte alone
        sll     \t, $v0, 2
        sll     $v0, $v0, 4
        addu    $v0, $v0, \t
        addu    $v0, $a1, $v0
        lw      $v0, 0xE8($v0)          # +0xDC + 20 k + 0x0C
        nop
        and     $v0, $v0, $t9
        or      \c, \c, $v0
        .endm

# scale C: each of C's three channels times the scale in v0, >> 7; a product keeps all its
# bits, so a channel may carry into the next one before that one is scaled.
        .macro  scale c
        andi    $v1, \c, 0xFF
        multu   $v0, $v1
        xor     \c, \c, $v1
        mflo    $v1
        srl     $v1, $v1, 7
        or      \c, \c, $v1
        andi    $v1, \c, 0xFF00
        multu   $v0, $v1
        xor     \c, \c, $v1
        mflo    $v1
        srl     $v1, $v1, 7
        or      \c, \c, $v1
        srl     $v1, \c, 16
        andi    $v1, $v1, 0xFF
        sll     $v1, $v1, 16
        multu   $v0, $v1
        xor     \c, \c, $v1
        mflo    $v1
        srl     $v1, $v1, 7
        or      \c, \c, $v1
        .endm

# emit: the colours t8, t3, t9 and the command byte into the packet at a0, which goes to the
# head of ordering-table entry t4; a0 moves on and the packet count rises.
        .macro  emit
        lbu     $v1, 0x39($sp)
        sw      $t8, 0x04($a0)
        sw      $t3, 0x10($a0)
        sw      $t9, 0x1C($a0)
        sb      $v1, 0x07($a0)
        lhu     $v0, 0x32($sp)
        sll     $t4, $t4, 2
        addu    $t4, $a3, $t4
        lw      $t3, 0($t4)
        lui     $t8, 0x0900
        sll     $t9, $a0, 8
        or      $t3, $t3, $t8           # nine words, after what the entry linked to
        srl     $t9, $t9, 8
        sw      $t3, 0($a0)
        sw      $t9, 0($t4)
        addiu   $v0, $v0, 1
        addiu   $a0, $a0, 0x28
        sh      $v0, 0x32($sp)
        .endm

# strip_builder NAME, FILLERS, VARIANT: FILLERS words without effect open the entry; VARIANT 0
# indexes by near and far depth and scales the colours, 1 takes offset, shift and bias.
        .macro  strip_builder name, fillers, variant
        .rept   \fillers
        nop
        .endr
        lui     $t0, 0x1F80
        sw      $sp, 0x00($t0)
        sw      $s0, 0x04($t0)
        sw      $s1, 0x08($t0)
        sw      $s2, 0x0C($t0)
        sw      $s3, 0x10($t0)
        sw      $s4, 0x14($t0)
        sw      $s5, 0x18($t0)
        addu    $sp, $t0, $zero         # the scratchpad frame is the stack
        sh      $zero, 0x32($sp)
        lw      $s1, 0xB0($a2)          # strip list
        lw      $s2, 0x2C($a2)          # vertices
        lw      $s3, 0x48($a2)          # vertex colours
        lhu     $s0, 0x30($sp)          # triangles to draw
        lw      $t8, 0xD8($a1)
        nop
        beq     $t8, $zero, \name\()_flag
        nop
        addiu   $t8, $zero, 1
\name\()_flag:
        sb      $t8, 0x37($sp)
\name\()_strip:                         # a strip header
        lw      $t0, 0($s1)
        beq     $s0, $zero, \name\()_exit
        nop
        srl     $t1, $t0, 16            # the first triangle
        lhu     $t2, 4($s1)
        andi    $t3, $t0, 0x2000
        andi    $v0, $t1, 0x2000
        or      $t3, $t3, $v0
        andi    $v0, $t2, 0x2000
        or      $t3, $t3, $v0           # double-sided
        andi    $t4, $t0, 0x4000        # reversed winding
        andi    $t0, $t0, 0x1FFF
        andi    $t1, $t1, 0x1FFF
        andi    $t2, $t2, 0x1FFF
        sll     $v0, $t0, 3
        addu    $v0, $s2, $v0
        lwc2    $0, 0($v0)
        lwc2    $1, 4($v0)
        sll     $v1, $t1, 3
        addu    $v1, $s2, $v1
        lwc2    $2, 0($v1)
        lwc2    $3, 4($v1)
        sll     $v0, $t2, 3
        addu    $v0, $s2, $v0
        lwc2    $4, 0($v0)
        lwc2    $5, 4($v0)
        lw      $s4, 8($s1)             # CLUT, UV of vertex 1
        lw      $s5, 0xC($s1)           # texture page, UV of vertex 2
        nop
        nop
        nop
        .word   0x4A280030              # RTPT (sf = 1)
        nop
        nop
        srl     $t6, $s4, 16
        srl     $t7, $s5, 16
        lhu     $t5, 6($s1)             # UV of vertex 0
        addu    $t8, $zero, $zero       # no pivot
        lbu     $t9, 0x36($sp)
        sll     $t0, $t0, 2
        addu    $t0, $s3, $t0
        lw      $t0, 0($t0)
        sll     $t1, $t1, 2
        addu    $t1, $s3, $t1
        lw      $t1, 0($t1)
        sll     $t2, $t2, 2
        addu    $t2, $s3, $t2
        lw      $t2, 0($t2)
        addiu   $s1, $s1, 16
        bne     $t9, $zero, \name\()_flags
        nop
        lbu     $v0, 0x37($sp)          # colour substitution
        nop
        beq     $v0, $zero, \name\()_flags
        lui     $t9, 0x00FF
        ori     $t9, $t9, 0xFFFF
        and     $v0, $t0, $t9
        sltiu   $v1, $v0, 40
        beq     $v1, $zero, \name\()_sub1
        nop
        substitute $t0, $v1
\name\()_sub1:
        and     $v0, $t1, $t9
        sltiu   $v1, $v0, 40
        beq     $v1, $zero, \name\()_sub2
        nop
        substitute $t1, $v1
\name\()_sub2:
        and     $v0, $t2, $t9
        sltiu   $v1, $v0, 40
        beq     $v1, $zero, \name\()_flags
        nop
        substitute $t2, $v1
\name\()_flags:                         # GTE errors, and the pivot's exchange
        beq     $t8, $zero, \name\()_winding
        cfc2    $t9, $31                # FLAG
        mfc2    $v0, $12
        mfc2    $v1, $13
        mtc2    $v0, $13
        mtc2    $v1, $12
        mfc2    $v0, $17
        mfc2    $v1, $18
        mtc2    $v0, $18
        mtc2    $v1, $17
\name\()_winding:
        bne     $t3, $zero, \name\()_drops
        sh      $t5, 0x0C($a0)
        .word   0x4B400006              # NCLIP
        nop
        nop
        mfc2    $v0, $24                # MAC0
        nop
        slt     $t3, $zero, $v0
        beq     $t4, $zero, \name\()_drops
        nop
        xori    $t3, $t3, 1
\name\()_drops:
        lui     $t8, 0x7FFD
        ori     $t8, $t8, 0x8000        # FLAG bits 15, 16, 18-30
        and     $t8, $t8, $t9
        bne     $t8, $zero, \name\()_next
        sh      $t6, 0x18($a0)
        beq     $t3, $zero, \name\()_next
        sh      $s5, 0x1A($a0)
        .if     \variant
        .word   0x4B58002D              # AVSZ3 (sf = 1)
        sh      $t7, 0x24($a0)
        lw      $t3, 0x1C($sp)          # depth offset
        lw      $t9, 0x20($sp)          # shift count
        lw      $v0, 0x28($sp)          # bias flag
        mfc2    $t4, $7                 # OTZ
        addu    $t8, $t0, $zero
        sll     $t4, $t4, 2
        subu    $t4, $t4, $t3
        srav    $t4, $t4, $t9
        bgez    $t4, \name\()_low
        nop
        addu    $t4, $zero, $zero
\name\()_low:
        sltiu   $v1, $t4, 509
        bne     $v1, $zero, \name\()_high
        swc2    $12, 0x08($a0)
        addiu   $t4, $zero, 509
\name\()_high:
        lhu     $v1, 0x34($sp)          # depth-cue start
        swc2    $13, 0x14($a0)
        beq     $v0, $zero, \name\()_cue
        swc2    $14, 0x20($a0)
        addiu   $t4, $t4, -15           # the bias
        nop
        bgtz    $t4, \name\()_cue
        nop
        addiu   $t4, $zero, 1
        .else
        .word   0x4B58002D              # AVSZ3 (sf = 1)
        sh      $t7, 0x24($a0)
        lh      $t3, 0x2C($sp)          # near
        lhu     $t9, 0x2E($sp)          # far
        mfc2    $t4, $7                 # OTZ
        addu    $t8, $t0, $zero
        sll     $t4, $t4, 2
        slt     $v0, $t4, $t3
        beq     $v0, $zero, \name\()_near
        subu    $t9, $t9, $t3
        addu    $t4, $t3, $zero
\name\()_near:
        srl     $t9, $t9, 9
        subu    $t4, $t4, $t3
        srav    $t4, $t4, $t9
        swc2    $12, 0x08($a0)
        swc2    $13, 0x14($a0)
        swc2    $14, 0x20($a0)
        addiu   $t4, $t4, -15
        lhu     $v1, 0x34($sp)          # depth-cue start
        bgtz    $t4, \name\()_low
        nop
        addiu   $t4, $zero, 1
\name\()_low:
        sltiu   $v0, $t4, 509
        bne     $v0, $zero, \name\()_cue
        nop
        addiu   $t4, $zero, 509
        .endif
\name\()_cue:                           # depth cue, beyond its start
        mfc2    $v0, $7                 # OTZ
        addu    $t3, $t1, $zero
        addu    $t9, $t2, $zero
        sll     $v0, $v0, 2
        sltu    $v0, $v1, $v0
        beq     $v0, $zero, \name\()_clut
        andi    $v0, $s4, 0xFFFF        # the strip's CLUT
        mtc2    $t0, $20
        mtc2    $t1, $21
        mtc2    $t2, $22
        mtc2    $t0, $6                 # RGBC
        nop
        nop
        .word   0x4AF8002A              # DPCT (sf = 1)
        lbu     $v0, 0x38($sp)
        nop
        beq     $v0, $zero, \name\()_fogged
        nop
        mfc2    $v0, $7                 # the fog level steps the CLUT
        nop
        sll     $v0, $v0, 2
        subu    $v0, $v0, $v1
        srl     $v0, $v0, 7
        addiu   $t8, $v0, -15
        blez    $t8, \name\()_fogged
        nop
        addiu   $v0, $zero, 15
\name\()_fogged:
        addu    $v0, $v0, $s4
        mfc2    $t8, $20
        mfc2    $t3, $21
        mfc2    $t9, $22
\name\()_clut:
        sh      $v0, 0x0E($a0)
        .if     \variant
        emit
        nop
        .else
        lbu     $v0, 0x3A($sp)          # colour scale
        addiu   $v1, $zero, 0x80
        beq     $v0, $v1, \name\()_emit
        nop
        scale   $t8
        scale   $t3
        scale   $t9
        nop
        nop
        nop
        nop
        nop
\name\()_emit:
        emit
        nop
        .endif
\name\()_next:                          # the next triangle
        addiu   $s0, $s0, -1
        beq     $s0, $zero, \name\()_exit
        lw      $v1, 0($s1)
        addiu   $v0, $zero, 0x1FFF
        andi    $t9, $v1, 0x1FFF
        beq     $t9, $v0, \name\()_end_strip
        nop
        sll     $v0, $t9, 3             # a continuation: one new vertex N
        addu    $v0, $s2, $v0
        lwc2    $0, 0($v0)
        lhu     $v0, 4($v0)
        sll     $t9, $t9, 2
        addu    $t9, $s3, $t9
        andi    $t8, $v1, 0x8000        # pivot
        beq     $t8, $zero, \name\()_slide
        addu    $t0, $t2, $zero
        b       \name\()_new
        addu    $t5, $t7, $zero
\name\()_slide:
        addu    $t0, $t1, $zero
        addu    $t1, $t2, $zero
        addu    $t5, $t6, $zero
        addu    $t6, $t7, $zero
\name\()_new:
        mtc2    $v0, $1                 # VZ0
        lbu     $t3, 0x36($sp)
        lw      $t2, 0($t9)             # N's colour
        .word   0x4A180001              # RTPS (sf = 1)
        bne     $t3, $zero, \name\()_cont
        lui     $t9, 0x00FF
        lbu     $t3, 0x37($sp)
        ori     $t9, $t9, 0xFFFF
        beq     $t3, $zero, \name\()_cont
        and     $v0, $t2, $t9
        sltiu   $t3, $v0, 40
        beq     $t3, $zero, \name\()_cont
        nop
        substitute $t2, $t4
\name\()_cont:
        srl     $t7, $v1, 16            # N's UV
        andi    $t3, $v1, 0x2000
        andi    $t4, $v1, 0x4000
        j       \name\()_flags
\name\()_end_strip:                     # the terminator's path comes in at the delay slot
        addiu   $s1, $s1, 4
        b       \name\()_strip
        nop
\name\()_exit:
        addu    $v0, $a0, $zero
        lw      $s0, 0x04($sp)
        lw      $s1, 0x08($sp)
        lw      $s2, 0x0C($sp)
        lw      $s3, 0x10($sp)
        lw      $s4, 0x14($sp)
        lw      $s5, 0x18($sp)
        jr      $ra
        lw      $sp, 0x00($sp)
        .endm

# 0x800147B4: a message, printed with its return at the builder's first word 0x800147C4.
        .org    0x47B4
        .globl  func_800147B4
func_800147B4:
        lui     $a0, 0x800A
        addiu   $a0, $a0, 0x54E0        # 800A54E0
        jal     0x80017398
        nop
        strip_builder strip_print, 1, 1 # 800147C4

        .globl  func_80014C28
func_80014C28:
        strip_builder func_80014C28, 0, 0
        .globl  func_8001519C
func_8001519C:
        strip_builder func_8001519C, 3, 1
        .globl  func_80015608
func_80015608:
        strip_builder func_80015608, 0, 0
