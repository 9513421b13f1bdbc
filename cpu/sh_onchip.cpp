// Expiry of the on-chip timer unit and DMA end timers. The timer unit and the
// DMA controller are not modelled yet, so nothing arms these timers and an
// expiry changes nothing.
#include "cpu/sh_cpu.h"

void sh_tmu_timer_cb(void *user, int32_t channel) {}

void sh_dma_timer_cb(void *user, int32_t channel) {}
