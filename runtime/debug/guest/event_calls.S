# The kernel's event calls of table B: open, test and enable.
	.set noreorder
	.text
	.globl bios_open_event
bios_open_event:
	li $t1, 0x08
	j 0xb0
	nop
	.globl bios_test_event
bios_test_event:
	li $t1, 0x0b
	j 0xb0
	nop
	.globl bios_enable_event
bios_enable_event:
	li $t1, 0x0c
	j 0xb0
	nop
