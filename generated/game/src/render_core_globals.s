# The data set of one copy of the render core. The executable holds the render core twice
# (0x80010000-0x80011D9F and, 0x1DA0 higher, 0x80011DA0-0x80013B3F); the copies are the same
# code bound to two sets of globals. render_core_twin_unit.s assembles the same files again with
# render_core_twin set, so these names take the second set there. Included by the files that
# read them; each .set may be repeated.
        .ifndef render_core_twin
        .set    rc_code, 0                      # a code address's offset in this copy
        .set    rc_darkening, 0x800B7478        # darkening switch
        .set    rc_subdiv_depth, 0x800B747C     # subdivision depth + 1
        .set    rc_near_limit, 0x800B7480       # near depth limit
        .set    rc_light_params, 0x800B74A0     # light parameter record
        .set    rc_node_count, 0x800B74B4       # visible node count
        .set    rc_node_list, 0x800B74B8        # visible node list
        .set    rc_clip_base, 0x800A7138        # the clip size words at +0x2208 and +0x220C
        .set    rc_render_params, 0x800A977C    # render parameter record address
        .set    rc_light_object, 0x800AA178     # light object address
        .else
        .set    rc_code, 0x1DA0
        .set    rc_darkening, 0x800B4358
        .set    rc_subdiv_depth, 0x800B435C
        .set    rc_near_limit, 0x800B4360
        .set    rc_light_params, 0x800B437C
        .set    rc_node_count, 0x800B4390
        .set    rc_node_list, 0x800B4394
        .set    rc_clip_base, 0x800A0B08
        .set    rc_render_params, 0x800A314C
        .set    rc_light_object, 0x800A35D0
        .endif
