#!/usr/bin/python3
"""What a screen reader finds of the program's box over AT-SPI.

  AtSpiCheck.py rich PID TEXT_FILE
      the box shows rich text: it is an editable text that holds TEXT_FILE's text.
  AtSpiCheck.py long PID TEXT_FILE OLD_TEXT_FILE
      the box shows the long-line view: an editable text that holds TEXT_FILE's text and reads
      the text around its caret; keys pressed (by xdotool, at the caret where a click left it)
      move the caret, type, delete and select, each told by an event; and the hidden rich box,
      which still holds OLD_TEXT_FILE's text, shows nowhere.

Every wait has a time limit. Exits 0 when all holds, else prints what did not and exits 1.
"""
import subprocess
import sys
import time
import warnings

import gi

# Qt's bridge answers only the older calls of the text interface.
warnings.filterwarnings("ignore", category=DeprecationWarning)
gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

Failures = []


def check(Holds, What):
    if not Holds:
        Failures.append(What)
    return Holds


def wait_for(Condition, Seconds=5):
    Until = time.monotonic() + Seconds
    Context = GLib.MainContext.default()
    while True:
        while Context.iteration(False):
            pass
        if Condition():
            return True
        if time.monotonic() > Until:
            return False
        time.sleep(0.02)


def states(Node):
    return {State.value_nick for State in Node.get_state_set().get_states()}


def application(Pid):
    Found = []

    def look():
        Desktop = Atspi.get_desktop(0)
        for Index in range(Desktop.get_child_count()):
            App = Desktop.get_child_at_index(Index)
            if App is not None and App.get_process_id() == Pid:
                Found.append(App)
                return True
        return False

    if not wait_for(look, 15):
        sys.exit("FAILED: the program with process %d is not on the AT-SPI bus" % Pid)
    return Found[0]


def texts(Node):
    """Every node of the tree below Node that has the text interface."""
    Found = []
    Stack = [Node]
    while Stack:
        Here = Stack.pop()
        if Here is None:
            continue
        if "Text" in Here.get_interfaces():
            Found.append(Here)
        Stack.extend(Here.get_child_at_index(I) for I in range(Here.get_child_count()))
    return Found


def shown_box(App):
    Shown = [Node for Node in texts(App) if "showing" in states(Node)]
    if len(Shown) != 1:
        sys.exit("FAILED: %d text boxes show, not one" % len(Shown))
    return Shown[0]


def check_box(Box, Text, Which):
    """The box is an editable multi-line text of Text, as a text box is."""
    check(Box.get_role() == Atspi.Role.TEXT, "%s: role %s, not text" % (Which, Box.get_role_name()))
    check("EditableText" in Box.get_interfaces(), "%s: no editable text interface" % Which)
    Missing = {"editable", "multi-line", "focusable", "visible", "enabled"} - states(Box)
    check(not Missing, "%s: lacks the states %s" % (Which, sorted(Missing)))
    Count = Box.get_character_count()
    check(Count == len(Text), "%s: %d characters, not %d" % (Which, Count, len(Text)))


def check_rich(App, Text):
    Box = shown_box(App)
    check_box(Box, Text, "the rich box")
    check(Box.get_text(0, -1) == Text, "the rich box reads %r" % Box.get_text(0, -1)[:40])


class TListener:
    """Events of the long-line view, as a screen reader gets them."""

    Kinds = ("object:text-changed:insert", "object:text-changed:delete",
             "object:text-caret-moved", "object:text-selection-changed")

    def __init__(self, Box):
        self.Box = Box
        self.Heard = []
        self.Listener = Atspi.EventListener.new(self.hear)
        for Kind in self.Kinds:
            self.Listener.register(Kind)

    def hear(self, Event):
        if Event.source == self.Box:
            Data = Event.any_data if isinstance(Event.any_data, str) else None
            self.Heard.append((Event.type, Event.detail1, Data))

    def wait(self, Kind, Detail, Data=None):
        Want = lambda Heard: (Heard[0] == Kind and Detail in (None, Heard[1]) and
                              Data in (None, Heard[2]))
        return wait_for(lambda: any(Want(Heard) for Heard in self.Heard))


def key(*Keys):
    subprocess.run(["xdotool", "key", "--clearmodifiers", *Keys], check=True, timeout=10)


