# The SPU initialisation 0x80022578 and the data-port write into sound RAM 0x800227F8
# (to 0x800229B7). Library words: the register block's address 0x8003193C, the DMA control
# register's address 0x8003194C, the transfer address 0x80031954 (8-byte units), the transfer
# mode 0x80031958, the conversion words 0x80031960-0x8003196C. Hardware waits give up after
# 3,841 reads of the register, print their message through 0x80017398 and carry on.

        # The rest of a bounded wait on the SPU status, after a first read that failed: up to
        # 3,840 more reads, each reloading the register base, until (status AND \mask) equals
        # \other; a timeout prints the message with argument \arg and goes on at \out, with
        # \slot in the jump's delay slot.
        .macro  status_retries mask, other, arg, out, slot
        addiu   $v1, $v1, 1
.Ltest\@:
        sltiu   $v0, $v1, 0xF01
        bne     $v0, $zero, .Lpoll\@
        nop
        lui     $a0, 0x8001
        addiu   $a0, $a0, 0x658C
        lui     $a1, 0x8001
        jal     0x80017398
        addiu   $a1, $a1, \arg
        j       \out
        \slot
.Lpoll\@:
        lui     $v0, 0x8003
        lw      $v0, 0x193C($v0)
        nop
        lhu     $v0, 0x1AE($v0)
        nop
        andi    $v0, $v0, \mask
        bne     $v0, \other, .Ltest\@
        addiu   $v1, $v1, 1
        .endm

        .org    0x12578
        .globl  spu_init
spu_init:                               # 80022578: a0 = 0 for the voices too
        addiu   $sp, $sp, -32
        sw      $s0, 16($sp)
        addu    $s0, $a0, $zero
        lui     $a0, 0x8003
        lw      $a0, 0x194C($a0)        # DMA control: channel 4 on, priority 3
        sw      $ra, 24($sp)
        sw      $s1, 20($sp)
        lw      $v0, 0($a0)
        lui     $v1, 0x000B
        or      $v0, $v0, $v1
        sw      $v0, 0($a0)
        lui     $v0, 0x8003
        lw      $v0, 0x193C($v0)
        lui     $at, 0x8003
        sw      $zero, 0x1958($at)      # writes go by DMA
        lui     $at, 0x8003
        sw      $zero, 0x195C($at)
        lui     $at, 0x8003
        sh      $zero, 0x1954($at)
        sh      $zero, 0x180($v0)       # main volume
        sh      $zero, 0x182($v0)
        jal     0x80022F08
        sh      $zero, 0x1AA($v0)       # SPU off
        lui     $v0, 0x8003             # 800225D4
        lw      $v0, 0x193C($v0)
        nop
        sh      $zero, 0x180($v0)
        sh      $zero, 0x182($v0)
        lhu     $v0, 0x1AE($v0)
        nop
        andi    $v0, $v0, 0x7FF
        beq     $v0, $zero, 3f
        addu    $v1, $zero, $zero
        status_retries 0x7FF, $zero, 0x659C, 4f, "addu $a0, $zero, $zero"  # 800225FC-80022647
3:      addu    $a0, $zero, $zero       # 80022648
4:      lui     $a1, 0x800D             # 8002264C: the transfer constants
        addiu   $a1, $a1, -0x5314       # 0x800CACEC, ten halfwords
        addiu   $v0, $zero, 2
        lui     $at, 0x8003
        sw      $v0, 0x1960($at)
        addiu   $v0, $zero, 3
        lui     $at, 0x8003
        sw      $v0, 0x1964($at)
        addiu   $v0, $zero, 8
        lui     $at, 0x8003
        sw      $v0, 0x1968($at)
        addiu   $v0, $zero, 7
        lui     $at, 0x8003
        sw      $v0, 0x196C($at)
        lui     $v0, 0x8003
        lw      $v0, 0x193C($v0)
        addiu   $v1, $zero, 4
        sh      $v1, 0x1AC($v0)         # transfer control
        ori     $v1, $zero, 0xFFFF
        sh      $zero, 0x184($v0)       # reverb output volume
        sh      $zero, 0x186($v0)
        sh      $v1, 0x18C($v0)         # key off
        sh      $v1, 0x18E($v0)
        sh      $zero, 0x198($v0)       # reverb enable
        sh      $zero, 0x19A($v0)
5:      sh      $zero, 0($a1)           # 800226B0
        addiu   $a0, $a0, 1
        slti    $v0, $a0, 10
        bne     $v0, $zero, 5b
        addiu   $a1, $a1, 2
        bne     $s0, $zero, 8f          # 800226C4
        addu    $v0, $zero, $zero
        lui     $a0, 0x8003             # 800226CC: the voices' block at byte 0x1000
        addiu   $a0, $a0, 0x197C
        lui     $v0, 0x8003
        lw      $v0, 0x193C($v0)
        addiu   $v1, $zero, 0x200
        lui     $at, 0x8003
        sh      $v1, 0x1954($at)
        sh      $zero, 0x190($v0)       # pitch modulation
        sh      $zero, 0x192($v0)
        sh      $zero, 0x194($v0)       # noise
        sh      $zero, 0x196($v0)
        sh      $zero, 0x1B0($v0)       # CD audio volume
        sh      $zero, 0x1B2($v0)
        sh      $zero, 0x1B4($v0)       # external audio volume
        sh      $zero, 0x1B6($v0)
        jal     0x800227F8
        addiu   $a1, $zero, 16
        addu    $a0, $zero, $zero       # 80022710
        addiu   $a2, $zero, 0x3FFF
        addiu   $a1, $zero, 0x200
        lui     $v1, 0x8003
        lw      $v1, 0x193C($v1)
        nop
