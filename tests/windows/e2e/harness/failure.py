class HarnessFailure(Exception):
    """A step of the harness that could not be done (no report, no window, a helper that
    failed), with what was seen so far. A scenario's own checks fail with
    AssertionError."""
