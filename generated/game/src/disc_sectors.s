# The synchronous sector read 0x80038990 and the root directory locator 0x80038A2C. The read
# starts (again and again while refused, with the drive library's recovery between tries) and
# waits on the status; a failed read starts again from the same position record, without end.
# The locator reads sector 16 into the sector buffer 0x800393E8 and takes the root directory
# record's extent and length (in sectors) as they are.
        .org    0x28990

disc_read_sectors:                      # 80038990: a0 sectors, a1 first sector, a2 destination
        addiu   $sp, $sp, -0x30
        sw      $s1, 0x24($sp)
        addu    $s1, $a0, $zero
        addu    $a0, $a1, $zero
        addiu   $a1, $sp, 0x10          # the position record
        sw      $ra, 0x28($sp)
        sw      $s0, 0x20($sp)
        jal     0x8001C648              # the sector number as a disc position
        addu    $s0, $a2, $zero
disc_read_again:                        # 800389B4
        addiu   $a0, $sp, 0x10
disc_read_start:                        # 800389B8
        addu    $a1, $s1, $zero
        addu    $a2, $s0, $zero
        jal     0x8001AA90
        addiu   $a3, $zero, 0x80
        bne     $v0, $zero, disc_read_wait      # 800389C8
        nop
        jal     0x8001C608              # 800389D0: refused
        nop
        jal     0x800186A8              # 800389D8
        addu    $a0, $zero, $zero
        .rept   3                       # 800389E0: three vertical blanks
        jal     0x80017628
        addu    $a0, $zero, $zero
        .endr
        j       disc_read_start         # 800389F8
        addiu   $a0, $sp, 0x10
disc_read_wait:                         # 80038A00
        jal     0x8001AE40              # the read's status: > 0 running, 0 done, < 0 failed
        addiu   $a0, $sp, 0x18
        bgtz    $v0, disc_read_wait     # 80038A08
        nop
        bne     $v0, $zero, disc_read_again     # 80038A10
        nop
        lw      $ra, 0x28($sp)          # 80038A18
        lw      $s1, 0x24($sp)
        lw      $s0, 0x20($sp)
        jr      $ra
        addiu   $sp, $sp, 0x30

root_directory:                         # 80038A2C: a0 start sector word, a1 sector count word
        addiu   $sp, $sp, -0x20
        sw      $s1, 0x14($sp)
        addu    $s1, $a0, $zero
        sw      $s2, 0x18($sp)
        addu    $s2, $a1, $zero
        sw      $s0, 0x10($sp)
        lui     $s0, 0x8004
        addiu   $s0, $s0, -0x6C18       # 0x800393E8, the sector buffer
        addiu   $a0, $zero, 1
        addiu   $a1, $zero, 16          # the primary volume descriptor
        sw      $ra, 0x1C($sp)
        jal     disc_read_sectors
        addu    $a2, $s0, $zero
        lbu     $v1, 0x9E($s0)          # 80038A60: the root record's extent, a byte at a time
        lbu     $v0, 0x9F($s0)
        sw      $v1, 0($s1)
        sll     $v0, $v0, 8
        addu    $v1, $v1, $v0
        lbu     $v0, 0xA0($s0)
        nop
        sw      $v1, 0($s1)
        sll     $v0, $v0, 16
        addu    $v1, $v1, $v0
        lbu     $v0, 0xA1($s0)
        nop
        sw      $v1, 0($s1)
        sll     $v0, $v0, 24
        addu    $v1, $v1, $v0
        lbu     $v0, 0xA6($s0)          # its data length
        nop
        sw      $v1, 0($s1)
        lbu     $v1, 0xA7($s0)
        nop
        sw      $v0, 0($s2)
        sll     $v1, $v1, 8
        addu    $v0, $v0, $v1
        lbu     $v1, 0xA8($s0)
        nop
        sw      $v0, 0($s2)
        sll     $v1, $v1, 16
        addu    $v0, $v0, $v1
        lbu     $v1, 0xA9($s0)
        nop
        sw      $v0, 0($s2)
        sll     $v1, $v1, 24
        addu    $v0, $v0, $v1
        sra     $v0, $v0, 11            # in sectors, rounded down
        nop
        nop
        sw      $v0, 0($s2)
        lw      $ra, 0x1C($sp)
        lw      $s2, 0x18($sp)
        lw      $s1, 0x14($sp)
        lw      $s0, 0x10($sp)
        jr      $ra
        addiu   $sp, $sp, 0x20
