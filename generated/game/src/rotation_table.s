# The triangle subdivider's rotation table 0x80011D80, indexed by its near flags (bit k: vertex
# slot k near). One near vertex: the three-way entry that makes it vertex A. Two near: the
# four-way entry that makes the far vertex A. None near: the three-way entry without rotation;
# all three: the four-way entry without rotation. The words are this copy's entries (the four-way
# split's at their address + rc_code), so the second copy's table at 0x80013B20 leads into it.
        .include "render_core_globals.s"
        .org    0x1D80
        .globl  rotation_table
rotation_table:                         # 80011D80
        .word   ts_rotate_0             # 0: none near
        .word   ts_rotate_0             # 1: slot 0 near, A = 0
        .word   ts_rotate_1             # 2: slot 1 near, A = 1
        .word   0x80010508 + rc_code    # 3: slots 0, 1 near, A = 2
        .word   ts_rotate_2             # 4: slot 2 near, A = 2
        .word   0x80010510 + rc_code    # 5: slots 0, 2 near, A = 1
        .word   0x80010518 + rc_code    # 6: slots 1, 2 near, A = 0
        .word   0x80010520 + rc_code    # 7: all near
