"""The scenario's own DevTools client to a page target of the scenario's Chromium (the
one the stand-in drives), beside the stand-in's connection: it reads the page's state
and calls the page's functions, in the page's main world, with a user gesture."""
import json
import time
import urllib.parse
import urllib.request

import websocket

from .failure import HarnessFailure


def page_targets(endpoint):
    """The page targets of the browser at `endpoint` (ws://127.0.0.1:PORT/devtools/browser/ID)."""
    port = urllib.parse.urlsplit(endpoint).port
    with urllib.request.urlopen(f"http://127.0.0.1:{port}/json/list", timeout=10) as answer:
        return [target for target in json.load(answer) if target.get("type") == "page"]


def find_page(endpoint, predicate, timeout=60):
    """A client of the first page target whose address satisfies predicate(url)."""
    deadline = time.monotonic() + timeout
    seen = []
    while time.monotonic() < deadline:
        seen = page_targets(endpoint)
        for target in seen:
            if predicate(target.get("url", "")):
                return Page(target["webSocketDebuggerUrl"])
        time.sleep(0.1)
    raise HarnessFailure(f"no page target as wanted within {timeout} s; pages: "
                         + ", ".join(target.get("url", "") for target in seen))


class Page:
    def __init__(self, websocket_url):
        # Chromium refuses DevTools clients that send an Origin it was not told of.
        self._socket = websocket.create_connection(websocket_url, timeout=60, suppress_origin=True)
        self._next_id = 0
        self.events = []  # the events that arrived while commands waited, in order

    def close(self):
        self._socket.close()

    def command(self, method, timeout=60, **params):
        """Sends one DevTools command and returns its result; events are passed over."""
        self._next_id += 1
        wanted = self._next_id
        self._socket.settimeout(timeout)
        self._socket.send(json.dumps({"id": wanted, "method": method, "params": params}))
        while True:
            message = json.loads(self._socket.recv())
            if "method" in message:
                self.events.append(message)
            elif message.get("id") == wanted:
                if "error" in message:
                    raise HarnessFailure(f"{method}: {message['error']}")
                return message["result"]

    def take_events(self, method):
        """The parameters of the events of `method` received so far, which are forgotten."""
        taken = [event["params"] for event in self.events if event["method"] == method]
        self.events = [event for event in self.events if event["method"] != method]
        return taken

    def document_scripts(self):
        """The scripts of the main frame's current document in the order they ran, each as
        {"url", "source"}: the web view's scripts of every document first, then the
        page's own. The scripts' sourceURL comments give their url."""
        main_frame = self.command("Page.getFrameTree")["frameTree"]["frame"]["id"]
        self.take_events("Debugger.scriptParsed")
        # Enabling the debugger reports every script already parsed.
        self.command("Debugger.enable")
        parsed = self.take_events("Debugger.scriptParsed")
        scripts = []
        for script in sorted(parsed, key=lambda script: int(script["scriptId"])):
            context = script.get("executionContextAuxData", {})
            if context.get("frameId") == main_frame and context.get("isDefault"):
                source = self.command("Debugger.getScriptSource", scriptId=script["scriptId"])["scriptSource"]
                scripts.append({"url": script.get("url", ""), "source": source})
        self.command("Debugger.disable")
        return scripts

    def evaluate(self, expression, timeout=60):
        """The value of a script expression in the page (a promise's when it is one),
        passed by value."""
        result = self.command("Runtime.evaluate", timeout=timeout, expression=expression,
                              awaitPromise=True, returnByValue=True, userGesture=True)
        if "exceptionDetails" in result:
            details = result["exceptionDetails"]
            text = details.get("exception", {}).get("description") or details.get("text")
            raise HarnessFailure(f"the page threw for {expression!r}: {text}")
        return result["result"].get("value")

    def call(self, function, *arguments, timeout=60):
        """function(arguments...) in the page, each argument passed as JSON."""
        return self.evaluate(f"({function})({', '.join(json.dumps(a) for a in arguments)})", timeout=timeout)

    def wait_for(self, expression, timeout=30):
        """The first true value of `expression`, tried again while the page loads."""
        deadline = time.monotonic() + timeout
        last = None
        while time.monotonic() < deadline:
            try:
                value = self.evaluate(expression, timeout=max(1, deadline - time.monotonic()))
                if value:
                    return value
                last = value
            except HarnessFailure as error:
                last = str(error)
            time.sleep(0.1)
        raise HarnessFailure(f"{expression!r} did not become true within {timeout} s (last: {last!r})")
