# The second copy of the entity node transformer (0x80014184-0x800144F7) and of its matrix
# builder (0x800144F8-0x80014633): the code of node_transform.s with its own limits and cursor.
        .org    0x4184
        node_transform func_80014184, func_800144F8, 0x800A601C, 0x800A6020, 0x800A6024
        quaternion_matrix func_800144F8 # 800144F8
