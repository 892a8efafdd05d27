# The sector stream's routines after its sector-ready handler, 0x80020818-0x80020F7B: the word
# copy and the DMA channel start the handler moves sectors with, the stream stop, the stream's
# parameters, the read start, the handler's ready wrapper, the ring's set-up, the reader's take
# and release, the drive command that waits for its outcome (twice) and the audio mix call.
# stream_state 0x800C686C-0x800C68C8 lies outside the text; stream_io_regs holds the register
# addresses (stream_io_regs.s).
        .macro  sst_at address
        .if     (. - sst_copy) - (\address - 0x80020818)
        .error  "sector stream block out of place"
        .endif
        .endm
        .macro  sst_pad address
        .space  (\address - 0x80020818) - (. - sst_copy)
        .endm

        .org    0x80020818 - 0x80010000
sst_copy:                                # 80020818: a0 = to, a1 = from, a2 = words
        beq     $a2, $zero, 2f
        addu    $v1, $zero, $zero
1:      lw      $v0, 0($a1)             # 80020820
        addiu   $a1, $a1, 4
        addiu   $v1, $v1, 1
        sw      $v0, 0($a0)
        sltu    $v0, $v1, $a2
        bne     $v0, $zero, 1b
        addiu   $a0, $a0, 4
2:      jr      $ra                     # 8002083C
        nop

        # Start DMA channel a0 at a1 with a2 blocks of a3 words, the control word from the fifth
        # argument, once the drive has data; the sixth (low byte) 1 sets the channel's bit in the
        # interrupt register's enable byte, anything else clears it.
        sst_at   0x80020844
        addiu   $sp, $sp, -48
        sw      $s0, 24($sp)
        addu    $s0, $a0, $zero
        sw      $s2, 32($sp)
        addu    $s2, $a1, $zero
        sw      $s3, 36($sp)
        addu    $s3, $a2, $zero
        sw      $s4, 40($sp)
        addu    $s4, $a3, $zero
        sw      $ra, 44($sp)
        sw      $s1, 28($sp)
        addu    $a0, $zero, $zero       # polls
        sll     $a1, $s0, 4
        lui     $v1, 0x0100             # busy
        lui     $v0, 0x1F80
        addu    $v0, $a1, $v0
        lw      $v0, 0x1088($v0)
        lbu     $s1, 68($sp)
        and     $v0, $v0, $v1
        beq     $v0, $zero, sst_dma_idle
        lui     $a2, 0x0001
sst_dma_poll:                            # 80020898
        beq     $a0, $a2, sst_dma_stuck
        nop
        sst_at   0x800208A0
        lui     $v0, 0x1F80
        addu    $v0, $a1, $v0
        lw      $v0, 0x1088($v0)
        addiu   $a0, $a0, 1
        and     $v0, $v0, $v1
        bne     $v0, $zero, sst_dma_poll
        nop
sst_dma_idle:                            # 800208BC
        addiu   $v0, $zero, 1
sst_dma_enable:                          # 800208C0
        bne     $s1, $v0, sst_dma_clear
        lui     $v1, 0x8003
        sst_at   0x800208C8
        lw      $v1, 0x09C8($v1)        # the interrupt register's enable byte at +2
        sllv    $v0, $v0, $s0
        lbu     $a0, 2($v1)
        nop
        or      $a0, $a0, $v0
        j       sst_dma_program
        sb      $a0, 2($v1)
sst_dma_stuck:                           # 800208E4: still busy: say so, start anyway
        lui     $v0, 0x1F80
        addu    $v0, $a1, $v0
        lw      $a1, 0x1088($v0)
        lui     $a0, 0x8001
        jal     0x80017398
        addiu   $a0, $a0, 0x642C
        sst_at   0x800208FC
        j       sst_dma_enable
        addiu   $v0, $zero, 1
sst_dma_clear:                           # 80020904
        lw      $v1, 0x09C8($v1)
        sllv    $v0, $v0, $s0
        lbu     $a0, 2($v1)
        nor     $v0, $zero, $v0
        and     $a0, $a0, $v0
        sb      $a0, 2($v1)
