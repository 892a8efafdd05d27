# The render core's second copy, 0x80011DA0-0x80013B3F: an assembly unit of its own that takes
# in the first copy's files again with render_core_twin set, linked at 0x80011DA0
# (render_core_twin.ld) and cut to 0x1DA0 bytes, which render_core_twin.s places in the game text.
# The files' .org offsets count from the copy's start, their labels name this copy's routines and
# render_core_globals.s gives them the second data set, so only the words that form a global's
# address and those that name a code address differ from the first copy.
        .set    noreorder
        .set    noat
        .set    nomacro
        .set    render_core_twin, 1

        .section .game, "ax", @progbits
        .include "triangle_subdivider.s"
        .include "four_way_subdivider.s"
        .include "triangle_emit.s"
        .include "world_face_builder.s"
        .include "face_test.s"
        .include "vertex_pair_light.s"
        .include "third_vertex_light.s"
        .include "light_box_test.s"
        .include "rotation_table.s"

        .org    0x1DA0                  # the copy ends at 0x80013B3F
