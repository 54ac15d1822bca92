"""The configuration line and the four page scripts reach every document, before the
page's own scripts and in their order: the line (window.quarnConfig, the window entry),
then toast, event, style and custom. A navigation of the page's own brings them again."""
from harness import expect, expect_equal

ORDER = ["configuration line", "page/toast.js", "page/event.js", "page/style.js", "page/custom.js"]


def check_scripts(page, path):
    scripts = page.document_scripts()
    names = ["configuration line" if script["source"].startswith("window.quarnConfig = ") else script["url"]
             for script in scripts]
    found = [name for name in names if name in ORDER]
    expect_equal(found, ORDER, f"the program's scripts of {path}, in the order they ran ({names})")
    own = [index for index, name in enumerate(names) if name.endswith("/report.js")]
    expect(own and own[0] > names.index("page/custom.js"),
           f"the page's own report.js of {path} ran before the program's scripts: {names}")


def run(session):
    entry = session.app_config()["windows"][0]
    session.start()
    start = session.server.wait_report("page")
    expect_equal(start["path"], "/", "the start page")
    expect_equal(start["config"], entry, "window.quarnConfig of the start page")
    page = session.page()
    check_scripts(page, "/")

    # The start page's link leads to the second page, which focuses a link back.
    page.evaluate("document.getElementById('next').click()")
    second = session.server.wait_report("page")
    expect_equal(second["path"], "/second.html", "the page after the link")
    expect_equal(second["config"], entry, "window.quarnConfig of the second page")
    check_scripts(page, "/second.html")
