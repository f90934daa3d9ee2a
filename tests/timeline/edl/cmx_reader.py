#!/usr/bin/env python3
"""A small CMX 3600 reader, written from the published layout, that prints one line per event:

    number|reel|channel|transition|source in|source out|record in|record out|clip name|speed

Event lines are whitespace-separated fields: a three-digit event number, a reel of up to 8 characters, a channel,
a transition (C, D, W...) with an optional duration for D and W, then four hh:mm:ss:ff time codes. "M2" lines give
the speed (frames per second) of the event of the same reel; "*" lines are comments, "FROM CLIP NAME:" naming the
event's clip. Exits 1 naming the line that does not read.
"""
import re
import sys

TIMECODE = re.compile(r"^\d\d:\d\d:\d\d[:;]\d\d$")


def read(path):
    events = []
    with open(path, "rb") as handle:
        text = handle.read().decode("ascii")
    for number, raw in enumerate(text.splitlines(), 1):
        line = raw.rstrip()
        if not line:
            continue
        if line.startswith("TITLE:") or line.startswith("FCM:"):
            continue
        if line.startswith("*"):
            match = re.match(r"^\*\s*FROM CLIP NAME:\s?(.*)$", line)
            if match and events:
                events[-1]["name"] = match.group(1)
            continue
        fields = line.split()
        if fields[0] == "M2":
            if len(fields) != 4 or not TIMECODE.match(fields[3]):
                raise SystemExit("line %d: bad motion line: %r" % (number, raw))
            if not events or events[-1]["reel"] != fields[1]:
                raise SystemExit("line %d: motion line of another reel: %r" % (number, raw))
            events[-1]["speed"] = fields[2]
            continue
        if not re.match(r"^\d{3,4}$", fields[0]):
            raise SystemExit("line %d: no event number: %r" % (number, raw))
        if len(fields) not in (8, 9):
            raise SystemExit("line %d: %d fields: %r" % (number, len(fields), raw))
        times = fields[-4:]
        if not all(TIMECODE.match(t) for t in times):
            raise SystemExit("line %d: bad time codes: %r" % (number, raw))
        if len(fields[1]) > 8:
            raise SystemExit("line %d: reel longer than 8: %r" % (number, raw))
        events.append({"number": fields[0], "reel": fields[1], "channel": fields[2], "transition": fields[3],
                       "times": times, "name": "", "speed": ""})
    for event in events:
        print("|".join([event["number"], event["reel"], event["channel"], event["transition"]] + event["times"] +
                       [event["name"], event["speed"]]))


if __name__ == "__main__":
    read(sys.argv[1])
