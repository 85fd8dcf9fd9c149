// An owner of the X clipboard and primary selection for the end-to-end test, as other programs
// misbehave: it offers the targets given, each with its value, and answers TARGETS with just
// those (none at all where none is given); or, with --refuse, refuses every request; or, with
// --silent, answers none; or, with --exit, leaves at once, which leaves no owner. With --incr MS
// each value is sent in increments (INCR) of a few bytes, one every MS milliseconds; --parts N
// then leaves after the Nth part, in the middle of the transfer. --repeat N offers each value N
// times over, for texts too large to give as arguments, in increments of 1 MiB where --incr says.
//   SelectionOwner [--refuse | --silent | --exit] [--incr MS [--parts N]] [--repeat N]
//                  [TARGET VALUE]...
// It prints "ready" once it owns both, and ends when it has lost both.
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

struct TTarget {
  xcb_atom_t Atom;
  std::string Value;
};

// A value being sent in increments: the next part goes once the requestor has deleted the last.
struct TTransfer {
  xcb_window_t Requestor = XCB_NONE;
  xcb_atom_t Property = XCB_NONE;
  const TTarget* Target = nullptr;
  std::size_t Sent = 0;
  bool Ended = false;
};

xcb_atom_t AtomOf(xcb_connection_t* Connection, const char* Name) {
  const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> Reply(
      xcb_intern_atom_reply(Connection,
                            xcb_intern_atom(Connection, 0, std::uint16_t(std::strlen(Name)), Name),
                            nullptr),
      &std::free);
  return Reply ? Reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

}  // namespace

