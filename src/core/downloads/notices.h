#pragma once

#include "core/config/environment.h"

#include <string>
#include <string_view>

namespace quarn {

enum class NoticeKind { Started, Saved, Failed };

// Whether the program's texts are Chinese: LANG starts with "zh". English otherwise.
bool wants_chinese(Environment const&);

// The notice in the user's language: Chinese when LANG starts with "zh", English
// otherwise. LANG is read on every call.
std::string notice_text(NoticeKind, Environment const&);

// The script that shows a notice as a toast in the page. The texts hold no quotes,
// backslashes or markup, so they go in unescaped.
std::string toast_call(std::string_view text);

}
