# 0x8001F464-0x8001F5BB: the texture image header reader and the link of a packet after a tag.
# An image: identifier 0x10, a flag word (bit 3: a colour-table block follows), then the blocks,
# each a byte length (its low two bits ignored), the rectangle (four halfwords) and the data.
        .org    0xF464
        .globl  image_header
image_header:                           # 8001F464: a0 = image, a1 = descriptor (five words)
        addiu   $sp, $sp, -0x20
        sw      $s0, 0x10($sp)
        addu    $s0, $a0, $zero
        sw      $s1, 0x14($sp)
        addu    $s1, $a1, $zero
        sw      $ra, 0x1C($sp)
        sw      $s2, 0x18($sp)
        lw      $v1, 0($s0)             # the identifier
        addiu   $v0, $zero, 0x10
        beq     $v1, $v0, 1f
        addiu   $s0, $s0, 4
        j       9f                      # 8001F490: not an image
        addiu   $v0, $zero, -1
1:      lw      $v0, 0($s0)             # 8001F498: the flags
        addiu   $s0, $s0, 4
        jal     0x800185A0              # the graphics debug level
        sw      $v0, 0($s1)
        addiu   $s2, $zero, 2           # 8001F4A8
        bne     $v0, $s2, 2f
        nop
        lui     $a0, 0x8001             # 8001F4B4
        addiu   $a0, $a0, 0x63CC
        jal     0x80017398
        addiu   $a1, $zero, 0x10
2:      jal     0x800185A0              # 8001F4C4
        nop
        bne     $v0, $s2, 3f            # 8001F4CC
        nop
        lui     $a0, 0x8001             # 8001F4D4
        lw      $a1, 0($s1)
        jal     0x80017398
        addiu   $a0, $a0, 0x63D8
3:      jal     0x800185A0              # 8001F4E4
        nop
        bne     $v0, $s2, 4f            # 8001F4EC
        nop
        lui     $a0, 0x8001             # 8001F4F4
        addiu   $a0, $a0, 0x63E4
        jal     0x80017398
        addu    $a1, $s0, $zero
4:      lw      $v0, 0($s1)             # 8001F504: the flags read back
        addiu   $v1, $s0, 4
        andi    $v0, $v0, 8
        beq     $v0, $zero, 5f
        addiu   $a0, $s0, 12
        lw      $v0, 0($s0)             # 8001F518: the colour-table block
        sw      $v1, 4($s1)
        sw      $a0, 8($s1)
        srl     $a0, $v0, 2             # its words
        sll     $v1, $a0, 2
        addu    $s0, $s0, $v1
        j       6f
        nop
5:      addu    $a0, $zero, $zero       # 8001F538: none
        sw      $zero, 4($s1)
        sw      $zero, 8($s1)
6:      lw      $v1, 0($s0)             # 8001F544: the pixel block
        addiu   $v0, $s0, 4
        sw      $v0, 12($s1)
        addiu   $v0, $s0, 12
        sw      $v0, 16($s1)
        srl     $v1, $v1, 2
        addu    $v0, $a0, $v1
        addiu   $v0, $v0, 2             # the header's two words
9:      lw      $ra, 0x1C($sp)          # 8001F564
        lw      $s2, 0x18($sp)
        lw      $s1, 0x14($sp)
        lw      $s0, 0x10($sp)
        jr      $ra
        addiu   $sp, $sp, 0x20

        .org    0xF580
        .globl  link_after
link_after:                             # 8001F580: a0 = tag, a1 = packet
        lw      $v0, 0($a1)
        lw      $v1, 0($a0)
        lui     $t0, 0xFF00
        and     $v0, $v0, $t0           # the packet keeps its count
        lui     $t1, 0x00FF
        ori     $t1, $t1, 0xFFFF
        and     $v1, $v1, $t1           # and takes the tag's link
        or      $v0, $v0, $v1
        sw      $v0, 0($a1)
        lw      $v1, 0($a0)             # read again: a0 may be a1
        and     $v0, $a1, $t1
        and     $v1, $v1, $t0
        or      $v0, $v1, $v0
        jr      $ra
        sw      $v0, 0($a0)
