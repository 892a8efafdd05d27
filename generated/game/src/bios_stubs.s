# Kernel call stubs and the video-mode reader, 0x80023B40-0x80023B9F. Each stub's word after its
# delay slot is a dispatch entry of its own that runs on into the next routine.
        .org    0x80023B40 - 0x80010000
        addiu   $t2, $zero, 0xB0        # 80023B40: B-function 0x5B
        jr      $t2
        addiu   $t1, $zero, 0x5B
        nop                             # 80023B4C
        addiu   $t2, $zero, 0xC0        # 80023B50: C-function 0x0A
        jr      $t2
        addiu   $t1, $zero, 0x0A
        nop                             # 80023B5C
        addiu   $sp, $sp, -24           # 80023B60: A-function 0x3A with -1
        sw      $ra, 16($sp)
        jal     0x8002C4B8
        addiu   $a0, $zero, -1
        lw      $ra, 16($sp)            # 80023B70
        nop
        jr      $ra
        addiu   $sp, $sp, 24
        addiu   $t2, $zero, 0xA0        # 80023B80: A-function 0x49
        jr      $t2
        addiu   $t1, $zero, 0x49
        nop                             # 80023B8C
        lui     $v0, 0x8003             # 80023B90: the video mode word
        lw      $v0, 0x5C0C($v0)
        jr      $ra
        nop
