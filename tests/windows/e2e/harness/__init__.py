"""The harness of the Windows end-to-end scenarios (see ../README.md)."""
from . import x11
from .failure import HarnessFailure
from .server import Request, Response
from .session import Session

__all__ = ["x11", "HarnessFailure", "Request", "Response", "Session", "expect", "expect_equal"]


def expect(condition, message):
    if not condition:
        raise AssertionError(message)


def expect_equal(got, wanted, what):
    if got != wanted:
        raise AssertionError(f"{what}: expected {wanted!r}, got {got!r}")