sst_dma_program:                         # 8002091C
        lui     $v0, 0x8003
        lw      $v0, 0x09C8($v0)
        nop
        lw      $v0, 0($v0)             # read back
        nop
        sw      $v0, 16($sp)
        lui     $v1, 0x8003
        lw      $v1, 0x09C4($v1)        # DMA control: the channel's enable bit
        addiu   $a0, $zero, 1
        lw      $v0, 0($v1)
        sll     $a1, $s0, 2
        addiu   $a1, $a1, 3
        sllv    $a0, $a0, $a1
        or      $v0, $v0, $a0
        sw      $v0, 0($v1)
        sll     $t0, $s0, 4
        lui     $v0, 0x1F80
        addu    $t0, $t0, $v0
        sw      $s2, 0x1080($t0)        # address
        sll     $v1, $s3, 16
        or      $v1, $v1, $s4
        sw      $v1, 0x1084($t0)        # blocks, block size
        nop
        nop
        nop
        nop
        nop
        nop
        nop
        nop
        lui     $v1, 0x8003
        lw      $v1, 0x09AC($v1)        # the drive's status
        nop
1:      lbu     $v0, 0($v1)             # 800209A0: until it has data, however long
        nop
        andi    $v0, $v0, 0x40
        beq     $v0, $zero, 1b
        nop
        sst_at   0x800209B4
        lw      $v0, 64($sp)
        nop
        sw      $v0, 0x1088($t0)        # start
        lw      $v0, 0x1088($t0)
        nop
        sw      $v0, 16($sp)
        lw      $ra, 44($sp)
        lw      $s4, 40($sp)
        lw      $s3, 36($sp)
        lw      $s2, 32($sp)
        lw      $s1, 28($sp)
        lw      $s0, 24($sp)
        jr      $ra
        addiu   $sp, $sp, 48

        sst_at   0x800209EC              # stop the stream
        addiu   $sp, $sp, -24
        sw      $ra, 16($sp)
        jal     0x8001C7F8              # interrupts off
        nop
        sst_at   0x800209FC
        lui     $v1, 0x8003
        lw      $v1, 0x66E4($v1)        # set up by the drive layer's start-up?
        addiu   $v0, $zero, 1
        bne     $v1, $v0, 1f
        nop
        sst_at   0x80020A10
        jal     0x8001E960
        addu    $a0, $zero, $zero
        sst_at   0x80020A18
        jal     0x8001EA20
        addu    $a0, $zero, $zero
        sst_at   0x80020A20
        j       2f
        nop
1:      jal     0x8002A2A0              # 80020A28
        addu    $a0, $zero, $zero
        sst_at   0x80020A30
        jal     0x8002A2D0
        addu    $a0, $zero, $zero
2:      lui     $v0, 0x8003             # 80020A38
        lw      $v0, 0x09FC($v0)
        nop
        sb      $zero, 0($v0)
        lui     $v0, 0x8003
        lw      $v0, 0x0A08($v0)
        nop
        jal     0x8001C5A8              # interrupts on
        sb      $zero, 0($v0)
        sst_at   0x80020A5C
        lw      $ra, 16($sp)
        nop
        jr      $ra
        addiu   $sp, $sp, 24

        # The stream's parameters: a0 = mode, a1 = wanted first frame, a2 = end frame,
        # a3 = frame-complete callback, fifth = stream-end callback.
        sst_at   0x80020A6C
        addiu   $sp, $sp, -32
        sw      $s0, 16($sp)
        addu    $s0, $a0, $zero
        sw      $s1, 20($sp)
        addu    $s1, $a3, $zero
        sw      $s2, 24($sp)
        lw      $s2, 48($sp)
        sw      $ra, 28($sp)
        jal     0x8002A2F0
        addiu   $a0, $zero, 1           # the start filter on
        sst_at   0x80020A94
        lui     $v0, 0x800C
        sw      $zero, 0x6884($v0)      # sectors from the drive
        lui     $v0, 0x800C
        sw      $s1, 0x687C($v0)
        andi    $v1, $s0, 1
        lui     $v0, 0x800C
        sw      $v1, 0x6898($v0)
        lui     $v0, 0x800C
        sw      $zero, 0x688C($v0)
        lui     $v0, 0x800C
        sw      $zero, 0x6890($v0)
        lui     $v0, 0x800C
        sh      $zero, 0x68A8($v0)
        lui     $v0, 0x800C
        sw      $zero, 0x6894($v0)
        lui     $v0, 0x800C
        sw      $s2, 0x6880($v0)
        lw      $ra, 28($sp)
        lw      $s2, 24($sp)
        lw      $s1, 20($sp)
        lw      $s0, 16($sp)
        jr      $ra
        addiu   $sp, $sp, 32

        # Read start: a0 = the BCD start location, a1 = mode (bits 0-7 the drive's mode byte,
        # 0x100 through the ring).
        sst_pad 0x80020AFC
        addiu   $sp, $sp, -40
        sw      $s2, 32($sp)
        addu    $s2, $a0, $zero
        sw      $s0, 24($sp)
        addu    $s0, $a1, $zero
        andi    $v0, $s0, 0x100
        sw      $ra, 36($sp)
        beq     $v0, $zero, sst_start_plain
        sw      $s1, 28($sp)
        sst_at   0x80020B20
        andi    $v0, $s0, 0x20
        beq     $v0, $zero, 1f
        addiu   $v0, $zero, 1
        sst_at   0x80020B2C
        lui     $at, 0x800D
        j       2f
        sw      $zero, -0x46F4($at)     # whole sectors: the header bytes come (0x800CB90C)
