// The installer's string stack and variables as the exports see them during one call.
#pragma once

#include <string>
#include <string_view>

#include "platform/installer/nsis.h"

namespace wznsis {

// Stores the calling form's parameters of the current call; every export does this first.
void BeginCall(HWND parent, int stringSize, char* variables, nsis_stack_t** stacktop);
HWND ParentWindow();

// Pops the top string whole (as long as the installer's strings are): an argument cut short
// could name another path or process. False (and `out` empty) when the stack is empty, so a
// missing argument reads as an empty string; the entry is popped also when its copy fails.
bool PopString(std::string& out) noexcept;
// Pushes the text cut to string size - 1; nothing without a known stack.
void PushString(std::string_view text) noexcept;
void PushInt(int value) noexcept;
// Variable 0..24, or null.
char* GetUserVariable(int index);

}  // namespace wznsis
