/*
 * Picks Chinese or English notice texts from LANG on each call, and wraps a text in the page
 * script call that shows it as a toast.
 */
#include "core/downloads/notices.h"

#include "core/utf8.h"

namespace quarn {

bool wants_chinese(Environment const& environment)
{
    auto lang = environment("LANG");
    // A LANG that isn't valid UTF-8 counts as English; "zh_CN.UTF-8" counts as Chinese.
    return lang && is_valid_utf8(*lang) && lang->starts_with("zh");
}

std::string notice_text(NoticeKind kind, Environment const& environment)
{
    bool const chinese = wants_chinese(environment);
    switch (kind) {
    case NoticeKind::Started:
        return chinese ? "开始下载中~" : "Start downloading~";
    case NoticeKind::Saved:
        return chinese ? "下载成功，已保存到下载目录~" : "Download successful, saved to download directory~";
    case NoticeKind::Failed:
        return chinese ? "下载失败，请检查你的网络连接~"
                       : "Download failed, please check your network connection~";
    }
    // Only a value outside the three kinds reaches here, giving empty text.
    return {};
}

std::string toast_call(std::string_view text)
{
    // The text is placed between double quotes just as it is.
    return "quarnToast(\"" + std::string(text) + "\");";
}

}
