// Placeholder answers for the geometry coprocessor and the precision shadow until they exist:
// commands do nothing, registers read and write as plain words, shadows are not kept.
#include "psx_cpu.h"

void gte_execute(CPUState*, u32) {}
u32 gte_read_data(CPUState* cpu, u32 reg) { return cpu->cop2_data[reg & 31]; }
u32 gte_read_ctrl(CPUState* cpu, u32 reg) { return cpu->cop2_ctrl[reg & 31]; }
void gte_write_data(CPUState* cpu, u32 reg, u32 value) { cpu->cop2_data[reg & 31] = value; }
void gte_write_ctrl(CPUState* cpu, u32 reg, u32 value) { cpu->cop2_ctrl[reg & 31] = value; }
void gte_precision_store_word(u32, u32) {}
void pgxp_invalidate_word(u32) {}
void psx_pgxp_alu(CPUState*, u32, u32, u32, u32) {}
void psx_pgxp_muldiv(CPUState*, u32, u32, u32, u32, u32) {}
void psx_pgxp_load(CPUState*, u32, u32, u32) {}
void psx_pgxp_store(CPUState*, u32, u32, u32) {}
void psx_pgxp_cop2(CPUState*, u32, u32, u32) {}
