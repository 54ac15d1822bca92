"""The notices of saves in the page speak English, and Chinese when the environment's
LANG asks for it: a save that works shows Started and Saved, one that fails Started and
Failed."""
from harness import expect_equal
from harness.plans import FAILED, SAVED, STARTED, call, run_plan, toasts

CHINESE = ["开始下载中~", "下载成功，已保存到下载目录~", "开始下载中~", "下载失败，请检查你的网络连接~"]


def run(session):
    for language, wanted in (("en_US.UTF-8", [STARTED, SAVED, STARTED, FAILED]), ("zh_CN.UTF-8", CHINESE)):
        session.server.forget_reports()
        plan = [call("ok", "download_file_by_binary", {"filename": f"{language}.bin", "binary": [1]}),
                call("failed", "download_file", [session.server.loopback_url("/missing"), "b.bin"])]
        run, outcomes = run_plan(session, plan, environment={"LANG": language})
        expect_equal({name: outcome["ok"] for name, outcome in outcomes.items()}, {"ok": True, "failed": False},
                     f"the saves under {language}")
        expect_equal(toasts(session, 4), wanted, f"the notices under {language}")
        run.kill()
        run.wait_exit()
