# The spinning solid (RAM 0x80043624-0x8004372B): a cube of half-size 0.625 (80 pixels at scale
# 1.0). Vertex i has x, y, z = -A or +A by its bits 0, 1, 2. Faces list their vertices around
# the face, normals are unit vectors; face 0 looks at the viewer (+z), whom the opening shows.
        .set    CUBE_A, 0x00a00000
        .set    ONE, 0x01000000

        .org    0x80043624 - SBASE
shell_normals:
        .word   0, 0, ONE               # face 0: +z
        .word   0, 0, -ONE              # face 1: -z
        .word   ONE, 0, 0               # face 2: +x
        .word   -ONE, 0, 0              # face 3: -x
        .word   0, ONE, 0               # face 4: +y
        .word   0, -ONE, 0              # face 5: -y
shell_faces:                            # 0x8004366C
        .word   4, 5, 7, 6
        .word   0, 2, 3, 1
        .word   1, 3, 7, 5
        .word   0, 4, 6, 2
        .word   2, 6, 7, 3
        .word   0, 1, 5, 4
shell_vertices:                         # 0x800436CC
        .set    vi, 0
        .rept   8
        .word   ((vi & 1) * 2 - 1) * CUBE_A, (((vi >> 1) & 1) * 2 - 1) * CUBE_A, (((vi >> 2) & 1) * 2 - 1) * CUBE_A
        .set    vi, vi + 1
        .endr
