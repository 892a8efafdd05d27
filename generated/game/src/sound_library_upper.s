# The sound library's upper half, 0x800213D8-0x80022297: the bank body transfer and its wait, the
# reverb switch and mode, the bank header open with its placing routine, the tick rate selection,
# the tick timer installation with its two interrupt handlers, the reverb off and start-up
# wrappers, the bank lookup and release, the sound RAM fill, the set-and-key-on, the tick timer
# removal, the voice attribute read-back and the input switches.
# bank_table: state bytes 0x800CC178, open count 0x800CC18C, body sizes 0x800CC194, sound RAM
# addresses 0x800CC1D4 (all from lui 0x800D); tick_timer 0x800315DC-0x800315F3; tick_rate
# 0x800CB504; the reverb request record 0x800CC148.
        .macro  sup_at address
        .org    \address - 0x80010000
        .endm

        .org    0x800213D8 - 0x80010000
        .globl  bank_transfer
bank_transfer:                          # 800213D8: a0 = body, a1 = slot (16 bits)
        addiu   $sp, $sp, -40
        sw      $s3, 28($sp)
        sw      $ra, 32($sp)
        sw      $s2, 24($sp)
        sw      $s1, 20($sp)
        addu    $s3, $a0, $zero
        andi    $v0, $a1, 0xFFFF
        sltiu   $v0, $v0, 17            # slots 0-16 pass
        beq     $v0, $zero, 2f
        sw      $s0, 16($sp)
        sll     $s1, $a1, 16            # 80021400
        sra     $s1, $s1, 16
        lui     $v1, 0x800D
        addu    $v1, $v1, $s1
        lbu     $v1, -0x3E88($v1)
        addiu   $v0, $zero, 2
        bne     $v1, $v0, 2f            # only a header read waits for its body
        sll     $s2, $s1, 2
        lui     $at, 0x800D             # 80021420
        addu    $at, $at, $s2
        lw      $s0, -0x3E2C($at)
        jal     0x8001F5C0              # by DMA
        addu    $a0, $zero, $zero
        jal     0x80016F4C              # 80021434
        addu    $a0, $s0, $zero
        beq     $v0, $zero, 2f          # 8002143C: address refused
        nop
        lui     $at, 0x800D             # 80021444
        addu    $at, $at, $s2
        lw      $a1, -0x3E6C($at)
        jal     0x80016FCC
        addu    $a0, $s3, $zero
        addu    $v0, $s1, $zero         # 80021458: in use from here on
        addiu   $v1, $zero, 1
        lui     $at, 0x800D
        addu    $at, $at, $s1
        j       3f
        sb      $v1, -0x3E88($at)
2:      jal     0x8002AB60              # 80021470
        addu    $a0, $zero, $zero
        addiu   $v0, $zero, -1          # 80021478
3:      lw      $ra, 32($sp)            # 8002147C
        lw      $s3, 28($sp)
        lw      $s2, 24($sp)
        lw      $s1, 20($sp)
        lw      $s0, 16($sp)
        jr      $ra
        addiu   $sp, $sp, 40

        sup_at  0x80021498              # the transfer's end: a0 = wait flag (16 bits)
        addiu   $sp, $sp, -24
        sw      $ra, 16($sp)
        sll     $a0, $a0, 16
        jal     0x800174F8
        sra     $a0, $a0, 16
        sll     $v0, $v0, 16            # 800214AC
        lw      $ra, 16($sp)
        sra     $v0, $v0, 16
        jr      $ra
        addiu   $sp, $sp, 24
        .word   0, 0

        sup_at  0x800214C8              # reverb on
        addiu   $sp, $sp, -24
        sw      $ra, 16($sp)
        jal     0x8002ABA0
        addiu   $a0, $zero, 1
        lw      $ra, 16($sp)            # 800214D8
        nop
        jr      $ra
        addiu   $sp, $sp, 24

        sup_at  0x800214E8              # reverb mode: a0 (16 bits, negative = with the flag)
        addiu   $sp, $sp, -24
        addu    $a1, $zero, $zero
        addu    $v1, $a0, $zero
        sll     $v0, $a0, 16
        sw      $ra, 20($sp)
        bgez    $v0, 1f
        sw      $s0, 16($sp)
        addiu   $a1, $zero, 1           # 80021504
        subu    $v1, $zero, $a0
1:      andi    $v0, $v1, 0xFFFF        # 8002150C
        sltiu   $v0, $v0, 10
        beq     $v0, $zero, 4f
        addiu   $v0, $zero, 1
        lui     $a0, 0x800D             # 8002151C
        addiu   $a0, $a0, -0x3EB8
        beq     $a1, $zero, 2f
        sw      $v0, 0($a0)             # the mode alone
        ori     $v0, $v1, 0x100         # 8002152C
        j       3f
        sll     $v0, $v0, 16
2:      sll     $v0, $v1, 16            # 80021538
3:      sra     $v0, $v0, 16            # 8002153C
        sw      $v0, 4($a0)
        sll     $s0, $v1, 16
        sra     $s0, $s0, 16
        bne     $s0, $zero, 5f
        nop
        jal     0x8002ABA0              # 80021554: mode 0 switches reverb off first
        addu    $a0, $zero, $zero
