# Guards for the typed LUI/ORI encoding, 8 bytes each, in this order.
        .set noreorder
        .set noat
        .text
linked:         lui   $t0, 0x1234
                ori   $t0, $t0, 0x5678
writes_other:   lui   $t0, 0x1234
                ori   $t1, $t0, 0x5678
lui_zero:       lui   $zero, 0x1234
                ori   $zero, $zero, 0x5678
reads_other:    lui   $t0, 0x1234
                ori   $t0, $t1, 0x5678
addiu_lead:     addiu $t2, $t2, 1
                addiu $t2, $t2, 2
