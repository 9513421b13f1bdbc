// Screenshots of the game picture as displayed.
#pragma once

void fe_screenshot();