5:      lui     $a0, 0x800D             # 8002155C
        jal     0x8002A680
        addiu   $a0, $a0, -0x3EB8
        j       6f                      # 80021568
        addu    $v0, $s0, $zero
4:      addiu   $v0, $zero, -1          # 80021570
6:      lw      $ra, 20($sp)            # 80021574
        lw      $s0, 16($sp)
        jr      $ra
        addiu   $sp, $sp, 24
        .word   0

        sup_at  0x80021588              # open a bank header: a0 = header, a1 = slot (16 bits)
        addiu   $sp, $sp, -24
        sw      $ra, 16($sp)
        sll     $a1, $a1, 16
        sra     $a1, $a1, 16
        lui     $a2, 0x8002
        addiu   $a2, $a2, 0x15BC        # the placing routine below
        jal     0x8002AC70
        addu    $a3, $zero, $zero
        sll     $v0, $v0, 16            # 800215A8
        lw      $ra, 16($sp)
        sra     $v0, $v0, 16
        jr      $ra
        addiu   $sp, $sp, 24

        sup_at  0x800215BC              # placing: a0 = size, a1 = word, a2 = slot
        addiu   $sp, $sp, -24
        sw      $s0, 16($sp)
        sw      $ra, 20($sp)
        jal     0x8002B060
        addu    $s0, $a2, $zero
        addu    $v1, $v0, $zero         # 800215D0
        addiu   $v0, $zero, -1
        bne     $v1, $v0, 1f
        addu    $v0, $v1, $zero
        sll     $v0, $s0, 16            # 800215E0: no room: the slot is free again
        sra     $v0, $v0, 16
        lui     $at, 0x800D
        addu    $at, $at, $v0
        sb      $zero, -0x3E88($at)
        jal     0x8002AB60
        addu    $a0, $zero, $zero
        lui     $at, 0x800D             # 800215FC
        lhu     $v1, -0x3E74($at)
        addiu   $v0, $zero, -1
        addiu   $v1, $v1, -1
        lui     $at, 0x800D
        sh      $v1, -0x3E74($at)
1:      lw      $ra, 20($sp)            # 80021614
        lw      $s0, 16($sp)
        jr      $ra
        addiu   $sp, $sp, 24
        .word   0

        # The tick rate selection: a0 = mode (bit 12 = hold); the cases 0x800216AC-0x80021728
        # are entered through the table 0x8001651C.
        sup_at  0x80021628
        .globl  tick_rate_select
tick_rate_select:
        addiu   $sp, $sp, -24
        sw      $s0, 16($sp)
        sw      $ra, 20($sp)
        jal     0x80023B90              # the video standard word
        addu    $s0, $a0, $zero
        addu    $a0, $v0, $zero         # 8002163C
        andi    $v0, $s0, 0x1000
        beq     $v0, $zero, 1f
        addiu   $v1, $zero, 1
        lui     $v0, 0x8003             # 8002164C
        addiu   $v0, $v0, 0x15E0
        sw      $v1, 0($v0)             # held
        andi    $v1, $s0, 0xFFF
        j       2f
        sw      $v1, -4($v0)
1:      lui     $v0, 0x8003             # 80021664
        addiu   $v0, $v0, 0x15E0
        sw      $zero, 0($v0)
        sw      $s0, -4($v0)
2:      lui     $v1, 0x8003             # 80021674
        lw      $v1, 0x15DC($v1)
        nop
        slti    $v0, $v1, 6
        beq     $v0, $zero, 9f          # a rate given directly
        sltiu   $v0, $v1, 6
        beq     $v0, $zero, 7f          # 8002168C: negative
        sll     $v0, $v1, 2
        lui     $at, 0x8001             # 80021694
        addu    $at, $at, $v0
        lw      $v0, 0x651C($at)
        nop
        jr      $v0
        nop
        addiu   $v1, $zero, 50          # 800216AC
        lui     $at, 0x800D
        sw      $v1, -0x4AFC($at)
        addiu   $v0, $zero, 1
        beq     $a0, $v0, 3f
        addiu   $v0, $zero, 5
        lui     $at, 0x8003             # 800216C4
        j       10f
        sw      $v1, 0x15DC($at)
        addiu   $v0, $zero, 60          # 800216D0
        lui     $at, 0x800D
        bne     $a0, $zero, 3f
        sw      $v0, -0x4AFC($at)
        addiu   $v0, $zero, 5           # 800216E0: the vertical blank's own rate
3:      lui     $at, 0x8003             # 800216E4
        j       10f
        sw      $v0, 0x15DC($at)
        addiu   $v0, $zero, 120         # 800216F0
        lui     $at, 0x800D
        j       10f
        sw      $v0, -0x4AFC($at)
        addiu   $v0, $zero, 240         # 80021700
        lui     $at, 0x800D
        j       10f
        sw      $v0, -0x4AFC($at)
        beq     $a0, $zero, 7f          # 80021710
        addiu   $v0, $zero, 1
        beq     $a0, $v0, 5f            # 80021718
        addiu   $v0, $zero, 60
        j       8f                      # 80021720
        nop
        beq     $a0, $zero, 7f          # 80021728
        addiu   $v0, $zero, 1
        bne     $a0, $v0, 8f            # 80021730
        addiu   $v0, $zero, 60
