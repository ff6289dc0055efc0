// SPDX-License-Identifier: MIT
// The four section menus: one family of panels that differ only in their table of entries.
#pragma once

void info_menu();
void articles_menu();
void more_articles_menu();
void voting_menu();
