/*
 * Checks that the download notices are in Chinese or English according to the LANG value of a
 * fixed environment. It also checks that a toast call wraps the notice text between two fixed
 * pieces of script.
 */
#include "core/downloads/notices.h"
#include "environment_fixture.h"

#include <gtest/gtest.h>

namespace quarn {
namespace {

TEST(Notices, LanguageFollowsLang)
{
    // Chinese is expected only for the three values that begin with lowercase zh. A lone z,
    // uppercase ZH, an empty or unset LANG and malformed UTF-8 all give English.
    struct Case {
        std::optional<std::string> lang;
        bool chinese;
    } const cases[] = {
        { "zh_CN.UTF-8", true }, { "zh_TW", true }, { "zh", true }, { std::nullopt, false }, { "", false },
        { "z", false }, { "ZH_CN", false }, { "en_US.UTF-8", false }, { "zh\xff", false }, // not valid UTF-8
    };
    for (auto const& c : cases) {
        std::map<std::string, std::string, std::less<>> values;
        if (c.lang)
            values["LANG"] = *c.lang;
        auto const environment = testing::fixed_environment(values);
        EXPECT_EQ(
            notice_text(NoticeKind::Started, environment), c.chinese ? "开始下载中~" : "Start downloading~")
            << c.lang.value_or("(unset)");
        EXPECT_EQ(notice_text(NoticeKind::Saved, environment),
            c.chinese ? "下载成功，已保存到下载目录~" : "Download successful, saved to download directory~");
        EXPECT_EQ(notice_text(NoticeKind::Failed, environment),
            c.chinese ? "下载失败，请检查你的网络连接~"
                      : "Download failed, please check your network connection~");
    }
}

TEST(Notices, ToastCallIsTheTextBetweenTwoFixedPieces)
{
    EXPECT_EQ(toast_call("下载成功，已保存到下载目录~"), "quarnToast(\"下载成功，已保存到下载目录~\");");
}

}
}