5:      addiu   $v0, $zero, 50          # 80021738
        lui     $at, 0x800D
        j       10f
        sw      $v0, -0x4AFC($at)
7:      addiu   $v0, $zero, 60          # 80021748
8:      lui     $at, 0x800D             # 8002174C
        j       10f
        sw      $v0, -0x4AFC($at)
9:      lui     $at, 0x800D             # 80021758
        sw      $v1, -0x4AFC($at)
10:     lw      $ra, 20($sp)            # 80021760
        lw      $s0, 16($sp)
        jr      $ra
        addiu   $sp, $sp, 24
        .word   0, 0

        # The tick timer installation: a0 = 0 or not (mode 5 only). Root counter 2 counts
        # 4,233,600 a second; below 70 ticks it runs at twice the rate and the half-rate
        # handler passes every second interrupt.
        sup_at  0x80021778
        .globl  tick_install
tick_install:
        addiu   $sp, $sp, -32
        addiu   $v0, $zero, 999
        sw      $ra, 28($sp)
        sw      $s2, 24($sp)
        sw      $s1, 20($sp)
        sw      $s0, 16($sp)
        addiu   $v0, $v0, -1
1:      bgez    $v0, 1b                 # 80021794: a short wait
        addiu   $v0, $v0, -1
        lui     $s2, 0xF200             # 8002179C: root counter 2
        ori     $s2, $s2, 2
        addiu   $s1, $zero, 17640       # 240 a second
        lui     $v1, 0x8003
        lw      $v1, 0x15DC($v1)
        addiu   $v0, $zero, 6
        lui     $at, 0x8003
        sb      $v0, 0x15EE($at)
        sb      $zero, 0x15EC($at)
        sb      $zero, 0x15ED($at)
        addiu   $v0, $zero, 2
        beq     $v1, $v0, 20f
        sw      $zero, 0x15E8($at)
        slti    $v0, $v1, 3             # 800217D0
        beq     $v0, $zero, 2f
        addiu   $v0, $zero, 3
        beq     $v1, $zero, 3f          # 800217DC
        addiu   $v0, $zero, 0x7F
        j       4f                      # 800217E4
        nop
2:      beq     $v1, $v0, 6f            # 800217EC
        addiu   $v0, $zero, 5
        beq     $v1, $v0, 5f            # 800217F4
        nop
        j       4f                      # 800217FC
        nop
3:      j       30f                     # 80021804: no tick
        sb      $v0, 0x15EE($at)
5:      bne     $a0, $zero, 8f          # 8002180C: the vertical blank
        sb      $zero, 0x15EE($at)
        addiu   $v0, $zero, 1           # 80021814: through the service table's registration
        j       20f
        sb      $v0, 0x15EC($at)
8:      lui     $s2, 0xF200             # 80021820: a counter the routines refuse
        ori     $s2, $s2, 3
        j       20f
        addiu   $s1, $zero, 1
6:      j       20f                     # 80021830: 120 a second
        ori     $s1, $zero, 35280
4:      lui     $v0, 0x8003             # 80021838: a rate; held, nothing is programmed
        lw      $v0, 0x15E0($v0)
        lui     $v1, 0x8003
        nop
        bne     $v0, $zero, 30f
        nop
        lw      $v1, 0x15DC($v1)        # 80021850
        nop
        slti    $v0, $v1, 70
        beq     $v0, $zero, 7f
        nop
        lui     $v0, 0x0020             # 80021864: 2,116,800 / rate
        ori     $v0, $v0, 0x4CC0
        div     $zero, $v0, $v1
        bne     $v1, $zero, 1f
        nop
        break   7                       # 80021878
1:      addiu   $at, $zero, -1          # 8002187C
        bne     $v1, $at, 2f
        lui     $at, 0x8000
        bne     $v0, $at, 2f            # 80021888
        nop
        break   6                       # 80021890
2:      mflo    $s1                     # 80021894
        lui     $at, 0x8003
        lbu     $v0, 0x15ED($at)
        nop
        addiu   $v0, $v0, 1             # half rate
        j       20f
        sb      $v0, 0x15ED($at)
7:      lui     $v0, 0x0040             # 800218B0: 4,233,600 / rate
        ori     $v0, $v0, 0x9980
        div     $zero, $v0, $v1
        bne     $v1, $zero, 1f
        nop
        break   7                       # 800218C4
1:      addiu   $at, $zero, -1          # 800218C8
        bne     $v1, $at, 2f
        lui     $at, 0x8000
        bne     $v0, $at, 2f            # 800218D4
        nop
        break   6                       # 800218DC
2:      mflo    $s1                     # 800218E0
        nop
20:     lui     $s0, 0x8003             # 800218E8
        addiu   $s0, $s0, 0x15DC        # tick_timer
        lb      $v0, 0x10($s0)
        nop
        beq     $v0, $zero, 21f
        nop
        jal     0x8001C7F8              # 80021900: registered, no counter or handler
        nop
        lw      $a0, 8($s0)             # 80021908
        jal     0x8001E378
        nop
        j       29f                     # 80021914
        nop