6:      sh      $zero, 0($v1)           # 80022728: every voice silent on the block
        sh      $zero, 2($v1)
        sh      $a2, 4($v1)
        sh      $a1, 6($v1)
        sh      $zero, 8($v1)
        sh      $zero, 10($v1)
        addiu   $a0, $a0, 1
        slti    $v0, $a0, 24
        bne     $v0, $zero, 6b
        addiu   $v1, $v1, 16
        ori     $s1, $zero, 0xFFFF      # 80022750: key on all 24
        lui     $v0, 0x8003
        lw      $v0, 0x193C($v0)
        addiu   $s0, $zero, 0xFF
        sh      $s1, 0x188($v0)
        jal     0x80022F08
        sh      $s0, 0x18A($v0)
        jal     0x80022F08              # 8002276C
        nop
        jal     0x80022F08              # 80022774
        nop
        jal     0x80022F08              # 8002277C
        nop
        lui     $v0, 0x8003             # 80022784: and off again
        lw      $v0, 0x193C($v0)
        nop
        sh      $s1, 0x18C($v0)
        jal     0x80022F08
        sh      $s0, 0x18E($v0)
        jal     0x80022F08              # 8002279C
        nop
        jal     0x80022F08              # 800227A4
        nop
        jal     0x80022F08              # 800227AC
        nop
        addu    $v0, $zero, $zero       # 800227B4
8:      lui     $a0, 0x8003             # 800227B8
        lw      $a0, 0x193C($a0)
        addiu   $v1, $zero, 1
        lui     $at, 0x8003
        sw      $v1, 0x1970($at)
        ori     $v1, $zero, 0xC000
        sh      $v1, 0x1AA($a0)         # SPU on, unmuted
        lui     $at, 0x8003
        sw      $zero, 0x1974($at)      # no completion routine: the event
        lui     $at, 0x8003
        sw      $zero, 0x1978($at)
        lw      $ra, 24($sp)
        lw      $s1, 20($sp)
        lw      $s0, 16($sp)
        jr      $ra
        addiu   $sp, $sp, 32

        .globl  spu_port_write
spu_port_write:                         # 800227F8: a0 source (halfwords), a1 bytes
        lui     $v0, 0x8003
        lw      $v0, 0x193C($v0)
        lui     $v1, 0x8003
        lhu     $v1, 0x1954($v1)
        addiu   $sp, $sp, -40
        sw      $s1, 20($sp)
        addu    $s1, $a1, $zero
        sw      $ra, 32($sp)
        sw      $s3, 28($sp)
        sw      $s2, 24($sp)
        sw      $s0, 16($sp)
        lhu     $a1, 0x1AE($v0)
        addu    $s2, $a0, $zero
        sh      $v1, 0x1A6($v0)         # the transfer address, once
        jal     0x80022F08
        andi    $s3, $a1, 0x7FF         # the status bits to come back to
        beq     $s1, $zero, 6f          # 80022838
        sltiu   $v0, $s1, 0x41
1:      beq     $v0, $zero, 2f          # 80022840: a chunk of at most 64 bytes
        addiu   $s0, $zero, 64
        addu    $s0, $s1, $zero         # 80022848
2:      blez    $s0, 4f                 # 8002284C
        addu    $v1, $zero, $zero
        lui     $a0, 0x8003             # 80022854
        lw      $a0, 0x193C($a0)
3:      lhu     $v0, 0($s2)             # 8002285C
        addiu   $s2, $s2, 2
        addiu   $v1, $v1, 2
        sh      $v0, 0x1A8($a0)         # the data port
        slt     $v0, $v1, $s0
        bne     $v0, $zero, 3b
        nop
4:      lui     $v1, 0x8003             # 80022878: data-port write mode
        lw      $v1, 0x193C($v1)
        nop
        lhu     $a0, 0x1AA($v1)
        nop
        andi    $v0, $a0, 0xFFCF
        ori     $v0, $v0, 0x10
        jal     0x80022F08
        sh      $v0, 0x1AA($v1)
        lui     $v0, 0x8003             # 8002289C: until the transfer is no longer busy
        lw      $v0, 0x193C($v0)
        nop
        lhu     $v0, 0x1AE($v0)
        nop
        andi    $v0, $v0, 0x400
        beq     $v0, $zero, 5f
        addu    $v1, $zero, $zero
        status_retries 0x400, $zero, 0x65AC, 5f, nop  # 800228BC-80022907
5:      jal     0x80022F08              # 80022908
        subu    $s1, $s1, $s0
        jal     0x80022F08              # 80022910
        nop
        bne     $s1, $zero, 1b          # 80022918
        sltiu   $v0, $s1, 0x41
6:      lui     $v0, 0x8003             # 80022920: stop, then wait for the status bits
        lw      $v0, 0x193C($v0)
        andi    $a1, $s3, 0xFFFF
        lhu     $a0, 0x1AA($v0)
        nop
        andi    $v1, $a0, 0xFFCF
        sh      $v1, 0x1AA($v0)
        lhu     $v0, 0x1AE($v0)
        nop
        andi    $v0, $v0, 0x7FF
        beq     $v0, $a1, 9f
        addu    $v1, $zero, $zero
        status_retries 0x7FF, $a1, 0x65C0, 9f, nop  # 80022950-8002299B
9:      lw      $ra, 32($sp)            # 8002299C
        lw      $s3, 28($sp)
        lw      $s2, 24($sp)
        lw      $s1, 20($sp)
        lw      $s0, 16($sp)
        jr      $ra
        addiu   $sp, $sp, 40
