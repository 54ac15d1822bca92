#!/usr/bin/env python3
"""Runs one scenario of the Windows end-to-end suite (scenarios/<name>.py, its run(session))
on the real program under wine with the WebView2 stand-in; CTest runs each as an entry
of its own (CMakeLists.txt here). Exit status 0 when it passed.

usage: run_scenario.py --wine WINE64 --standin WebView2Loader.dll --programs programs.json NAME
"""
import argparse
import importlib
import json
import os
import sys
import traceback

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import HarnessFailure, Session  # noqa: E402


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--wine", required=True)
    parser.add_argument("--standin", required=True)
    parser.add_argument("--programs", required=True)
    parser.add_argument("scenario")
    options = parser.parse_args()
    if "WINEPREFIX" not in os.environ:
        sys.exit("run_scenario: WINEPREFIX names no wine prefix (scripts/test-windows.sh makes one)")
    with open(options.programs) as file:
        programs = json.load(file)
    scenario = importlib.import_module(f"scenarios.{options.scenario}")
    try:
        with Session(options.wine, options.standin, programs) as session:
            scenario.run(session)
    except (AssertionError, HarnessFailure) as failure:
        traceback.print_exc()
        print(f"FAILED {options.scenario}: {failure}", file=sys.stderr)
        return 1
    print(f"PASSED {options.scenario}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