21:     jal     0x8001C7F8              # 8002191C
        nop
        jal     0x8001C400              # 80021924
        addu    $a0, $s2, $zero
        addu    $a0, $s2, $zero         # 8002192C
        andi    $a1, $s1, 0xFFFF
        jal     0x8001C300
        ori     $a2, $zero, 0x1000      # interrupt at the target
        lb      $a0, 0x12($s0)          # 8002193C
        nop
        bne     $a0, $zero, 22f
        nop
        addu    $a0, $zero, $zero       # 8002194C: the vertical blank's handler, chained
        jal     0x8001E318
        addu    $a1, $zero, $zero
        sw      $v0, 0xC($s0)           # 80021958
        lb      $a0, 0x12($s0)
        lui     $a1, 0x8002
        j       23f
        addiu   $a1, $a1, 0x19C8
22:     lbu     $v0, 0x11($s0)          # 8002196C: counter 2
        lw      $a1, 8($s0)
        beq     $v0, $zero, 23f
        lui     $v1, 0x8002
        addiu   $a1, $v1, 0x1A14        # 8002197C
23:     jal     0x8001E318              # 80021980
        nop
29:     jal     0x8001C5A8              # 80021988
        nop
30:     lw      $ra, 28($sp)            # 80021990
        lw      $s2, 24($sp)
        lw      $s1, 20($sp)
        lw      $s0, 16($sp)
        jr      $ra
        addiu   $sp, $sp, 32

        sup_at  0x800219A8              # the installation with a0 = 0
        addiu   $sp, $sp, -24
        sw      $ra, 16($sp)
        jal     0x80021778
        addu    $a0, $zero, $zero
        lw      $ra, 16($sp)            # 800219B8
        nop
        jr      $ra
        addiu   $sp, $sp, 24

        sup_at  0x800219C8              # vertical blank: the handler before, then the tick
        addiu   $sp, $sp, -24
        sw      $s0, 16($sp)
        sw      $ra, 20($sp)
        lui     $s0, 0x8003
        addiu   $s0, $s0, 0x15E8
        lw      $v0, 0($s0)
        nop
        beq     $v0, $zero, 1f
        nop
        jalr    $v0                     # 800219EC
        nop
1:      lw      $v0, -4($s0)            # 800219F4
        nop
        jalr    $v0
        nop
        lw      $ra, 20($sp)            # 80021A04
        lw      $s0, 16($sp)
        jr      $ra
        addiu   $sp, $sp, 24

        sup_at  0x80021A14              # counter 2 at twice the rate: every second one ticks
        lui     $v0, 0x8003
        lw      $v0, 0x15F0($v0)
        addiu   $sp, $sp, -24
        bne     $v0, $zero, 1f
        sw      $ra, 16($sp)
        addiu   $v0, $zero, 1           # 80021A28
        lui     $at, 0x8003
        j       2f
        sw      $v0, 0x15F0($at)
1:      lui     $v0, 0x8003             # 80021A38
        lw      $v0, 0x15E4($v0)
        lui     $at, 0x8003
        jalr    $v0
        sw      $zero, 0x15F0($at)
2:      lw      $ra, 16($sp)            # 80021A4C
        nop
        jr      $ra
        addiu   $sp, $sp, 24
        .word   0, 0, 0

        sup_at  0x80021A68              # reverb off
        addiu   $sp, $sp, -24
        sw      $ra, 16($sp)
        jal     0x8002ABA0
        addu    $a0, $zero, $zero
        lw      $ra, 16($sp)            # 80021A78
        nop
        jr      $ra
        addiu   $sp, $sp, 24

        sup_at  0x80021A88              # a bank's sound RAM address: a0 = bank (16 bits)
        andi    $v0, $a0, 0xFFFF
        sltiu   $v0, $v0, 17
        beq     $v0, $zero, 1f
        sll     $a0, $a0, 16
        sra     $a0, $a0, 16            # 80021A98
        lui     $v0, 0x800D
        addu    $v0, $v0, $a0
        lbu     $v0, -0x3E88($v0)
        addiu   $v1, $zero, 1
        bne     $v0, $v1, 1f            # in use only
        sll     $a0, $a0, 2
        lui     $v1, 0x800D             # 80021AB4
        addu    $v1, $v1, $a0
        lw      $v0, -0x3E2C($v1)
        nop
        j       2f
        nop
1:      addiu   $v0, $zero, -1          # 80021ACC
2:      jr      $ra                     # 80021AD0
        nop

        # The sound RAM fill: a0 = bytes, from the transfer address on, 1,024 at a time from the
        # block 0x80036A0C, the last chunk rounded up to 64; v0 = the bytes sent.
        sup_at  0x80021AD8
        .globl  sound_ram_fill
sound_ram_fill:
        addiu   $sp, $sp, -56
        sw      $s1, 28($sp)
        addu    $s1, $a0, $zero
        sw      $s5, 44($sp)
        lui     $s5, 0x8003
        lw      $s5, 0x1958($s5)
        sw      $s6, 48($sp)
        addu    $s6, $zero, $zero
        sw      $ra, 52($sp)
        sw      $s4, 40($sp)
        sw      $s3, 36($sp)
        sw      $s2, 32($sp)
        sw      $s0, 24($sp)
        addiu   $v0, $zero, 1
        bne     $s5, $v0, 1f            # data-port mode is set aside
        sw      $zero, 16($sp)          # the callback held aside
        lui     $at, 0x8003             # 80021B18
        sw      $zero, 0x1958($at)
        addiu   $s6, $zero, 1
