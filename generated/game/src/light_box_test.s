# The light box overlap test 0x80011D08-0x80011D7B: v0 = 1 when the light box the world face
# builder keeps at 0x1F80038E (min x y z, max x y z) and the box of the node at v1 (min at +0,
# max at +6) overlap strictly on all three axes (signed), else 0 from the first test that fails.
#   in:  s3 = 0x1F800000, v1 the node
#   out: v0; t0-t5 the halves loaded so far
        .org    0x1D08
        .globl  light_box_test
light_box_test:                         # 80011D08
        lh      $t3, 0x38E($s3)         # light min
        lh      $t4, 0x390($s3)
        lh      $t5, 0x392($s3)
        lh      $t0, 6($v1)             # node max
        lh      $t1, 8($v1)
        lh      $t2, 0xA($v1)
        slt     $v0, $t3, $t0
        beq     $v0, $zero, lb_return
        nop
        slt     $v0, $t4, $t1           # 80011D2C
        beq     $v0, $zero, lb_return
        nop
        slt     $v0, $t5, $t2           # 80011D38
        beq     $v0, $zero, lb_return
        lh      $t0, 0x394($s3)         # light max
        lh      $t1, 0x396($s3)         # 80011D44
        lh      $t2, 0x398($s3)
        lh      $t3, 0($v1)             # node min
        lh      $t4, 2($v1)
        lh      $t5, 4($v1)
        slt     $v0, $t3, $t0
        beq     $v0, $zero, lb_return
        nop
        slt     $v0, $t4, $t1           # 80011D64
        beq     $v0, $zero, lb_return
        nop
        slt     $v0, $t5, $t2           # 80011D70
lb_return:                              # 80011D74
        jr      $ra
        nop
