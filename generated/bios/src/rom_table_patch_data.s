# The table-patch dispatcher's patch tables and masks (0xBFC0A420-0xBFC0A4FF). Both masks are
# all ones: every call-site word is left out, so every call site hashes to TP_ANY_SITE, and each
# table's first entry, the pass-through handler, recognises it and leaves it as it is. The other
# entries name the remaining handlers with hash 0, which these masks never produce (the handler
# 0xBFC08104 has no place: the two tables hold 16 entries after their first ones).
        .set    TP_ANY_SITE, 0x516A3159         # the hash of 16 words left out

        .macro  tp_entry hash, handler, name
        .word   \hash, \handler, \name
        .endm

        .org    0xa420
tp_table_c:                             # selector 1, 8 entries
        tp_entry TP_ANY_SITE, 0xBFC08060, tp_name_pass
        tp_entry 0, 0xBFC081EC, tp_name_pulse
        tp_entry 0, 0xBFC08220, tp_name_vblank_a
        tp_entry 0, 0xBFC08254, tp_name_vblank_b
        tp_entry 0, 0xBFC08288, tp_name_tx_a
        tp_entry 0, 0xBFC082DC, tp_name_tx_b
        tp_entry 0, 0xBFC080F4, tp_name_pass_5
        tp_entry 0, 0xBFC080FC, tp_name_pass_6
        .org    0xa480
tp_table_b:                             # selector 0, 10 entries
        tp_entry TP_ANY_SITE, 0xBFC08060, tp_name_pass
        tp_entry 0, 0xBFC08068, tp_name_pass_1
        tp_entry 0, 0xBFC08070, tp_name_pass_2
        tp_entry 0, 0xBFC08078, tp_name_probe_quiet
        tp_entry 0, 0xBFC0809C, tp_name_pass_3
        tp_entry 0, 0xBFC080A4, tp_name_pass_4
        tp_entry 0, 0xBFC080AC, tp_name_delay_200
        tp_entry 0, 0xBFC080D0, tp_name_delay_40
        tp_entry 0, 0xBFC0810C, tp_name_pulse_a
        tp_entry 0, 0xBFC0817C, tp_name_pulse_b
        .org    0xa4f8
tp_mask_c:
        .word   0xFFFFFFFF
tp_mask_b:
        .word   0xFFFFFFFF
