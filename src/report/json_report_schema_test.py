#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The JSON report keeps to its published schema.

Every document json_report_sample prints must be strict JSON (no NaN, no
duplicate names) and valid by doc/tallidex-report.schema.json under a real
JSON Schema (draft 2020-12) validator, and carry its figures exactly. The
schema itself must be a valid draft 2020-12 schema, and must refuse
documents that break it, so that a schema that allows anything cannot pass.

Usage: json_report_schema_test.py SAMPLE_PROGRAM SCHEMA
"""

import copy
import json
import subprocess
import sys

import jsonschema

INT64_MAX = 2**63 - 1
INT64_MIN = -(2**63)
REPLACEMENT = "\ufffd"


def strict_object(pairs):
    names = [name for name, _ in pairs]
    if len(names) != len(set(names)):
        raise ValueError("a name given twice: %r" % names)
    return dict(pairs)


def refuse_constant(text):
    raise ValueError("not JSON: " + text)


def document(sample, name):
    raw = subprocess.run([sample, name], check=True, stdout=subprocess.PIPE).stdout
    if not raw.endswith(b"\n"):
        raise AssertionError(name + ": the document does not end in a line feed")
    text = raw.decode("utf-8")  # strict: a byte that is not UTF-8 fails here
    return json.loads(text, object_pairs_hook=strict_object, parse_constant=refuse_constant)


def check_figures(name, doc):
    """Figures a few of the sets are known to carry."""
    if name == "typical":
        assert doc["areas"][0]["description"] == "Games for DOS"
        assert doc["areas"][1]["description"] is None
        assert doc["areas"][0]["new"] == {"files": 2, "bytes": 567890}
        assert doc["totals"] == {"files": 195, "bytes": 35768235, "megabytes": 34.1113}
    elif name == "no-areas":
        assert doc["areas"] == []
    elif name == "extremes":
        assert [area["number"] for area in doc["areas"]] == list(range(1, 41))
        for area in doc["areas"]:
            assert type(area["current"]["files"]) is int
            assert area["current"] == {"files": INT64_MAX, "bytes": INT64_MIN}
            assert area["previous"] == {"files": INT64_MIN, "bytes": INT64_MAX}
        assert doc["totals"]["files"] == INT64_MAX and doc["totals"]["bytes"] == INT64_MIN
        assert doc["totals"]["megabytes"] == -8796093022208.0
    elif name == "awkward-texts":
        assert doc["bbs_name"] == "\"Quotes\" \\ and \t tabs"
        assert doc["sysop_name"] == "NUL\x00, ESC\x1b, DEL\x7f"
        area = doc["areas"][0]
        assert area["list_name"] == "\u00c4PFEL"
        assert area["host_path"] == "/srv/bbs/" + REPLACEMENT + "t" + REPLACEMENT + "/" + REPLACEMENT * 3
        assert area["description"] == "line\nbreak, \u2028separator, \U0001F600 emoji"
        assert doc["totals"]["megabytes"] == 0
    elif name == "overflowing-megabytes":
        assert doc["totals"]["megabytes"] == 12345.5996


def broken_documents(valid):
    """Documents the schema must refuse, each made from a valid one."""
    def changed(change):
        doc = copy.deepcopy(valid)
        change(doc)
        return doc
    yield "an unknown field", changed(lambda d: d.update(extra=1))
    yield "no version", changed(lambda d: d.pop("version"))
    yield "another format", changed(lambda d: d.update(format="other"))
    yield "a time without offset", changed(lambda d: d.update(local_time="2027-01-04T01:38:59"))
    yield "files as a string", changed(lambda d: d["totals"].update(files="195"))
    yield "files as a fraction", changed(lambda d: d["totals"].update(files=1.5))
    yield "bytes beyond 64 bits", changed(lambda d: d["totals"].update(bytes=INT64_MAX + 1))
    yield "megabytes as a string", changed(lambda d: d["totals"].update(megabytes="1.0"))
    yield "area 41", changed(lambda d: d["areas"][0].update(number=41))
    yield "an area without description", changed(lambda d: d["areas"][0].pop("description"))
    yield "an empty description", changed(lambda d: d["areas"][0].update(description=""))
    yield "an unknown area field", changed(lambda d: d["areas"][0].update(slot=1))
    yield "negative new files", changed(lambda d: d["areas"][0]["new"].update(files=-1))
    yield "an unknown count field", changed(lambda d: d["areas"][0]["current"].update(kb=1))


def main():
    sample, schema_path = sys.argv[1], sys.argv[2]
    with open(schema_path, encoding="utf-8") as f:
        schema = json.load(f)
    jsonschema.Draft202012Validator.check_schema(schema)
    validator = jsonschema.Draft202012Validator(schema)

    names = subprocess.run([sample, "--list"], check=True, stdout=subprocess.PIPE,
                           text=True).stdout.split()
    assert len(names) >= 5, names
    failures = 0
    for name in names:
        doc = document(sample, name)
        errors = list(validator.iter_errors(doc))
        for error in errors:
            print("%s: %s at %s" % (name, error.message, list(error.absolute_path)))
        failures += len(errors)
        check_figures(name, doc)
        print("%s: valid" % name)

    valid = document(sample, "typical")
    for what, doc in broken_documents(valid):
        if validator.is_valid(doc):
            print("the schema takes a document with %s" % what)
            failures += 1
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