int main(int argc, char* argv[]) {
  enum class TMode { Answer, Refuse, Silent, Exit } Mode = TMode::Answer;
  int First = 1;
  if (argc > 1 && std::strcmp(argv[1], "--refuse") == 0) Mode = TMode::Refuse;
  if (argc > 1 && std::strcmp(argv[1], "--silent") == 0) Mode = TMode::Silent;
  if (argc > 1 && std::strcmp(argv[1], "--exit") == 0) Mode = TMode::Exit;
  if (Mode != TMode::Answer) First = 2;
  int Delay = -1;
  int Parts = -1;
  if (argc > First + 1 && std::strcmp(argv[First], "--incr") == 0) {
    Delay = std::atoi(argv[First + 1]);
    First += 2;
  }
  if (argc > First + 1 && std::strcmp(argv[First], "--parts") == 0) {
    Parts = std::atoi(argv[First + 1]);
    First += 2;
  }
  std::size_t Repeat = 1;
  if (argc > First + 1 && std::strcmp(argv[First], "--repeat") == 0) {
    Repeat = std::size_t(std::atoll(argv[First + 1]));
    First += 2;
  }
  const std::size_t PartSize = Repeat > 1 ? std::size_t(1) << 20 : 4;
  if ((argc - First) % 2 != 0) {
    std::fprintf(stderr,
                 "usage: %s [--refuse | --silent | --exit] [--incr MS [--parts N]] [--repeat N] "
                 "[TARGET VALUE]...\n",
                 argv[0]);
    return 2;
  }
  xcb_connection_t* Connection = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(Connection) != 0) {
    std::fprintf(stderr, "no X display\n");
    return 1;
  }
  std::vector<TTarget> Targets;
  for (int Arg = First; Arg < argc; Arg += 2) {
    std::string Value;
    Value.reserve(Repeat * std::strlen(argv[Arg + 1]));
    for (std::size_t Time = 0; Time < Repeat; ++Time) Value += argv[Arg + 1];
    Targets.push_back({AtomOf(Connection, argv[Arg]), std::move(Value)});
  }
  const xcb_atom_t TargetsAtom = AtomOf(Connection, "TARGETS");
  const xcb_atom_t Incremental = AtomOf(Connection, "INCR");
  TTransfer Transfer;
  const xcb_atom_t Selections[] = {AtomOf(Connection, "CLIPBOARD"), XCB_ATOM_PRIMARY};
  const xcb_screen_t* Screen = xcb_setup_roots_iterator(xcb_get_setup(Connection)).data;
  const xcb_window_t Window = xcb_generate_id(Connection);
  xcb_create_window(Connection, XCB_COPY_FROM_PARENT, Window, Screen->root, 0, 0, 1, 1, 0,
                    XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
  for (const xcb_atom_t Selection : Selections) {
    xcb_set_selection_owner(Connection, Window, Selection, XCB_CURRENT_TIME);
  }
  // The owner is known to every other client once the server has answered a request after it.
  const std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)> Owner(
      xcb_get_selection_owner_reply(Connection, xcb_get_selection_owner(Connection, Selections[0]),
                                    nullptr),
      &std::free);
  if (!Owner || Owner->owner != Window) {
    std::fprintf(stderr, "could not own the clipboard\n");
    return 1;
  }
  std::puts("ready");
  std::fflush(stdout);
  if (Mode == TMode::Exit) {
    xcb_disconnect(Connection);
    return 0;
  }

  int Owned = 2;
  while (Owned > 0) {
    const std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> Event(
        xcb_wait_for_event(Connection), &std::free);
    if (!Event) break;
    const int Type = Event->response_type & 0x7F;
    if (Type == XCB_SELECTION_CLEAR) {
      --Owned;
      continue;
    }
    if (Type == XCB_PROPERTY_NOTIFY) {
      const auto* Notify = reinterpret_cast<const xcb_property_notify_event_t*>(Event.get());
      if (Transfer.Target == nullptr || Transfer.Ended || Notify->window != Transfer.Requestor ||
          Notify->atom != Transfer.Property || Notify->state != XCB_PROPERTY_DELETE) {
        continue;
      }
      if (Parts == 0) break;
      if (Delay > 0) usleep(useconds_t(Delay) * 1000);
      const std::string& Value = Transfer.Target->Value;
      const std::size_t Size = std::min(PartSize, Value.size() - Transfer.Sent);
      xcb_change_property(Connection, XCB_PROP_MODE_REPLACE, Transfer.Requestor, Transfer.Property,
                          Transfer.Target->Atom, 8, std::uint32_t(Size),
                          Value.data() + Transfer.Sent);
      Transfer.Sent += Size;
      // The empty part ends it.
      Transfer.Ended = Size == 0;
      if (Parts > 0) --Parts;
      xcb_flush(Connection);
      continue;
    }
    if (Type != XCB_SELECTION_REQUEST || Mode == TMode::Silent) continue;
    const auto* Request = reinterpret_cast<const xcb_selection_request_event_t*>(Event.get());
    // An old requestor names no property: the target is the property then.
    const xcb_atom_t Property = Request->property != XCB_NONE ? Request->property : Request->target;
    xcb_atom_t Answered = XCB_NONE;
    if (Mode == TMode::Answer && Request->target == TargetsAtom) {
      std::vector<xcb_atom_t> Atoms;
      for (const TTarget& Target : Targets) Atoms.push_back(Target.Atom);
      xcb_change_property(Connection, XCB_PROP_MODE_REPLACE, Request->requestor, Property,
                          XCB_ATOM_ATOM, 32, std::uint32_t(Atoms.size()), Atoms.data());
      Answered = Property;
    }
    for (const TTarget& Target : Targets) {
      if (Mode != TMode::Answer || Request->target != Target.Atom) continue;
      if (Delay >= 0) {
        // The size first; the parts follow as the requestor deletes each.
        const std::uint32_t Events = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(Connection, Request->requestor, XCB_CW_EVENT_MASK, &Events);
        const auto Size = std::uint32_t(Target.Value.size());
        xcb_change_property(Connection, XCB_PROP_MODE_REPLACE, Request->requestor, Property,
                            Incremental, 32, 1, &Size);
        Transfer = {Request->requestor, Property, &Target};
      } else {
        xcb_change_property(Connection, XCB_PROP_MODE_REPLACE, Request->requestor, Property,
                            Target.Atom, 8, std::uint32_t(Target.Value.size()),
                            Target.Value.data());
      }
      Answered = Property;
    }
    xcb_selection_notify_event_t Notify{};
    Notify.response_type = XCB_SELECTION_NOTIFY;
    Notify.time = Request->time;
    Notify.requestor = Request->requestor;
    Notify.selection = Request->selection;
    Notify.target = Request->target;
    Notify.property = Answered;
    xcb_send_event(Connection, 0, Request->requestor, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&Notify));
    xcb_flush(Connection);
  }
  xcb_disconnect(Connection);
  return 0;
}