1:      lui     $v0, 0x8003             # 80021B24
        lhu     $v0, 0x1954($v0)
        lui     $v1, 0x8003
        lw      $v1, 0x1964($v1)
        lui     $a0, 0x8003
        lw      $a0, 0x1974($a0)
        addiu   $s4, $zero, 1
        sllv    $s2, $v0, $v1           # the start in bytes
        beq     $a0, $zero, 2f
        nop
        lui     $v0, 0x8003             # 80021B4C: and so is the completion routine
        lw      $v0, 0x1974($v0)
        nop
        sw      $v0, 16($sp)
        lui     $at, 0x8003
        sw      $zero, 0x1974($at)
2:      addu    $s3, $zero, $zero       # 80021B64
        sltiu   $v0, $s1, 0x401
3:      bne     $v0, $zero, 4f          # 80021B6C
        srl     $v1, $s1, 6
        j       5f                      # 80021B74: 1,024 more to go
        addiu   $s0, $zero, 0x400
4:      sll     $s0, $v1, 6             # 80021B7C: the last, a multiple of 64
        sltu    $v0, $s0, $s1
        beq     $v0, $zero, 5f
        addu    $s4, $zero, $zero
        addiu   $s0, $s0, 64            # 80021B8C
5:      addiu   $a0, $zero, 2           # 80021B90
        jal     0x80022A74
        addu    $a1, $s2, $zero
        jal     0x80022A74              # 80021B9C
        addiu   $a0, $zero, 1
        addiu   $a0, $zero, 3           # 80021BA4
        lui     $a1, 0x8003
        addiu   $a1, $a1, 0x6A0C
        jal     0x80022A74
        addu    $a2, $s0, $zero
        lui     $a0, 0x8003             # 80021BB8: wait for the completion event
        lw      $a0, 0x19D4($a0)
        addiu   $s1, $s1, -0x400
        addu    $s3, $s3, $s0
        jal     0x8002B5A0
        addiu   $s2, $s2, 0x400
        bne     $s4, $zero, 3b          # 80021BD0
        sltiu   $v0, $s1, 0x401
        beq     $s6, $zero, 6f          # 80021BD8
        nop
        lui     $at, 0x8003             # 80021BE0
        sw      $s5, 0x1958($at)
6:      lw      $v1, 16($sp)            # 80021BE8
        nop
        beq     $v1, $zero, 7f
        addu    $v0, $s3, $zero
        lui     $at, 0x8003             # 80021BF8
        sw      $v1, 0x1974($at)
        addu    $v0, $s3, $zero
        nop
7:      lw      $ra, 52($sp)            # 80021C08
        lw      $s6, 48($sp)
        lw      $s5, 44($sp)
        lw      $s4, 40($sp)
        lw      $s3, 36($sp)
        lw      $s2, 32($sp)
        lw      $s1, 28($sp)
        lw      $s0, 24($sp)
        jr      $ra
        addiu   $sp, $sp, 56
        .word   0, 0

        sup_at  0x80021C38              # apply a voice attribute record, then key its voices on
        addiu   $sp, $sp, -24
        sw      $s0, 16($sp)
        sw      $ra, 20($sp)
        jal     0x8002B5B0
        addu    $s0, $a0, $zero
        lw      $a1, 0($s0)             # 80021C4C: the voice mask as the setter left it
        jal     0x8001714C
        addiu   $a0, $zero, 1
        lw      $ra, 20($sp)            # 80021C58
        lw      $s0, 16($sp)
        jr      $ra
        addiu   $sp, $sp, 24

        sup_at  0x80021C68              # the sound start-up with 0
        .globl  sound_system_start
sound_system_start:
        addiu   $sp, $sp, -24
        sw      $ra, 16($sp)
        jal     0x800231B0
        addu    $a0, $zero, $zero
        lw      $ra, 16($sp)            # 80021C78
        nop
        jr      $ra
        addiu   $sp, $sp, 24

        sup_at  0x80021C88              # release a bank: a0 = bank (16 bits; 0-15)
        addiu   $sp, $sp, -24
        andi    $v0, $a0, 0xFFFF
        sltiu   $v0, $v0, 16
        sw      $ra, 20($sp)
        beq     $v0, $zero, 2f
        sw      $s0, 16($sp)
        sll     $s0, $a0, 16            # 80021CA0
        sra     $s0, $s0, 16
        lui     $v1, 0x800D
        addu    $v1, $v1, $s0
        lbu     $v1, -0x3E88($v1)
        nop
        sltiu   $v0, $v1, 3
        beq     $v0, $zero, 2f
        nop
        beq     $v1, $zero, 2f          # 80021CC4: free already
        sll     $v0, $s0, 2
        lui     $at, 0x800D             # 80021CCC
        addu    $at, $at, $v0
        lw      $a0, -0x3E2C($at)
        jal     0x8002BBB0
        nop
        lui     $at, 0x800D             # 80021CE0
        addu    $at, $at, $s0
        sb      $zero, -0x3E88($at)
        lui     $v1, 0x800D
        lhu     $v1, -0x3E74($v1)
        nop
        addiu   $v1, $v1, -1
        lui     $at, 0x800D
        jal     0x8002AB88
        sh      $v1, -0x3E74($at)
        addiu   $v1, $zero, 1           # 80021D08
        bne     $v0, $v1, 2f
        nop
        jal     0x8002AB60              # 80021D14
        addu    $a0, $zero, $zero
