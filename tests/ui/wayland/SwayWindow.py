"""Reads sway's tree (swaymsg -t get_tree) on stdin and prints "X Y WIDTH HEIGHT ID" of the
content of program PID's first window whose title matches NAME (a regex); with "focused" after
them, only while it has the seat's focus. Prints nothing where there is none.
Usage: swaymsg -t get_tree | python3 SwayWindow.py PID NAME [focused]"""
import json
import re
import sys


def Walk(Node):
    yield Node
    for Child in Node.get("nodes", []) + Node.get("floating_nodes", []):
        yield from Walk(Child)


Pid, Name = int(sys.argv[1]), sys.argv[2]
Focused = sys.argv[3:] == ["focused"]
for Node in Walk(json.load(sys.stdin)):
    if Node.get("pid") == Pid and re.fullmatch(Name, Node.get("name") or "") \
            and (not Focused or Node["focused"]):
        Outer, Inner = Node["rect"], Node["window_rect"]
        print(Outer["x"] + Inner["x"], Outer["y"] + Inner["y"], Inner["width"], Inner["height"],
              Node["id"])
        break
