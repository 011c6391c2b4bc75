// The code page the safe's texts have a form in besides Unicode.
#pragma once

#include <windows.h>

inline constexpr UINT code_page_932 = 932;
