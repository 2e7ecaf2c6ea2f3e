#pragma once

// Opens a program or a shortcut with the shell's "open" verb, without waiting for it.
void launchProgram(const wchar_t* path);
