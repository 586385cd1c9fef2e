/*
 * Keeps the current export's calling parameters in file-level globals and works the installer's
 * linked string stack and variable block through them. BeginCall must run first in each export,
 * because every later call reads what the last BeginCall stored. Stack entries are GlobalAlloc
 * blocks, each a next link followed by text of the string size: a pop unlinks and frees the top
 * block, and a push allocates a zero-filled one and links it on top.
 */
#include "plugin_stack.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace wznsis {
namespace {

// The capacity in bytes of each stack entry's text and of each user variable.
int g_stringSize = 0;
char* g_variables = nullptr;
nsis_stack_t** g_stacktop = nullptr;
HWND g_parent = nullptr;

}  // namespace

void BeginCall(HWND parent, int stringSize, char* variables, nsis_stack_t** stacktop) {
    g_parent = parent;
    g_stringSize = stringSize;
    g_variables = variables;
    g_stacktop = stacktop;
}

HWND ParentWindow() { return g_parent; }

bool PopString(std::string& out) noexcept {
    out.clear();
    if (!g_stacktop || !*g_stacktop || g_stringSize <= 0) return false;
    nsis_stack_t* top = *g_stacktop;
    *g_stacktop = top->next;
    bool copied = true;
    try {
        // strnlen stops at the string size, so an entry without a NUL is not read past its text.
        out.assign(top->text, strnlen(top->text, static_cast<std::size_t>(g_stringSize)));
    } catch (...) {
        copied = false;
    }
    GlobalFree(top);
    return copied;
}

void PushString(std::string_view text) noexcept {
    if (!g_stacktop || g_stringSize <= 0) return;
    // GPTR zero-fills the block, so after copying at most size - 1 bytes the text is still
    // NUL-terminated.
    auto* entry = static_cast<nsis_stack_t*>(GlobalAlloc(GPTR, sizeof(nsis_stack_t) + g_stringSize));
    if (!entry) return;
    // Cut at a NUL as the installer reads it, and to what an entry holds; the rest of it is zeros.
    text = text.substr(0, std::min(text.find('\0'), static_cast<std::size_t>(g_stringSize) - 1));
    std::memcpy(entry->text, text.data(), text.size());
    entry->next = *g_stacktop;
    *g_stacktop = entry;
}

void PushInt(int value) noexcept {
    char text[16];
    // 16 bytes hold any int in decimal; the longest, the minimum, is 11 characters plus the NUL.
    std::snprintf(text, sizeof text, "%d", value);
    PushString(text);
}

char* GetUserVariable(int index) {
    if (!g_variables || index < 0 || index >= kNsisVariableCount) return nullptr;
    // Variables lie back to back, each string-size bytes long: index 2 with size 1024 starts at
    // offset 2048.
    return g_variables + static_cast<std::size_t>(index) * g_stringSize;
}

}  // namespace wznsis