1:      lui     $at, 0x800D             # 80020B38
        sw      $v0, -0x46F4($at)
2:      lui     $a0, 0x8003             # 80020B40
        jal     0x8001E960
        addiu   $a0, $a0, -0x5DEC       # 0x8002A214, the frame-complete routine, on DMA 3
        sst_at   0x80020B4C
        addu    $s1, $v0, $zero
        lui     $a0, 0x8002
        jal     0x8001EA20
        addiu   $a0, $a0, 0x0BD0        # the ready wrapper
        sst_at   0x80020B5C
        addiu   $v1, $zero, -1
        sw      $v1, 16($sp)
        andi    $a0, $s0, 0xFF
        addu    $a1, $s2, $zero
        addiu   $a2, $zero, 0x1B
        addu    $a3, $zero, $zero
        jal     0x8001BB24
        addu    $s0, $v0, $zero
        sst_at   0x80020B7C
        bne     $v0, $zero, sst_start_out
        nop
        sst_at   0x80020B84              # refused: both routines back
        jal     0x8001E960
        addu    $a0, $s1, $zero
        sst_at   0x80020B8C
        jal     0x8001EA20
        addu    $a0, $s0, $zero
        sst_at   0x80020B94
        j       sst_start_out
        addu    $v0, $zero, $zero
sst_start_plain:                         # 80020B9C
        addiu   $v0, $zero, -1
        sw      $v0, 16($sp)
        andi    $a0, $s0, 0xFF
        addu    $a1, $s2, $zero
        addiu   $a2, $zero, 0x1B
        jal     0x8001BB24
        addu    $a3, $zero, $zero
sst_start_out:                           # 80020BB8
        lw      $ra, 36($sp)
        lw      $s2, 32($sp)
        lw      $s1, 28($sp)
        lw      $s0, 24($sp)
        jr      $ra
        addiu   $sp, $sp, 40

        sst_at   0x80020BD0              # the ready wrapper: the handler, arguments unread
        addiu   $sp, $sp, -24
        sw      $ra, 16($sp)
        jal     0x8001FEFC
        nop
        lw      $ra, 16($sp)
        nop
        jr      $ra
        addiu   $sp, $sp, 24

        sst_pad 0x80020BFC
        .include "sound_state_query.s"

        # The ring: a0 = B, a1 = N; emptied by the library's reset.
        sst_pad 0x80020CDC
        addiu   $sp, $sp, -24
        sw      $ra, 16($sp)
        lui     $v0, 0x800C
        sw      $a0, 0x68B4($v0)
        lui     $v0, 0x800C
        jal     0x8002A620
        sw      $a1, 0x68C4($v0)
        lw      $ra, 16($sp)
        nop
        jr      $ra
        addiu   $sp, $sp, 24

        # Take the next complete frame: a0 receives its data address, a1 its header's; v0 = 0
        # taken, 1 none ready. The read index stays until the frame is released.
        sst_pad 0x80020D0C
        addu    $a3, $a0, $zero
        addu    $t0, $a1, $zero
        lui     $v1, 0x800C
        lw      $v0, 0x68C0($v1)        # read index
        lw      $v1, 0x68B4($v1)        # B
        sll     $v0, $v0, 5
        addu    $a2, $v1, $v0
        lhu     $v1, 0($a2)
        addiu   $v0, $zero, 1
        bne     $v1, $v0, 2f
        nop
        sst_at   0x80020D38              # the wrap marker: on at slot 0
        lui     $v1, 0x800C
        lw      $v0, 0x689C($v1)        # end frame
        sw      $zero, 0x68C0($v1)
        beq     $v0, $zero, 1f
        nop
        sst_at   0x80020D4C
        sh      $zero, 0($a2)           # the marker freed only with an end frame
1:      lui     $v1, 0x800C             # 80020D50
        lw      $v0, 0x68C0($v1)
        lw      $v1, 0x68B4($v1)
        sll     $v0, $v0, 5
        addu    $a2, $v1, $v0
        lhu     $v1, 0($a2)
