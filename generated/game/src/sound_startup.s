# Sound start-up and the reverb work-area clear, 0x80022F70-0x80023307: the clear 0x80022F70,
# the control registers and voice tables 0x80023110, the start-up 0x800231B0 and the one-time
# completion event 0x80023298. Words: the reverb starts per mode 0x80036F2C (units of 8 bytes),
# the clear's source block 0x80036A0C, the control register values 0x800319A8, the event
# 0x800319D4, its set-up flag 0x80031A3C.

        .org    0x12F70
        .globl  reverb_clear
reverb_clear:                           # 80022F70: a0 = reverb mode
        addiu   $sp, $sp, -56
        sw      $s0, 24($sp)
        addu    $s0, $a0, $zero
        sw      $s5, 44($sp)
        addu    $s5, $zero, $zero
        sw      $ra, 48($sp)
        sw      $s4, 40($sp)
        sw      $s3, 36($sp)
        sw      $s2, 32($sp)
        sw      $s1, 28($sp)
        sltiu   $v0, $s0, 10
        beq     $v0, $zero, 2f
        sw      $zero, 16($sp)          # the callback held aside
        sll     $v0, $s0, 2             # 80022FA4
        lui     $v1, 0x8003
        addiu   $v1, $v1, 0x6F2C
        addu    $s1, $v0, $v1
        lw      $a0, 0($s1)
        jal     0x8002BF70              # is the area handed out?
        nop
        beq     $v0, $zero, 3f          # 80022FC0
        nop
        j       9f                      # 80022FC8: in use
        addiu   $v0, $zero, -1
2:      j       9f                      # 80022FD0: no such mode
        addiu   $v0, $zero, -1
3:      lui     $v0, 0x8003             # 80022FD8: mode 0's area is the last 16 units
        lw      $v0, 0x1964($v0)
        lui     $s4, 0x8003
        lw      $s4, 0x1958($s4)
        addiu   $a0, $zero, 16
        beq     $s0, $zero, 4f
        ori     $a1, $zero, 0xFFF0
        lw      $a1, 0($s1)             # 80022FF4: from the mode's start to the end
        lui     $a0, 0x0001
        subu    $a0, $a0, $a1
        nop
        nop
        nop
4:      sllv    $s1, $a0, $v0           # 8002300C: in bytes
        sllv    $s2, $a1, $v0
        addiu   $v0, $zero, 1
        bne     $s4, $v0, 5f            # data-port mode is set aside
        addiu   $s3, $zero, 1
        lui     $at, 0x8003             # 80023020
        sw      $zero, 0x1958($at)
        addiu   $s5, $zero, 1
5:      lui     $v1, 0x8003             # 8002302C: and so is the completion routine
        lw      $v1, 0x1974($v1)
        nop
        beq     $v1, $zero, 6f
        nop
        lui     $v0, 0x8003             # 80023040
        lw      $v0, 0x1974($v0)
        nop
        sw      $v0, 16($sp)
        lui     $at, 0x8003
        sw      $zero, 0x1974($at)
6:      sltiu   $v0, $s1, 0x401         # 80023058
7:      beq     $v0, $zero, 8f          # 8002305C: a chunk of 1,024 bytes or the rest
        addiu   $s0, $zero, 0x400
        addu    $s0, $s1, $zero         # 80023064
        addu    $s3, $zero, $zero
8:      addiu   $a0, $zero, 2           # 8002306C
        jal     0x80022A74
        addu    $a1, $s2, $zero
        jal     0x80022A74              # 80023078
        addiu   $a0, $zero, 1
        addiu   $a0, $zero, 3           # 80023080
        lui     $a1, 0x8003
        addiu   $a1, $a1, 0x6A0C
        jal     0x80022A74
        addu    $a2, $s0, $zero
        lui     $a0, 0x8003             # 80023094: wait for the completion event
        lw      $a0, 0x19D4($a0)
        addiu   $s1, $s1, -0x400
        jal     0x8002B5A0
        addiu   $s2, $s2, 0x400
        bne     $s3, $zero, 7b          # 800230A8
        sltiu   $v0, $s1, 0x401
        beq     $s5, $zero, 10f         # 800230B0
        nop
        lui     $at, 0x8003             # 800230B8
        sw      $s4, 0x1958($at)
10:     lw      $v1, 16($sp)            # 800230C0
        nop
        beq     $v1, $zero, 9f
        addu    $v0, $zero, $zero
        lui     $at, 0x8003             # 800230D0
        sw      $v1, 0x1974($at)
        addu    $v0, $zero, $zero
        nop
9:      lw      $ra, 48($sp)            # 800230E0
        lw      $s5, 44($sp)
        lw      $s4, 40($sp)
        lw      $s3, 36($sp)
        lw      $s2, 32($sp)
        lw      $s1, 28($sp)
        lw      $s0, 24($sp)
        jr      $ra
        addiu   $sp, $sp, 56

        .org    0x13110
        .globl  spu_control_defaults
spu_control_defaults:                   # 80023110
        addiu   $sp, $sp, -24
        sw      $ra, 16($sp)
        addu    $v1, $zero, $zero
        lui     $a1, 0x8003
        addiu   $a1, $a1, 0x19A8
        lui     $a0, 0x1F80
        ori     $a0, $a0, 0x1D80
