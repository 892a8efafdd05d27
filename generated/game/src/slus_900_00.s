# The game's boot executable text, 0x80010000-0x8003B7FF: one assembly unit, so that every
# routine sits at its fixed address. Each included file starts with .org at its first address
# (offset from 0x80010000); files follow in address order. What is not written is zero.
# README.md describes the layout and who owns which file.
        .set    noreorder
        .set    noat
        .set    nomacro

        .section .game, "ax", @progbits
        .include "world_face_builder.s"
        .include "face_test.s"
        .include "node_transform.s"
        .include "node_transform_twin.s"
        .include "empty_routine.s"
        .include "visibility_walk.s"
        .include "library_texts.s"
        .include "format_print_tables.s"
        .include "arctangent.s"
        .include "memory_random.s"
        .include "vector_rotate.s"
        .include "absolute_value.s"
        .include "byte_fill.s"
        .include "print_entry.s"
        .include "vsync_wait.s"
        .include "rotate_x.s"
        .include "geometry.s"
        .include "rotation_matrix.s"
        .include "gpu_driver_state.s"
        .include "command_queue.s"
        .include "command_callbacks.s"
        .include "string_append_length.s"
        .include "string_compare.s"
        .include "interrupts_on.s"
        .include "string_copy.s"
        .include "interrupts_off.s"
        .include "format_print.s"
        .include "interrupt_service.s"
        .include "float_library.s"
        .include "runtime_release.s"
        .include "program_start.s"
        .include "runtime_exchange.s"
        .include "float_to_integer.s"
        .include "runtime_lower_case.s"
        .include "runtime_zero_fill.s"
        .include "runtime_upper_case.s"
        .include "geometry_tables.s"
        .include "vsync_words.s"
        .include "rsqrt_table.s"
        .include "gpu_driver_data.s"
        .include "command_table.s"
        .include "format_print_template.s"
        .include "interrupt_service_data.s"
        .include "sin_cos_table.s"
        .include "tail_stand_ins.s"
        .include "top_of_ram.s"

        .org    0x2B800                 # the image ends at 0x8003B7FF
