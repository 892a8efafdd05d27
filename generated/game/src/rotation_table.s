# The triangle subdivider's rotation table 0x80011D80, indexed by its near flags (bit k: vertex
# slot k near). One near vertex: the three-way entry that makes it vertex A. Two near: the
# four-way entry that makes the far vertex A. None near: the three-way entry without rotation;
# all three: the four-way entry without rotation.
        .org    0x1D80
        .globl  rotation_table
rotation_table:                         # 80011D80
        .word   0x80010060              # 0: none near
        .word   0x80010060              # 1: slot 0 near, A = 0
        .word   0x80010068              # 2: slot 1 near, A = 1
        .word   0x80010508              # 3: slots 0, 1 near, A = 2
        .word   0x80010070              # 4: slot 2 near, A = 2
        .word   0x80010510              # 5: slots 0, 2 near, A = 1
        .word   0x80010518              # 6: slots 1, 2 near, A = 0
        .word   0x80010520              # 7: all near
