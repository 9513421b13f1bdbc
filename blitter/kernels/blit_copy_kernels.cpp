// The eight non-blending kernels: untinted copies of whole pixels and tinted
// plain kernels.
#include "blitter/kernels/blit_kernel_impl.h"

using namespace blitk;

// Each copy writes whole source pixels; the trans forms skip source pixels without the opaque flag
// (bit 29), and fx1 reads each source row right to left, with overlapping rows falling back to
// pixel-by-pixel copying.
void blit_copy_fx0_trans(BLIT_KERNEL_PARAMS) { copy_draw<flag_fx0, flag_trans>(BLIT_KERNEL_ARGS); }
void blit_copy_fx0_opaque(BLIT_KERNEL_PARAMS) { copy_draw<flag_fx0, flag_opaque>(BLIT_KERNEL_ARGS); }
void blit_copy_fx1_trans(BLIT_KERNEL_PARAMS) { copy_draw<flag_fx1, flag_trans>(BLIT_KERNEL_ARGS); }
void blit_copy_fx1_opaque(BLIT_KERNEL_PARAMS) { copy_draw<flag_fx1, flag_opaque>(BLIT_KERNEL_ARGS); }

// Each channel becomes MUL(S, tint) through the mul table; the trans forms skip unflagged pixels
// and always set the opaque flag, while the opaque forms keep the source's flag.
void blit_plain_fx0_tint_trans(BLIT_KERNEL_PARAMS) { plain_draw<flag_fx0, flag_trans>(BLIT_KERNEL_ARGS); }
void blit_plain_fx0_tint_opaque(BLIT_KERNEL_PARAMS) { plain_draw<flag_fx0, flag_opaque>(BLIT_KERNEL_ARGS); }
void blit_plain_fx1_tint_trans(BLIT_KERNEL_PARAMS) { plain_draw<flag_fx1, flag_trans>(BLIT_KERNEL_ARGS); }
void blit_plain_fx1_tint_opaque(BLIT_KERNEL_PARAMS) { plain_draw<flag_fx1, flag_opaque>(BLIT_KERNEL_ARGS); }