1:      lhu     $v0, 0($a1)             # 8002312C: the 16 control registers, ascending
        addiu   $v1, $v1, 1
        addiu   $a1, $a1, 2
        sh      $v0, 0($a0)
        slti    $v0, $v1, 16
        bne     $v0, $zero, 1b
        addiu   $a0, $a0, 2
        jal     0x8002C000              # 80023148: the voice tables
        addiu   $a0, $zero, 24
        lui     $a0, 0x800D             # 80023150: 32 records of 64 bytes
        addiu   $a0, $a0, -0x52FC
        addu    $a1, $zero, $zero
2:      addiu   $v1, $zero, 15          # 8002315C
        addiu   $v0, $a0, 60
3:      sw      $zero, 0($v0)           # 80023164
        addiu   $v1, $v1, -1
        bgez    $v1, 3b
        addiu   $v0, $v0, -4
        addiu   $a1, $a1, 1             # 80023174
        slti    $v0, $a1, 32
        bne     $v0, $zero, 2b
        addiu   $a0, $a0, 64
        addiu   $v0, $zero, 60          # 80023184: 60 ticks a second
        lui     $at, 0x800D
        sw      $v0, -0x4AFC($at)       # 0x800CB504
        lui     $at, 0x800D
        sw      $zero, -0x4AF8($at)     # 0x800CB508
        lui     $at, 0x800D
        sw      $zero, -0x5300($at)     # 0x800CAD00
        lw      $ra, 16($sp)
        nop
        jr      $ra
        addiu   $sp, $sp, 24

        .globl  sound_library_start
sound_library_start:                    # 800231B0: a0 = 0 for the full start-up
        addiu   $sp, $sp, -24
        sw      $s0, 16($sp)
        sw      $ra, 20($sp)
        jal     0x8001E2E8
        addu    $s0, $a0, $zero
        jal     0x80022578              # 800231C4
        addu    $a0, $s0, $zero
        bne     $s0, $zero, 2f          # 800231CC
        ori     $a0, $zero, 0xC000
        addiu   $v1, $zero, 23          # 800231D4: the voices' halfwords
        lui     $v0, 0x8003
        addiu   $v0, $v0, 0x1A36
1:      sh      $a0, 0($v0)             # 800231E0
        addiu   $v1, $v1, -1
        bgez    $v1, 1b
        addiu   $v0, $v0, -2
2:      jal     0x80023298              # 800231F0
        nop
        addiu   $a0, $zero, 0xD1        # 800231F8: reverb off, its area at mode 0's start
        lui     $v0, 0x8003
        addiu   $v0, $v0, 0x19F0
        lui     $a1, 0x8003
        lw      $a1, 0x6F2C($a1)
        lui     $at, 0x8003
        sw      $zero, 0x19E0($at)
        lui     $at, 0x8003
        sw      $zero, 0x19E4($at)
        sw      $zero, 0($v0)
        sh      $zero, 4($v0)
        sh      $zero, 6($v0)
        sw      $zero, 8($v0)
        sw      $zero, 12($v0)
        lui     $at, 0x8003
        sw      $a1, 0x19E8($at)
        jal     0x80022D78
        addu    $a2, $zero, $zero
        lui     $at, 0x8003             # 80023240: allocation and transfer state
        sw      $zero, 0x6F5C($at)
        lui     $at, 0x8003
        sw      $zero, 0x6F60($at)
        lui     $at, 0x8003
        sw      $zero, 0x6F64($at)
        lui     $at, 0x8003
        sw      $zero, 0x19DC($at)
        lui     $at, 0x8003
        sw      $zero, 0x1958($at)
        lui     $at, 0x8003
        sw      $zero, 0x19D8($at)
        lui     $at, 0x8003
        sw      $zero, 0x1A04($at)
        lui     $at, 0x8003
        sw      $zero, 0x1A00($at)
        lui     $at, 0x8003
        sw      $zero, 0x1A38($at)
        lw      $ra, 20($sp)
        lw      $s0, 16($sp)
        jr      $ra
        addiu   $sp, $sp, 24

        .globl  sound_event_setup
sound_event_setup:                      # 80023298: once, the flag first
        lui     $v0, 0x8003
        lw      $v0, 0x1A3C($v0)
        addiu   $sp, $sp, -24
        bne     $v0, $zero, 1f
        sw      $ra, 16($sp)
        addiu   $v0, $zero, 1           # 800232AC
        lui     $at, 0x8003
        jal     0x8001C7F8              # interrupts off
        sw      $v0, 0x1A3C($at)
        lui     $a0, 0x8002             # 800232BC: channel 4 completes into 0x800229B8
        jal     0x8002C350
        addiu   $a0, $a0, 0x29B8
        lui     $a0, 0xF000             # 800232C8: open class 0xF0000009, spec 0x20
        ori     $a0, $a0, 9
        addiu   $a1, $zero, 0x20
        addiu   $a2, $zero, 0x2000
        jal     0x8001C4E8
        addu    $a3, $zero, $zero
        addu    $a0, $v0, $zero         # 800232E0: and enable it
        lui     $at, 0x8003
        jal     0x8001AFA0
        sw      $v0, 0x19D4($at)
        jal     0x8001C5A8              # 800232F0: interrupts on
        nop
1:      lw      $ra, 16($sp)            # 800232F8
        nop
        jr      $ra
        addiu   $sp, $sp, 24
