// A site's requests for the location (and so for the camera, the microphone and
// notifications) ask the user in the window, once: the answer holds on the next start.
#include "harness/session.h"

namespace e2e {
namespace {

TestProgram const corvana = E2E_TEST_PROGRAM(CORVANA_E2E);

class Permissions : public Session {
protected:
    // Answers the bar by its button's mnemonic ("alt+a" Allow, "alt+d" Deny) and returns
    // what the page learnt. The bar comes up when the page asks, some time after the
    // window shows: until then the keys go to the page, which does nothing with them.
    std::string answer(XWindow const& window, char const* keys)
    {
        for (int attempt = 0;; ++attempt) {
            window.press_keys(keys);
            try {
                return Json::parse(server.wait_report("location", std::chrono::seconds(2))).string();
            } catch (HarnessFailure const&) {
                if (attempt == 15)
                    throw;
            }
        }
    }
};

TEST_F(Permissions, AnAnswerIsAskedForOnceAndHoldsOnTheNextStart)
{
    server.route("/", [](Request const&) { return Response::redirect("/geolocation.html"); });
    {
        auto& run = start(corvana);
        EXPECT_EQ(answer(run.window(), "alt+a"), "allowed");
        run.close();
        EXPECT_EQ(run.wait_exit(), 0);
    }
    {
        // Nobody answers this time: the remembered answer does.
        auto& run = start(corvana);
        EXPECT_EQ(Json::parse(server.wait_report("location")).string(), "allowed");
        run.close();
        EXPECT_EQ(run.wait_exit(), 0);
    }

    RunOptions forget_answers;
    forget_answers.arguments = { "--forget-site-permissions" };
    auto& forget = start(corvana, forget_answers);
    EXPECT_EQ(forget.wait_exit(), 0) << forget.stderr_text();
    EXPECT_EQ(forget.stdout_text(), "Corvana: every site will ask again for its permissions\n");
    // The question comes again, and this time the answer is no.
    auto& asked_again = start(corvana);
    EXPECT_EQ(answer(asked_again.window(), "alt+d"), "refused");
}

TEST_F(Permissions, DenyIsRememberedToo)
{
    server.route("/", [](Request const&) { return Response::redirect("/geolocation.html"); });
    {
        auto& run = start(corvana);
        EXPECT_EQ(answer(run.window(), "alt+d"), "refused");
        run.close();
        EXPECT_EQ(run.wait_exit(), 0);
    }
    start(corvana);
    EXPECT_EQ(Json::parse(server.wait_report("location")).string(), "refused");
}

// A page that may not use the bridge is not the site the user wrapped: it gets no
// question, and no location.
TEST_F(Permissions, AnotherHostIsRefusedWithoutAQuestion)
{
    server.route(
        "/", [](Request const&) { return Response::redirect("https://other.test/geolocation.html"); });
    start(corvana);
    EXPECT_EQ(Json::parse(server.wait_report("location")).string(), "refused");
}

}
}
