// The 64 blending kernels of one family (fx0, notint, opaque), one per source and
// destination mode.
#include "blitter/kernels/blit_kernel_impl.h"

BLIT_EACH_MODE(BLIT_DEFINE_DRAW, fx0, notint, opaque)
