# The pad library's command setters and its timeout on root counter 2, 0x80026760-0x800268C7.
# A setter arms a command on a port record (a0): the command byte at +0x37, the parameter
# pointer at +0x2C and count at +0x36; a one-parameter setter keeps its byte (a1) at +0x24.
        .macro  pad_setter_1 command
        addiu   $v0, $zero, \command
        sb      $v0, 0x37($a0)
        addiu   $v0, $a0, 0x24
        sw      $v0, 0x2C($a0)
        sb      $a1, 0x24($a0)
        addiu   $v0, $zero, 1
        jr      $ra
        sb      $v0, 0x36($a0)
        .endm
        .macro  pad_setter_0 command
        addiu   $v0, $zero, \command
        sb      $v0, 0x37($a0)
        sw      $zero, 0x2C($a0)
        jr      $ra
        sb      $zero, 0x36($a0)
        .endm

        .org    0x80026760 - 0x80010000
func_80026760:  pad_setter_1 0x43       # 80026760
func_80026780:  pad_setter_0 0x45       # 80026780
func_80026794:  pad_setter_1 0x4C       # 80026794
func_800267B4:  pad_setter_1 0x46       # 800267B4
func_800267D4:  pad_setter_1 0x47       # 800267D4
func_800267F4:  pad_setter_0 0x4B       # 800267F4

# Arms the timeout: the limit (a0, units of 8 system clock cycles) and root counter 2's count.
func_80026808:                          # 80026808
        lui     $v0, 0x1F80
        lhu     $v0, 0x1120($v0)        # the count
        lui     $v1, 0x800D
        sw      $a0, -0x49B4($v1)       # 800CB64C: the limit
        nop
        nop
        jr      $ra
        sw      $v0, -0x49B8($v1)       # 800CB648: the start

# v0 = 1 once the time since arming has reached the limit. One restart of the counter is
# counted (at its target, or at 0x10000 without one); at the system clock the difference is
# divided by 8. Leaves v1 = the limit and a0 = the count adjusted for the restart.
func_80026828:                          # 80026828
        lui     $v0, 0x1F80
        lhu     $a0, 0x1120($v0)        # now
        lui     $v1, 0x800D
        lw      $v1, -0x49B8($v1)       # the start
        nop
        slt     $v0, $a0, $v1
        beq     $v0, $zero, 1f
        lui     $v0, 0x1F80
        lhu     $v0, 0x1128($v0)        # restarted: the target
        nop
        bne     $v0, $zero, 1f
        addu    $a0, $a0, $v0
        lui     $v0, 1                  # no target: the counter ran to 0xFFFF
        addu    $a0, $a0, $v0
1:      lui     $v0, 0x1F80             # 80026860
        lhu     $v0, 0x1124($v0)        # the mode
        nop
        andi    $v0, $v0, 0x200
        bne     $v0, $zero, 2f
        subu    $v0, $a0, $v1
        sra     $v0, $v0, 3             # the system clock: units of 8
2:      lui     $v1, 0x800D             # 8002687C
        lw      $v1, -0x49B4($v1)       # the limit
        .fill   (func_80026828 + 0x94 - .) / 4, 4, 0
        slt     $v0, $v0, $v1           # 800268BC
        jr      $ra
        xori    $v0, $v0, 1
