// res/OndrelResources.h: registers the program's compiled-in resources (menus, strings, icons,
// cursors) with Qt. The resources live in a static library, whose initialiser the linker would
// otherwise drop, so every user calls this once before reading ":/...".
#pragma once

void InitOndrelResources();
