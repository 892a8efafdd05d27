# Disc positions and two fixed call sequences, 0x8001C608-0x8001C7F7: the drive layer's full
# stop, a sector number to its BCD position (minute, second, sector; 75 sectors a second,
# sector 0 at 00:02:00) and back, and the sound library's set-up with its flag 1. Nothing is
# validated: 100 minutes give the minute byte 0xA0, a negative remainder the byte 0xFF.

        # \address is where the code stands, counted from \from, the routine at \base
        .macro  sp_at address, from=sp_stop, base=0x8001C608
        .if     (. - \from) - (\address - \base)
        .error  "sector position block out of place"
        .endif
        .endm

# ---- Stop the device layer, empty the queue, hand back its callbacks, enable: v0 = 1 ----
        .org    0x8001C608 - 0x80010000
sp_stop:
        addiu   $sp, $sp, -24
        sw      $ra, 0x10($sp)
        jal     0x800251B0
        nop
        sp_at   0x8001C618
        jal     0x8001B0CC
        nop
        sp_at   0x8001C620
        jal     0x80023C30
        nop
        sp_at   0x8001C628
        jal     0x80025228
        nop
        sp_at   0x8001C630
        lw      $ra, 0x10($sp)
        nop
        jr      $ra
        addiu   $sp, $sp, 24

        # tens and units of \value (signed) into \out as 16 x tens + units, its sign in \sign
        # and the product's high word read from HI; \tmp is scratch.
        .macro  bcd_from_hi out, value, sign, tmp
        subu    \out, \out, \sign       # tens = (hi >> 2) - sign
        sll     \tmp, \out, 2
        addu    \tmp, \tmp, \out
        sll     \tmp, \tmp, 1           # 10 x tens
        subu    \tmp, \value, \tmp      # units
        sll     \out, \out, 4
        addu    \out, \out, \tmp
        .endm

# ---- Sector number a0 to the position at a1 (minute +0, second +1, sector +2); v0 = a1 ----
        .org    0x8001C648 - 0x80010000 # the two words before are zero
sp_to_position:
        addiu   $a0, $a0, 150           # x, from the start of the disc
        lui     $v1, 0x1B4E
        ori     $v1, $v1, 0x81B5
        mult    $a0, $v1                # x / 75
        sra     $t0, $a0, 31
        addu    $v0, $a1, $zero
        mfhi    $t1
        lui     $v1, 0x8888
        ori     $v1, $v1, 0x8889
        sra     $t1, $t1, 3
        subu    $t1, $t1, $t0           # q = x / 75, the seconds
        mult    $t1, $v1                # q / 60
        sra     $t2, $t1, 31
        sll     $t3, $t1, 2
        addu    $t3, $t3, $t1
        sll     $t4, $t3, 4
        subu    $t4, $t4, $t3           # 75 q
        subu    $t4, $a0, $t4           # f, the sector within the second
        mfhi    $t5
        lui     $v1, 0x6666
        ori     $v1, $v1, 0x6667
        addu    $t5, $t5, $t1
        sra     $t5, $t5, 5
        subu    $t5, $t5, $t2           # m = q / 60, the minute
        mult    $t4, $v1                # f / 10
        sra     $t6, $t4, 31
        sll     $t7, $t5, 4
        subu    $t7, $t7, $t5
        sll     $t7, $t7, 2             # 60 m
        subu    $t7, $t1, $t7           # s, the second
        mfhi    $t8
        sra     $t9, $t7, 31
        sra     $t8, $t8, 2
        mult    $t7, $v1                # s / 10
        bcd_from_hi $t8, $t4, $t6, $t0  # BCD of f
        mfhi    $t0
        sra     $t6, $t5, 31
        sra     $t0, $t0, 2
        mult    $t5, $v1                # m / 10
        bcd_from_hi $t0, $t7, $t9, $t1  # BCD of s
        mfhi    $t2
        sra     $t2, $t2, 2
        bcd_from_hi $t2, $t5, $t6, $t3  # BCD of m
        sb      $t8, 2($a1)
        sb      $t0, 1($a1)
        jr      $ra
        sb      $t2, 0($a1)

# ---- The position at a0 to its sector number ----
        sp_at   0x8001C74C, sp_to_position, 0x8001C648
        .org    0x8001C758 - 0x80010000 # the three words before are zero
sp_to_sector:
        lbu     $v0, 0($a0)             # minute
        lbu     $v1, 1($a0)             # second
        srl     $t0, $v0, 4
        andi    $v0, $v0, 15
        sll     $t1, $t0, 2
        addu    $t1, $t1, $t0
        sll     $t1, $t1, 1
        addu    $v0, $v0, $t1
        srl     $t0, $v1, 4
        andi    $v1, $v1, 15
        sll     $t1, $t0, 2
        addu    $t1, $t1, $t0
        sll     $t1, $t1, 1
        addu    $v1, $v1, $t1
        sll     $t0, $v0, 4
        subu    $t0, $t0, $v0
        sll     $t0, $t0, 2             # 60 x minute
        addu    $v0, $t0, $v1
        lbu     $v1, 2($a0)             # sector
        sll     $t0, $v0, 2
        addu    $t0, $t0, $v0
        sll     $t1, $t0, 4
        subu    $t0, $t1, $t0           # 75 x seconds
        srl     $t1, $v1, 4
        andi    $v1, $v1, 15
        sll     $t2, $t1, 2
        addu    $t2, $t2, $t1
        sll     $t2, $t2, 1
        addu    $v1, $v1, $t2
        addu    $v0, $t0, $v1
        jr      $ra
        addiu   $v0, $v0, -150

# ---- The sound library's set-up with the flag 1 ----
        sp_at   0x8001C7D8, sp_to_sector, 0x8001C758
sp_sound_setup:
        addiu   $sp, $sp, -24
        sw      $ra, 0x10($sp)
        jal     0x800231B0
        addiu   $a0, $zero, 1
        sp_at   0x8001C7E8, sp_to_sector, 0x8001C758
        lw      $ra, 0x10($sp)
        nop
        jr      $ra
        addiu   $sp, $sp, 24
        sp_at   0x8001C7F8, sp_to_sector, 0x8001C758
