// The interpreter's coprocessor instructions, none of which the fast step takes: the moves of
// coprocessor 0 and RFE, with the software interrupt a status write enables delivered before the
// next instruction, the geometry coprocessor's moves and commands, and the coprocessor words no
// coprocessor answers; and the exceptions of an instruction that the interpreter raises itself.
// (LWC2 and SWC2 go with the loads and stores of the step; the step tests SR's usable bits before
// any of them. The address errors the steps raise in line are in interp_step.h.)
#include "psx_cpu.h"
#include "runtime/cpu/exceptions.h"
#include "runtime/cpu/interp_internal.h"
#include "runtime/cpu/interp_step.h"
#include "runtime/isa/mips_decode.h"

using namespace interp_internal;

// The console's exception of an instruction: in a branch's delay slot EPC names the branch and
// CAUSE's branch-delay bit is set; the coprocessor number goes to CAUSE bits 28-29.
int interp_raise_exception(CPUState* cpu, u32 pc, u32 code, u32 cop) {
    const bool slot = g_in_delay_slot;
    enter_exception(cpu, slot ? pc - 4 : pc, (slot ? 0x80000000u : 0u) | ((cop & 3u) << 28) | ((code & 31u) << 2),
                    0x4FFFFF83u);
    if (slot) g_slot_fault = true;
    return 1;
}

namespace {

// After a write to SR or CAUSE: a software interrupt that is now requested and enabled is
// delivered before the next instruction.
int after_status_write(CPUState* cpu, u32 pc) {
    const u32 sr = cpu->cop0[PSX_COP0_SR];
    if (!((cpu->cop0[PSX_COP0_CAUSE] & sr & 0x300u) && (sr & 1u))) return 0;
    cpu->pc = pc + 4;
    g_dirty_safe_resume_pc = pc + 4;
    psx_check_interrupts(cpu);
    g_dirty_safe_resume_pc = 0;
    if (cpu->pc != pc + 4) return 1;
    cpu->pc = 0;
    return 0;
}

}  // namespace

int interp_exec_cop0(CPUState* cpu, u32 pc, u32 w, MipsOp o, u32 mfc0_value) {
    const u32 rt = mips_rt(w), rd = mips_rd(w);
    switch (o) {
        case MipsOp::Mfc0:
        case MipsOp::Cfc0:
            cpu->pending_load_reg = static_cast<u8>(rt);
            cpu->pending_load_latency = 0;
            interp_set_alu(cpu, w, rt, mfc0_value, 0, 0);
            return 0;
        case MipsOp::Mtc0:
        case MipsOp::Ctc0: {
            const u32 v = cpu->gpr[rt];
            if (rd == PSX_COP0_CAUSE)
                cpu->cop0[rd] = (cpu->cop0[rd] & ~0x300u) | (v & 0x300u);
            else
                cpu->cop0[rd] = v;
            if (rd == PSX_COP0_SR || rd == PSX_COP0_CAUSE) return after_status_write(cpu, pc);
            return 0;
        }
        case MipsOp::Rfe: {
            const u32 sr = cpu->cop0[PSX_COP0_SR];
            cpu->cop0[PSX_COP0_SR] = (sr & ~0xFu) | ((sr >> 2) & 0xFu);
            psx_rfe_mark_escape();
            return 0;
        }
        default:
            return interp_unsupported(pc, w, "COP0 op");
    }
}

int interp_exec_cop2(CPUState* cpu, u32 pc, u32 w, MipsOp o) {
    const u32 rt = mips_rt(w), rd = mips_rd(w);
    switch (o) {
        case MipsOp::Cop2Cmd:
            gte_execute(cpu, w & 0x1FFFFFFu);
            return 0;
        case MipsOp::Mfc2: {
            psx_gte_read(cpu, rt);
            const u32 v = gte_read_data(cpu, rd);
            cpu->gpr[rt] = v;
            psx_pgxp_cop2(cpu, w, v, 0);
            cpu->gpr[0] = 0;
            return 0;
        }
        case MipsOp::Cfc2: {
            psx_gte_read(cpu, rt);
            const u32 v = gte_read_ctrl(cpu, rd);
            cpu->gpr[rt] = v;
            psx_pgxp_cop2(cpu, w, v, 0);
            cpu->gpr[0] = 0;
            return 0;
        }
        case MipsOp::Mtc2: {
            psx_gte_stall(cpu);
            const u32 v = cpu->gpr[rt];
            gte_write_data(cpu, rd, v);
            psx_pgxp_cop2(cpu, w, v, 0);
            return 0;
        }
        case MipsOp::Ctc2: {
            psx_gte_stall(cpu);
            const u32 v = cpu->gpr[rt];
            gte_write_ctrl(cpu, rd, v);
            psx_pgxp_cop2(cpu, w, v, 0);
            return 0;
        }
        default:
            return interp_unsupported(pc, w, "COP2 op");
    }
}

int interp_exec_cop_other(CPUState* cpu, u32 pc, u32 w) {
    const u32 op = mips_op(w);
    // COPz 0x10-0x13, LWCz 0x30-0x33, SWCz 0x38-0x3B.
    if ((op & 0x3Cu) != 0x10u && (op & 0x3Cu) != 0x30u && (op & 0x3Cu) != 0x38u) return -1;
    const u32 z = op & 3u;
    // Kernel mode spares coprocessor 0's moves and commands, not its loads and stores: LWC0 and
    // SWC0 ask CU0 alone.
    const bool usable = op < 0x20u ? interp_cop_usable(cpu, z) : ((cpu->cop0[PSX_COP0_SR] >> (28 + z)) & 1u) != 0;
    if (!usable) return interp_raise_exception(cpu, pc, k_exc_cop_unusable, z);
    // No coprocessor 1 or 3 answers, and coprocessor 0 has no data port nor further commands: the
    // instruction does nothing.
    return 0;
}