2:      lw      $ra, 20($sp)            # 80021D1C
        lw      $s0, 16($sp)
        jr      $ra
        addiu   $sp, $sp, 24
        .word   0, 0, 0

        sup_at  0x80021D38              # the tick timer removal; v0 = 0x7F
        .globl  tick_remove
tick_remove:
        addiu   $sp, $sp, -24
        sw      $s0, 16($sp)
        sw      $ra, 20($sp)
        lui     $s0, 0x8003
        addiu   $s0, $s0, 0x15DC        # tick_timer
        lw      $v0, 4($s0)
        nop
        bne     $v0, $zero, 5f          # held: nothing at all
        addiu   $v0, $zero, 0x7F
        lb      $v1, 0x12($s0)          # 80021D5C
        sb      $zero, 0x11($s0)
        beq     $v1, $v0, 5f            # nothing installed
        nop
        jal     0x8001C7F8              # 80021D6C
        nop
        lb      $v0, 0x10($s0)          # 80021D74
        nop
        beq     $v0, $zero, 1f
        nop
        jal     0x8001E378              # 80021D84: withdrawn
        addu    $a0, $zero, $zero
        j       3f                      # 80021D8C
        sb      $zero, 0x10($s0)
1:      lb      $v0, 0x12($s0)          # 80021D94
        nop
        bne     $v0, $zero, 2f
        addu    $a1, $zero, $zero
        lw      $a1, 0xC($s0)           # 80021DA4: the handler before back, even 0
        jal     0x8001E318
        addu    $a0, $zero, $zero
        j       3f                      # 80021DB0
        sw      $zero, 0xC($s0)
2:      jal     0x8001E318              # 80021DB8: counter 2's handler off
        addiu   $a0, $zero, 6
3:      jal     0x8001C5A8              # 80021DC0
        nop
        addiu   $v0, $zero, 0x7F        # 80021DC8
        sb      $v0, 0x12($s0)
        nop
5:      lw      $ra, 20($sp)            # 80021DD4
        lw      $s0, 16($sp)
        jr      $ra
        addiu   $sp, $sp, 24

        # A voice's attributes read back: a0 = record; the lowest voice of its mask (+0x00).
        # The volumes: bit 15 clear is a fixed volume (mode 0); else the top four bits give the
        # mode, 8-0xE as 1-7 and 0xF as 7, and the low twelve the value.
        .word   0
        sup_at  0x80021DE8
        .globl  voice_read_back
voice_read_back:
        addiu   $sp, $sp, -32
        sw      $s0, 16($sp)
        addu    $s0, $a0, $zero
        sw      $ra, 28($sp)
        sw      $s2, 24($sp)
        sw      $s1, 20($sp)
        lw      $a0, 0($s0)             # the voice mask
        addu    $s1, $zero, $zero
        addiu   $a1, $zero, 1
        lui     $s2, 0x8003
        lw      $s2, 0x193C($s2)
1:      and     $v0, $a0, $a1           # 80021E14
        bne     $v0, $zero, 2f
        nop
        addiu   $s1, $s1, 1             # 80021E20
        slti    $v0, $s1, 24
        bne     $v0, $zero, 1b
        sll     $a1, $a1, 1
2:      slti    $v0, $s1, 24            # 80021E30: no voice
        beq     $v0, $zero, 90f
        addiu   $v0, $zero, -1
        sll     $v1, $s1, 4             # 80021E3C: s1 the voice, s2 its registers
        addu    $s2, $s2, $v1
        lhu     $a0, 0($s2)             # left
        lhu     $a1, 2($s2)             # right
        addu    $a2, $zero, $zero
        addu    $a3, $zero, $zero
        andi    $v0, $a0, 0x8000
        srl     $t0, $a0, 12
        beq     $v0, $zero, 30f
        nop
        addiu   $v1, $zero, 0xC         # 80021E64: the left's mode by its top four bits
        slti    $v0, $t0, 0xC
        beq     $t0, $v1, 15f
        nop
        beq     $v0, $zero, 5f          # 80021E74
        addiu   $v1, $zero, 0xE
        addiu   $v1, $zero, 0xA         # 80021E7C
        beq     $t0, $v1, 13f
        slti    $v0, $t0, 0xA
        beq     $v0, $zero, 3f          # 80021E88
        addiu   $v1, $zero, 0xB
        addiu   $v1, $zero, 9           # 80021E90
        beq     $t0, $v1, 12f
        addiu   $v1, $zero, 8
        beq     $t0, $v1, 11f           # 80021E9C
        nop
        j       19f                     # 80021EA4
        nop
3:      beq     $t0, $v1, 14f           # 80021EAC
        nop
        j       10f                     # 80021EB4
        nop