2:      addiu   $v0, $zero, 2           # 80020D68
        nop
        bne     $v1, $v0, 3f
        nop
        sst_at   0x80020D78
        addiu   $v0, $zero, 4
        sh      $v0, 0($a2)             # held by the reader
        lui     $v1, 0x800C
        lw      $v0, 0x68C4($v1)        # N
        lw      $a0, 0x68B4($v1)        # B
        lw      $a1, 0x68C0($v1)
        sll     $v0, $v0, 5
        addu    $a0, $a0, $v0           # the data areas
        sll     $v0, $a1, 11
        sll     $a1, $a1, 5
        subu    $v0, $v0, $a1           # 2016 x slot
        addu    $v0, $a0, $v0
        sw      $v0, 0($a3)
        sw      $a2, 0($t0)
        addu    $v0, $zero, $zero
        jr      $ra
        nop
3:      jr      $ra                     # 80020DBC
        addiu   $v0, $zero, 1

        # A drive command queued without a routine, then polled until it has an outcome:
        # a0 = command (low byte), a1 = its parameters, a2 = receives the result bytes;
        # v0 = 1 completed. The executable holds it twice.
        .macro  sst_command_wait
        addiu   $sp, $sp, -32
        sw      $s1, 20($sp)
        addu    $s1, $a2, $zero
        sw      $ra, 24($sp)
        sw      $s0, 16($sp)
        andi    $a0, $a0, 0xFF
        addu    $a2, $zero, $zero
        jal     0x8001B8E0
        addu    $a3, $zero, $zero       # no retries
        addu    $s0, $v0, $zero
        bne     $s0, $zero, 1f
        addu    $a0, $s0, $zero
        j       3f
        addu    $v0, $zero, $zero       # not queued
1:      jal     0x8001BEC8              # no bound on the polls
        addu    $a1, $s1, $zero
        andi    $v0, $v0, 0xFF
        beq     $v0, $zero, 1b
        addu    $a0, $s0, $zero
        xori    $v0, $v0, 2
        sltiu   $v0, $v0, 1
3:      lw      $ra, 24($sp)
        lw      $s1, 20($sp)
        lw      $s0, 16($sp)
        jr      $ra
        addiu   $sp, $sp, 32
        .endm

        sst_pad 0x80020DCC
        sst_command_wait

        # Release a frame: a0 = the data address of its first slot; v0 = 0 released, 1 not held.
        sst_pad 0x80020E3C
        lui     $a1, 0x8208
        ori     $a1, $a1, 0x2083        # x / 504 by multiplication
        lui     $t0, 0x800C
        lw      $v0, 0x68C4($t0)
        lw      $t1, 0x68B4($t0)
        sll     $v0, $v0, 5
        addu    $v0, $t1, $v0
        subu    $a0, $a0, $v0
        sra     $v0, $a0, 2
        mult    $v0, $a1
        sra     $a0, $a0, 31
        mfhi    $a1
        addu    $a1, $a1, $v0
        sra     $a1, $a1, 8
        subu    $a2, $a1, $a0           # the slot
        sll     $v1, $a2, 5
        addu    $v1, $t1, $v1
        addiu   $a0, $zero, 4
        lh      $v0, 0($v1)
        lhu     $v1, 6($v1)             # the frame's sector count
        nop
        bne     $v0, $a0, 3f
        addiu   $v0, $zero, 1
        sst_at   0x80020E98
        sll     $v1, $v1, 16
        sra     $v1, $v1, 16
        blez    $v1, 2f
        addu    $a0, $zero, $zero
        sst_at   0x80020EA8
        nop
1:      addu    $v0, $a2, $a0           # 80020EAC
        addiu   $a0, $a0, 1
        lw      $t1, 0x68B4($t0)
        sll     $v0, $v0, 5
        nop
        addu    $v0, $t1, $v0
        slt     $t1, $a0, $v1
        bne     $t1, $zero, 1b
        sh      $zero, 0($v0)
2:      addu    $v0, $a2, $a0           # 80020ED0: read on after the frame
        sw      $v0, 0x68C0($t0)
        jr      $ra
        addu    $v0, $zero, $zero
3:      jr      $ra                     # 80020EE0
        nop

        sst_pad 0x80020EEC
        sst_command_wait

        sst_pad 0x80020F5C # the audio mix: a0 = four mixing bytes; v0 = 1
        addiu   $sp, $sp, -24
        sw      $ra, 16($sp)
        jal     0x800290D0
        nop
        lw      $ra, 16($sp)
        addiu   $v0, $zero, 1
        jr      $ra
        addiu   $sp, $sp, 24
        sst_at   0x80020F7C
