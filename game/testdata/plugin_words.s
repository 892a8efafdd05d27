# The instructions the built-in plugins' instruction hooks expect, in registration order: the
# mouse-and-keyboard plugin's, then the VR plugin's. Branch offsets are not part of the check
# (each branch here targets the next instruction).
        .set noreorder
        .set noat
        .text
mkb:
        addu    $s0, $v0, $zero
        sw      $v0, 0x1d4($s0)
        sw      $v0, 0xac($s0)
        bne     $v1, $v0, 1f
1:      lw      $v0, 0x4($fp)
        sltiu   $v0, $v0, 401
        addiu   $a0, $a0, -256
        subu    $v1, $v1, $v0
        sll     $v0, $v0, 6
        beq     $s2, $fp, 2f
2:      lw      $v0, 0x114($s6)
        lh      $v0, 0x222($s0)
        sw      $t0, 0x220($s0)
        sw      $t1, 0x224($s0)
        sw      $t2, 0x228($s0)
        andi    $v0, $v0, 0x20
        andi    $v0, $v0, 0x20
        addiu   $v0, $s5, -7
        sw      $v0, 0x248($s6)
        sw      $v0, 0x248($s6)
        sw      $v0, 0x24c($s6)
        sw      $v0, 0x24c($s6)
        sw      $v0, 0x248($s6)
        sw      $v0, 0x24c($s6)
        sw      $v0, 0x24c($s6)
        sw      $v0, 0x248($s6)
        andi    $v0, $v0, 0x20
        beq     $v0, $zero, 3f
3:
vr:
        jal     0x800517B4
        sw      $t3, 0x26c($s1)
        lw      $t1, 0x220($s0)
        lw      $a1, 0x0($s3)
        lw      $s6, 0x54($sp)
        bne     $v0, $zero, 4f
4:      lw      $ra, 0x20($sp)
        addiu   $sp, $sp, -72
        lw      $a1, 0x0($s3)
        lw      $ra, 0x40($sp)
        lw      $s6, 0x54($sp)