5:      beq     $t0, $v1, 17f           # 80021EBC
        addiu   $v1, $zero, 0xD
        beq     $t0, $v1, 16f           # 80021EC4
        nop
        addiu   $v1, $zero, 0xF         # 80021ECC
        beq     $t0, $v1, 18f
        nop
10:     j       20f                     # 80021ED8: no such mode
        nop
11:     j       21f                     # 80021EE0
        addiu   $a2, $zero, 1
12:     j       21f                     # 80021EE8
        addiu   $a2, $zero, 2
13:     j       21f                     # 80021EF0
        addiu   $a2, $zero, 3
14:     j       21f                     # 80021EF8
        addiu   $a2, $zero, 4
15:     j       21f                     # 80021F00
        addiu   $a2, $zero, 5
16:     j       21f                     # 80021F08
        addiu   $a2, $zero, 6
17:     j       21f                     # 80021F10
        addiu   $a2, $zero, 7
18:     j       21f                     # 80021F18
        addiu   $a2, $zero, 7
19:     j       20f                     # 80021F20
        nop
20:     addu    $a2, $zero, $zero       # 80021F28
21:     andi    $a0, $a0, 0xFFF         # 80021F2C
30:     andi    $v0, $a1, 0x8000        # 80021F30: the right's the same way
        beq     $v0, $zero, 50f
        srl     $t0, $a1, 12
        addiu   $v1, $zero, 0xC         # 80021F3C
        slti    $v0, $t0, 0xC
        beq     $t0, $v1, 45f
        nop
        beq     $v0, $zero, 34f         # 80021F4C
        addiu   $v1, $zero, 0xE
        addiu   $v1, $zero, 0xA         # 80021F54
        beq     $t0, $v1, 43f
        slti    $v0, $t0, 0xA
        beq     $v0, $zero, 33f         # 80021F60
        addiu   $v1, $zero, 0xB
        addiu   $v1, $zero, 9           # 80021F68
        beq     $t0, $v1, 42f
        addiu   $v1, $zero, 8
        beq     $t0, $v1, 41f           # 80021F74
        nop
        j       49f                     # 80021F7C
        nop
33:     beq     $t0, $v1, 44f           # 80021F84
        addiu   $v1, $zero, 0xE
34:     beq     $t0, $v1, 47f           # 80021F8C
        addiu   $v1, $zero, 0xD
        beq     $t0, $v1, 46f           # 80021F94
        nop
        addiu   $v1, $zero, 0xF         # 80021F9C
        beq     $t0, $v1, 48f
        nop
        j       38f                     # 80021FA8: no such mode
        nop
41:     j       39f                     # 80021FB0
        addiu   $a3, $zero, 1
42:     j       39f                     # 80021FB8
        addiu   $a3, $zero, 2
43:     j       39f                     # 80021FC0
        addiu   $a3, $zero, 3
44:     j       39f                     # 80021FC8
        addiu   $a3, $zero, 4
45:     j       39f                     # 80021FD0
        addiu   $a3, $zero, 5
46:     j       39f                     # 80021FD8
        addiu   $a3, $zero, 6
47:     j       39f                     # 80021FE0
        addiu   $a3, $zero, 7
48:     j       39f                     # 80021FE8
        addiu   $a3, $zero, 7
49:     j       38f                     # 80021FF0
        nop
38:     addu    $a3, $zero, $zero       # 80021FF8
39:     andi    $a1, $a1, 0xFFF         # 80021FFC
50:     ori     $v1, $zero, 0x8000      # 80022000: a fixed value of 0x4000 and above is
        sltiu   $v0, $a0, 0x4000        # the 15-bit volume made negative
        bne     $v0, $zero, 51f
        nop
        subu    $a0, $a0, $v1           # 80022010
        j       52f
        sh      $a0, 8($s0)
51:     sh      $a0, 8($s0)             # 8002201C
52:     sltiu   $v0, $a1, 0x4000        # 80022020
        ori     $v1, $zero, 0x8000
        bne     $v0, $zero, 53f
        nop
        subu    $a1, $a1, $v1           # 80022030
        j       54f
        sh      $a1, 10($s0)
53:     sh      $a1, 10($s0)            # 8002203C
54:     sh      $a3, 14($s0)            # 80022040
        sh      $a2, 12($s0)
        lui     $v0, 0x8003
        lw      $v0, 0x193C($v0)
        sll     $v1, $s1, 2
        addu    $v0, $v0, $v1
        lhu     $v1, 0x200($v0)         # the current volumes
        lhu     $v0, 0x202($v0)
        sh      $v1, 16($s0)
        sh      $v0, 18($s0)
        lui     $v0, 0x8003
        lw      $v0, 0x193C($v0)
        sll     $v1, $s1, 4
        addu    $v0, $v0, $v1
        lhu     $v0, 4($v0)             # pitch
        nop
        sh      $v0, 20($s0)
        sll     $v1, $s1, 1
        lui     $at, 0x8003
        addu    $at, $at, $v1
        lhu     $v1, 0x1A08($at)        # the note word
        lhu     $a2, 20($s0)
        srl     $a0, $v1, 8
        jal     0x8002BD00
        andi    $a1, $v1, 0xFF
        bltz    $v0, 55f                # 800220A4
        nop
        j       56f                     # 800220AC
        sh      $v0, 22($s0)
