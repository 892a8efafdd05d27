# 0x8001D398-0x8001D493: the drawing-environment and display-environment records filled with
# defaults for a rectangle (x, y, w in a1-a3, h the caller's stack word sp+16). The drawing
# environment lets drawing into the displayed area only when the height fits one field: 256
# lines, or 288 when the video mode word 0x80035C0C (read by 0x80023B90) is not zero.
        .org    0xD398
        .globl  draw_env_defaults
draw_env_defaults:                      # 8001D398: a0 = record
        addiu   $sp, $sp, -0x28
        sw      $s2, 0x18($sp)
        lw      $s2, 0x38($sp)          # h
        sw      $s1, 0x14($sp)
        addu    $s1, $a0, $zero
        sw      $s3, 0x1C($sp)
        addu    $s3, $a1, $zero
        sw      $s4, 0x20($sp)
        addu    $s4, $a2, $zero
        sw      $s0, 0x10($sp)
        sw      $ra, 0x24($sp)
        jal     0x80023B90              # the video mode word
        addu    $s0, $a3, $zero
        addiu   $v1, $zero, 1           # 8001D3CC
        sh      $s3, 0x00($s1)          # the drawing area
        sh      $s4, 0x02($s1)
        sh      $s0, 0x04($s1)
        sh      $zero, 0x0C($s1)        # no texture window
        sh      $zero, 0x0E($s1)
        sh      $zero, 0x10($s1)
        sh      $zero, 0x12($s1)
        sb      $zero, 0x19($s1)        # the clearing colour
        sb      $zero, 0x1A($s1)
        sb      $zero, 0x1B($s1)
        sb      $v1, 0x16($s1)          # dithering
        beq     $v0, $zero, 1f
        sh      $s2, 0x06($s1)
        j       2f                      # 8001D404: mode 1
        slti    $v0, $s2, 289
1:      slti    $v0, $s2, 257           # 8001D40C: mode 0
2:      sb      $v0, 0x17($s1)          # 8001D410: drawing into the displayed area
        addu    $v0, $s1, $zero
        addiu   $v1, $zero, 10
        sh      $s3, 0x08($s1)          # the drawing offset: the area's corner
        sh      $s4, 0x0A($s1)
        sh      $v1, 0x14($s1)          # texture page x 640, y 0
        sb      $zero, 0x18($s1)        # no clearing
        lw      $ra, 0x24($sp)
        lw      $s4, 0x20($sp)
        lw      $s3, 0x1C($sp)
        lw      $s2, 0x18($sp)
        lw      $s1, 0x14($sp)
        lw      $s0, 0x10($sp)
        jr      $ra
        addiu   $sp, $sp, 0x28

        .org    0xD458
        .globl  disp_env_defaults
disp_env_defaults:                      # 8001D458: a0 = record
        lw      $v1, 0x10($sp)          # h
        addu    $v0, $a0, $zero
        sh      $a1, 0x00($a0)
        sh      $a2, 0x02($a0)
        sh      $a3, 0x04($a0)
        sh      $zero, 0x08($a0)
        sh      $zero, 0x0A($a0)
        sh      $zero, 0x0C($a0)
        sh      $zero, 0x0E($a0)
        sb      $zero, 0x11($a0)
        sb      $zero, 0x10($a0)
        sb      $zero, 0x13($a0)
        sb      $zero, 0x12($a0)
        jr      $ra
        sh      $v1, 0x06($a0)