def check_long(App, Text, OldText):
    Box = shown_box(App)
    check_box(Box, Text, "the long-line view")
    # The hidden rich box still holds the old text, and shows it to no one.
    Hidden = [Node for Node in texts(App)
              if Node != Box and Node.get_character_count() == len(OldText)]
    check(len(Hidden) == 1, "%d hidden boxes hold the old text, not one" % len(Hidden))
    for Node in Hidden:
            Seen = states(Node) & {"showing", "visible"}
            check(not Seen, "the hidden rich box, with its old text, is %s" % sorted(Seen))
            # Both views are the one box: a screen reader names and describes them alike.
            check((Node.get_name(), Node.get_description()) ==
                  (Box.get_name(), Box.get_description()),
                  "the views are named %r and %r" % (Node.get_name(), Box.get_name()))
    if Failures:
        return
    check("focused" in states(Box), "the long-line view has not the focus")
    Caret = Box.get_caret_offset()
    check(0 < Caret < len(Text) - 1, "the caret stands at %d of %d" % (Caret, len(Text)))
    # The text around the caret, a character, the row it is on.
    From, To = max(0, Caret - 40), min(len(Text), Caret + 40)
    check(Box.get_text(From, To) == Text[From:To], "the text around the caret reads wrong")
    # Qt's bridge answers the older call by boundary, not the one by granularity.
    Char = Box.get_text_at_offset(Caret, Atspi.TextBoundaryType.CHAR)
    check((Char.content, Char.start_offset, Char.end_offset) == (Text[Caret], Caret, Caret + 1),
          "the character at the caret reads %r at %d" % (Char.content, Char.start_offset))
    Row = Box.get_text_at_offset(Caret, Atspi.TextBoundaryType.LINE_START)
    check(Row.start_offset <= Caret < Row.end_offset and 0 < len(Row.content) < 4096 and
          Row.content == Text[Row.start_offset:Row.end_offset],
          "the row at the caret reads %d characters from %d" % (len(Row.content), Row.start_offset))

    Listener = TListener(Box)
    # The bridge sends only events that someone listens to, and hears of the listener late:
    # the caret goes right and back until its moves are heard.
    check(any(key("Right", "Left") or wait_for(lambda: Listener.Heard, 0.5) for _ in range(20)),
          "no event of the long-line view is heard")
    check(wait_for(lambda: Box.get_caret_offset() == Caret), "the caret did not come back")
    Inserted = "1" if Text[Caret] == "0" else "0"
    Steps = [
        (["Right"], "object:text-caret-moved", Caret + 1, None, len(Text)),
        ([Inserted], "object:text-changed:insert", Caret + 1, Inserted, len(Text) + 1),
        (["BackSpace"], "object:text-changed:delete", Caret + 1, Inserted, len(Text)),
        (["shift+Right"], "object:text-selection-changed", None, None, len(Text)),
    ]
    for Keys, Kind, Detail, Data, Count in Steps:
        Listener.Heard.clear()
        key(*Keys)
        check(Listener.wait(Kind, Detail, Data),
              "%s: no %s %s %r, heard %s" % (Keys, Kind, Detail, Data, Listener.Heard))
        check(Box.get_character_count() == Count,
              "%s: %d characters, not %d" % (Keys, Box.get_character_count(), Count))
    check(Box.get_caret_offset() == Caret + 2, "the caret is at %d after the keys, not %d" %
          (Box.get_caret_offset(), Caret + 2))
    check(Box.get_n_selections() == 1, "%d selections after shift+Right" % Box.get_n_selections())
    Selected = Box.get_selection(0)
    check((Selected.start_offset, Selected.end_offset) == (Caret + 1, Caret + 2),
          "the selection is %d-%d" % (Selected.start_offset, Selected.end_offset))
    check(Box.get_text(From, To) == Text[From:To], "the text reads wrong after the keys")
    key("Left")


def main():
    Mode, Pid, TextFile = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    with open(TextFile, encoding="utf-8") as File:
        Text = File.read()
    App = application(Pid)
    if Mode == "rich":
        check_rich(App, Text)
    else:
        with open(sys.argv[4], encoding="utf-8") as File:
            check_long(App, Text, File.read())
    for Failure in Failures:
        print("FAILED: over AT-SPI, " + Failure)
    sys.exit(1 if Failures else 0)


if __name__ == "__main__":
    main()