55:     sh      $zero, 22($s0)          # 800220B4
56:     sll     $v1, $s1, 1             # 800220B8
        lui     $at, 0x8003
        addu    $at, $at, $v1
        lhu     $v1, 0x1A08($at)
        lui     $v0, 0x8003
        lw      $v0, 0x193C($v0)
        lui     $a1, 0x8003
        lw      $a1, 0x1964($a1)
        sll     $a0, $s1, 4
        addu    $v0, $v0, $a0
        sh      $v1, 24($s0)
        lhu     $v1, 0xC($v0)           # envelope level
        lhu     $a0, 6($v0)             # start
        lhu     $a2, 0xE($v0)           # repeat
        nop
        sh      $v1, 26($s0)
        sllv    $a0, $a0, $a1
        sw      $a0, 28($s0)
        sllv    $a2, $a2, $a1
        sw      $a2, 32($s0)
        lhu     $a0, 8($v0)             # the first envelope word
        lhu     $a1, 0xA($v0)           # the second
        nop
        andi    $v0, $a0, 0x8000        # attack: exponential or linear increase
        addiu   $v1, $zero, 1
        beq     $v0, $zero, 60f
        nop
        addiu   $v1, $zero, 5           # 80022124
60:     sw      $v1, 36($s0)            # 80022128: sustain
        andi    $v0, $a1, 0xE000
        ori     $v1, $zero, 0xC000
        beq     $v0, $v1, 62f
        ori     $v1, $zero, 0x8000
        beq     $v0, $v1, 63f           # 8002213C
        addiu   $v1, $zero, 0x4000
        beq     $v0, $v1, 64f           # 80022144
        addiu   $a2, $zero, 3
        j       64f                     # 8002214C
        addiu   $a2, $zero, 1
62:     j       64f                     # 80022154
        addiu   $a2, $zero, 7
63:     addiu   $a2, $zero, 5           # 8002215C
64:     sw      $a2, 40($s0)            # 80022160: release
        andi    $v0, $a1, 0x20
        beq     $v0, $zero, 65f
        addiu   $v1, $zero, 3
        addiu   $v1, $zero, 7           # 80022170
65:     sw      $v1, 44($s0)            # 80022174
        srl     $v0, $a0, 8
        andi    $v0, $v0, 0x3F
        sh      $v0, 48($s0)            # attack rate
        andi    $v0, $a0, 0xF0
        srl     $v0, $v0, 4
        sh      $v0, 50($s0)            # decay rate
        srl     $v0, $a1, 6
        andi    $v0, $v0, 0x7F
        sh      $v0, 52($s0)            # sustain rate
        andi    $v0, $a1, 0x1F
        sh      $v0, 54($s0)            # release rate
        andi    $v0, $a0, 0xF
        sh      $v0, 56($s0)            # sustain level
        sh      $a0, 58($s0)
        sh      $a1, 60($s0)
90:     lw      $ra, 28($sp)            # 800221B4
        lw      $s2, 24($sp)
        lw      $s1, 20($sp)
        lw      $s0, 16($sp)
        jr      $ra
        addiu   $sp, $sp, 32

        # The input switches: a0 = input (0 CD audio, 1 external), a1 = kind (0 the input, 1 its
        # reverb), a2 = on or off; low bytes, signed. A record at sp+16 for the attribute setter.
        sup_at  0x800221D8
        addiu   $sp, $sp, -64
        sll     $a0, $a0, 24
        sra     $a0, $a0, 24
        sll     $a1, $a1, 24
        sra     $a1, $a1, 24
        bne     $a0, $zero, 3f
        addiu   $v0, $zero, 1
        sw      $ra, 56($sp)            # 800221F4: CD audio
        sll     $a2, $a2, 24
        bne     $a1, $zero, 1f
        sra     $a2, $a2, 24
        addiu   $v1, $zero, 0x200       # 80022204
        sw      $v1, 16($sp)
        sw      $a2, 40($sp)
        nop
        j       5f
        nop
1:      bne     $a1, $v0, 2f            # 8002221C
        addiu   $v1, $zero, 0x100
        sw      $v1, 16($sp)            # 80022224
        sw      $a2, 36($sp)
        nop
        j       5f
        nop
2:      nop                             # 80022238: no such kind: the input test below fails
3:      sw      $ra, 56($sp)            # 8002223C
        sll     $a2, $a2, 24
        bne     $a0, $v0, 5f
        sra     $a2, $a2, 24
        addiu   $v1, $zero, 0x2000      # 8002224C: external audio
        bne     $a1, $zero, 4f
        nop
        sw      $v1, 16($sp)            # 80022258
        sw      $a2, 52($sp)
        j       5f
        nop
4:      bne     $a1, $v0, 5f            # 80022268
        nop
        addiu   $v1, $zero, 0x1000      # 80022270
        sw      $v1, 16($sp)
        sw      $a2, 48($sp)
        nop
5:      jal     0x800295E4              # 80022280
        addiu   $a0, $sp, 16
        lw      $ra, 56($sp)            # 80022288
        nop
        jr      $ra
        addiu   $sp, $sp, 64
