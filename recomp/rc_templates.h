// The C templates of the instruction kinds. A template performs its
// instruction on the register block S exactly as the interpreter's handler of
// the same name does, extra cycles included; operands appear as @n@, @m@,
// @i@ and @d@, memory is reached through RB/RW/RL and WB/WW/WL, and locals are
// static and assigned apart from their declaration.
#pragma once

#define RC_TEMPLATE(name, text) extern const char rc_tpl_##name[] = text;

// T from a 0/1 condition.
#define RC_SET_T(cond) " S->sr = (S->sr & ~SH_T) | (" cond ");\n"
