# The animation track table (RAM 0x80043C74-0x80043D1B) and the solid's motion words
# (0x80043D1C-0x80043D2F). Tracks 0-2 blend the shade, light and background colours (kind 3),
# tracks 3-5 ease the z, y and x angular velocities (kind 0), track 6 grows the spin form's
# scale from 1.0 to 1.5 while the closing fades to white (kind 2; only phase 3 gives it a step).
# Track: from, to, address, progress, step, kind.
        .org    0x80043c74 - SBASE
shell_tracks:
        .word   0, 0, SHELL_SHADE, 0, 0, 3
        .word   0, 0, SHELL_LIGHT, 0, 0, 3
        .word   0, 0, SHELL_BACKGROUND, 0, 0, 3
        .word   0, 0, SHELL_Z_VELOCITY, 0, 0, 0
        .word   0, 0, SHELL_Y_VELOCITY, 0, 0, 0
        .word   0, 0, SHELL_X_VELOCITY, 0, 0, 0
        .word   0x01000000, 0x01800000, SHELL_SCALE, 0, 0, 2
shell_motion:                           # 0x80043D1C
        .word   0x01000000              # scale
        .word   0                       # z angle
        .word   0, 0, 0                 # z, y, x angular velocity
