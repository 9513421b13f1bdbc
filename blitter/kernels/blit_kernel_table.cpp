// The table of the 512 blending kernels: eight families of 64, each indexed by
// d_mode * 8 + s_mode.
#include <iterator>

#include "blitter/kernels/blit_kernels.h"

// Each expansion yields one kernel name with a trailing comma, so BLIT_EACH_FAMILY produces the
// whole initializer list in table order.
#define BLIT_TABLE_ENTRY(FX, TI, TR, S, D) BLIT_DRAW_NAME(FX, TI, TR, S, D),

// Families run outermost, then d_mode, then s_mode. For example, the fx1_tint_trans kernel with
// s_mode 3 and d_mode 5 sits at 2 * 64 + 5 * 8 + 3 = 171.
const blit_kernel_fn blit_kernels[] = {BLIT_EACH_FAMILY(BLIT_TABLE_ENTRY)};
// A family or mode left out of, or repeated in, the macro lists changes the count and stops the
// build here.
static_assert(std::size(blit_kernels) == BLIT_BLEND_KERNELS, "every slot of the table holds one kernel");

// Each pointer marks the first of its family's 64 slots, so indexing it with d_mode * 8 + s_mode
// picks the kernel.
const blit_kernel_fn *const blit_kernels_fx0_tint_trans = blit_kernels + BLIT_FAMILY_FX0_TINT_TRANS * BLIT_MODE_COUNT;
const blit_kernel_fn *const blit_kernels_fx0_tint_opaque = blit_kernels + BLIT_FAMILY_FX0_TINT_OPAQUE * BLIT_MODE_COUNT;
const blit_kernel_fn *const blit_kernels_fx1_tint_trans = blit_kernels + BLIT_FAMILY_FX1_TINT_TRANS * BLIT_MODE_COUNT;
const blit_kernel_fn *const blit_kernels_fx1_tint_opaque = blit_kernels + BLIT_FAMILY_FX1_TINT_OPAQUE * BLIT_MODE_COUNT;
const blit_kernel_fn *const blit_kernels_fx0_notint_trans =
    blit_kernels + BLIT_FAMILY_FX0_NOTINT_TRANS * BLIT_MODE_COUNT;
const blit_kernel_fn *const blit_kernels_fx0_notint_opaque =
    blit_kernels + BLIT_FAMILY_FX0_NOTINT_OPAQUE * BLIT_MODE_COUNT;
const blit_kernel_fn *const blit_kernels_fx1_notint_trans =
    blit_kernels + BLIT_FAMILY_FX1_NOTINT_TRANS * BLIT_MODE_COUNT;
const blit_kernel_fn *const blit_kernels_fx1_notint_opaque =
    blit_kernels + BLIT_FAMILY_FX1_NOTINT_OPAQUE * BLIT_MODE_COUNT;
