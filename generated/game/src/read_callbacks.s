# The completion callbacks of the loader's reads, 0x80038084-0x8003818B: a0 the status, its low
# byte 2 when the read is done. Done: the previous callback back in place and the busy flag
# cleared. Anything else: the same read again from the loader's read state (the count, and the
# destination pointer or the sector buffer), reported; the flag stays up.
        .org    0x28084

read_done_sectors:                      # 80038084: reads straight into the destination
        addiu   $sp, $sp, -0x18
        andi    $a0, $a0, 0xFF
        addiu   $v0, $zero, 2
        bne     $a0, $v0, read_again_sectors
        sw      $ra, 0x10($sp)
        lui     $v1, 0x8004             # 80038098
read_done_sectors_restore:              # 8003809C
        lw      $a0, -0x6408($v1)
        jal     0x8001AEB0
        nop
        lui     $v1, 0x8004             # 800380A8
        sw      $zero, -0x6410($v1)
        j       read_done_sectors_return
        nop
read_again_sectors:                     # 800380B8
        lui     $a0, 0x8004
        addiu   $a0, $a0, -0x640C
        lui     $v0, 0x8004
        lw      $a1, -0x6414($v0)
        lui     $v1, 0x8004
read_again_sectors_start:               # 800380CC
        lw      $a2, -0x6418($v1)
        jal     0x8001AA90
        addiu   $a3, $zero, 0x80
        bgtz    $v0, read_again_sectors_report  # 800380D8
        nop
        lui     $a0, 0x8003             # 800380E0
        jal     0x80017398
        addiu   $a0, $a0, 0x7584
read_again_sectors_report:              # 800380EC
        lui     $a0, 0x8003
        jal     0x80017398
        addiu   $a0, $a0, 0x75C4
read_done_sectors_return:               # 800380F8
        lw      $ra, 0x10($sp)
read_done_sectors_leave:                # 800380FC
        nop
        jr      $ra
        addiu   $sp, $sp, 0x18

read_done_sector:                       # 80038108: reads into the sector buffer
        addiu   $sp, $sp, -0x18
        andi    $a0, $a0, 0xFF
        addiu   $v0, $zero, 2
        bne     $a0, $v0, read_again_sector
        sw      $ra, 0x10($sp)
        lui     $v1, 0x8004             # 8003811C
        lw      $a0, -0x6408($v1)
        jal     0x8001AEB0
        nop
        lui     $v1, 0x8004             # 8003812C
        sw      $zero, -0x6410($v1)
        j       read_done_sector_return
        nop
read_again_sector:                      # 8003813C: with the whole-sector count
        lui     $a0, 0x8004
        addiu   $a0, $a0, -0x640C
        lui     $v0, 0x8004
        lw      $a1, -0x6414($v0)
        lui     $a2, 0x8004
        addiu   $a2, $a2, -0x6C18
        jal     0x8001AA90
        addiu   $a3, $zero, 0x80
        bgtz    $v0, read_again_sector_report   # 8003815C
        nop
        lui     $a0, 0x8003             # 80038164
        jal     0x80017398
        addiu   $a0, $a0, 0x75E4
read_again_sector_report:               # 80038170
        lui     $a0, 0x8003
        jal     0x80017398
        addiu   $a0, $a0, 0x75C4
read_done_sector_return:                # 8003817C
        lw      $ra, 0x10($sp)
        nop
        jr      $ra
        addiu   $sp, $sp, 0x18
