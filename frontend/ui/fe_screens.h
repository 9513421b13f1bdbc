// The menu screens; each draws itself and acts on the pass's navigation.
#pragma once

void fe_menu_main();
void fe_menu_pause();
void fe_menu_about();
void fe_menu_slots(int save);
void fe_menu_controls();
void fe_menu_player_controllers();
void fe_menu_hotkeys();
void fe_menu_display();
void fe_menu_audio();
void fe_menu_gameplay();
void fe_menu_gadgets();
void fe_menu_gadget_editor();
void fe_menu_extras();
void fe_menu_rom_browser();
void fe_menu_versions();
void fe_menu_rom_config();
void fe_versions_refresh();
