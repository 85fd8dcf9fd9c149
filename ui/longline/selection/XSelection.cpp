#include "ui/longline/selection/XSelection.h"

#include <poll.h>
#include <xcb/xcb.h>

#include <QDeadlineTimer>
#include <QGuiApplication>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace Bincoder {

namespace {

// The most of a property read in one request, in bytes.
constexpr std::uint32_t ReadPart = 16 << 20;

template <class T>
using TReply = std::unique_ptr<T, decltype(&std::free)>;

template <class T>
TReply<T> Owned(T* Reply) {
  return TReply<T>(Reply, &std::free);
}

xcb_atom_t AtomOf(xcb_connection_t* Connection, const char* Name) {
  const auto Reply = Owned(xcb_intern_atom_reply(
      Connection, xcb_intern_atom(Connection, 0, std::uint16_t(std::strlen(Name)), Name), nullptr));
  return Reply ? Reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

enum class TWait { Got, Timeout, Stopped, OwnerGone };

struct TWaited {
  TWait How = TWait::Timeout;
  TReply<xcb_generic_event_t> Event = Owned<xcb_generic_event_t>(nullptr);
};

// The next event that Wanted takes, unless the answer time passes first, Control stops the read,
// the owner's window goes or the connection breaks.
template <class TWanted>
TWaited WaitFor(xcb_connection_t* Connection, const TReadControl& Control, xcb_window_t Owner,
                TWanted&& Wanted) {
  const QDeadlineTimer Deadline(Control.AnswerTime);
  for (;;) {
    while (auto Event = Owned(xcb_poll_for_event(Connection))) {
      if ((Event->response_type & 0x7F) == XCB_DESTROY_NOTIFY &&
          reinterpret_cast<const xcb_destroy_notify_event_t*>(Event.get())->window == Owner) {
        return {TWait::OwnerGone};
      }
      if (Wanted(Event.get())) return {TWait::Got, std::move(Event)};
    }
    if (xcb_connection_has_error(Connection) != 0) return {TWait::OwnerGone};
    if (Deadline.hasExpired()) return {TWait::Timeout};
    pollfd Ready[2] = {{xcb_get_file_descriptor(Connection), POLLIN, 0}, {Control.Stop, POLLIN, 0}};
    poll(Ready, 2, int(Deadline.remainingTime()));
    if (Ready[1].revents != 0) return {TWait::Stopped};
  }
}

struct TProperty {
  xcb_atom_t Type = XCB_ATOM_NONE;
  bool Read = false;
  // False where Take refused a part.
  bool Taken = true;
};

// Hands the value of Property of Window to Take, in parts with its type, and deletes it; a part
// that Take refuses ends the read.
template <class TTake>
TProperty ReadProperty(xcb_connection_t* Connection, xcb_window_t Window, xcb_atom_t Property,
                       TTake&& Take) {
  TProperty Found;
  for (std::uint32_t Offset = 0;;) {
    const auto Reply = Owned(
        xcb_get_property_reply(Connection,
                               xcb_get_property(Connection, 0, Window, Property,
                                                XCB_GET_PROPERTY_TYPE_ANY, Offset, ReadPart / 4),
                               nullptr));
    if (!Reply) return Found;
    Found.Type = Reply->type;
    const auto Length = std::size_t(xcb_get_property_value_length(Reply.get()));
    if (!Take(
            std::string_view(static_cast<const char*>(xcb_get_property_value(Reply.get())), Length),
            Reply->type)) {
      Found.Taken = false;
      return Found;
    }
    Offset += std::uint32_t(Length / 4);
    if (Reply->bytes_after == 0) break;
  }
  xcb_delete_property(Connection, Window, Property);
  xcb_flush(Connection);
  Found.Read = true;
  return Found;
}

bool IsPropertyNew(const xcb_generic_event_t* Event, xcb_window_t Window, xcb_atom_t Property) {
  if ((Event->response_type & 0x7F) != XCB_PROPERTY_NOTIFY) return false;
  const auto* Notify = reinterpret_cast<const xcb_property_notify_event_t*>(Event);
  return Notify->window == Window && Notify->atom == Property &&
         Notify->state == XCB_PROPERTY_NEW_VALUE;
}

// Asks the owner for Selection as Target into Property of Window; Got means it answered, with
// Refused set where it said no.
struct TAnswer {
  TWait How = TWait::Timeout;
  bool Refused = false;
};

TAnswer Ask(xcb_connection_t* Connection, const TReadControl& Control, xcb_window_t Owner,
            xcb_window_t Window, xcb_atom_t Selection, xcb_atom_t Target, xcb_atom_t Property) {
  xcb_convert_selection(Connection, Window, Selection, Target, Property, XCB_CURRENT_TIME);
  xcb_flush(Connection);
  const TWaited Notified = WaitFor(Connection, Control, Owner, [&](const auto* Event) {
    return (Event->response_type & 0x7F) == XCB_SELECTION_NOTIFY &&
           reinterpret_cast<const xcb_selection_notify_event_t*>(Event)->requestor == Window;
  });
  if (Notified.How != TWait::Got) return {Notified.How};
  const auto* Notify = reinterpret_cast<const xcb_selection_notify_event_t*>(Notified.Event.get());
  return {TWait::Got, Notify->property == XCB_NONE};
}

TReadOutcome OutcomeOf(TWait How, bool Began) {
  if (How == TWait::Stopped) return TReadOutcome::Cancelled;
  return Began ? TReadOutcome::Broken : TReadOutcome::Nothing;
}

// The targets offered, by name, of those this reader knows; nothing where the owner refused the
// question or sent an answer too long for one property.
std::vector<std::string> KnownTargets(xcb_connection_t* Connection, xcb_window_t Window,
                                      xcb_atom_t Property) {
  std::string Bytes;
  const TProperty List =
      ReadProperty(Connection, Window, Property, [&](std::string_view Part, xcb_atom_t) {
        Bytes.append(Part);
        return true;
      });
  std::vector<std::string> Names;
  if (!List.Read || List.Type != XCB_ATOM_ATOM) return Names;
  std::vector<xcb_atom_t> Atoms(Bytes.size() / sizeof(xcb_atom_t));
  // An empty list has no data to copy from: memcpy takes no null pointer, even for nothing.
  if (!Atoms.empty()) std::memcpy(Atoms.data(), Bytes.data(), Atoms.size() * sizeof(xcb_atom_t));
  for (const char* Name : {"UTF8_STRING", "text/plain;charset=utf-8", "STRING", "text/plain",
                           "text/html", "text/markdown"}) {
    if (std::find(Atoms.begin(), Atoms.end(), AtomOf(Connection, Name)) != Atoms.end()) {
      Names.emplace_back(Name);
    }
  }
  return Names;
}

TSelectionRead Read(xcb_connection_t* Connection, QClipboard::Mode Mode,
                    const TReadControl& Control) {
  TSelectionRead Result;
  const xcb_atom_t Selection = Mode == QClipboard::Selection ? xcb_atom_t(XCB_ATOM_PRIMARY)
                                                             : AtomOf(Connection, "CLIPBOARD");
  const xcb_atom_t Targets = AtomOf(Connection, "TARGETS");
  const xcb_atom_t Incremental = AtomOf(Connection, "INCR");
  const xcb_atom_t Property = AtomOf(Connection, "BINCODER_SELECTION");
  const auto Owner = Owned(xcb_get_selection_owner_reply(
      Connection, xcb_get_selection_owner(Connection, Selection), nullptr));
  if (!Owner || Owner->owner == XCB_NONE) return Result;

  const xcb_screen_t* Screen = xcb_setup_roots_iterator(xcb_get_setup(Connection)).data;
  if (Screen == nullptr) return Result;
  const xcb_window_t Window = xcb_generate_id(Connection);
  const std::uint32_t Events = XCB_EVENT_MASK_PROPERTY_CHANGE;
  xcb_create_window(Connection, XCB_COPY_FROM_PARENT, Window, Screen->root, 0, 0, 1, 1, 0,
                    XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &Events);
  // An owner that exits while it sends is seen at once by its window's end, not by a wait.
  const std::uint32_t OwnerEvents = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
  xcb_change_window_attributes(Connection, Owner->owner, XCB_CW_EVENT_MASK, &OwnerEvents);

  // What is offered, asked first, so that an owner without text is never asked for it. Where it
  // does not answer the question the UTF-8 text is asked for all the same.
  TPickedType Picked{"UTF8_STRING", std::string(Utf8Format)};
  const TAnswer Listed =
      Ask(Connection, Control, Owner->owner, Window, Selection, Targets, Property);
  if (Listed.How != TWait::Got) {
    Result.Outcome = OutcomeOf(Listed.How, false);
    return Result;
  }
  if (!Listed.Refused) {
    Picked = PickTextType(KnownTargets(Connection, Window, Property), true);
    if (Picked.Type.empty()) return Result;
  }
  const TAnswer Answer = Ask(Connection, Control, Owner->owner, Window, Selection,
                             AtomOf(Connection, Picked.Type.c_str()), Property);
  if (Answer.How != TWait::Got || Answer.Refused) {
    Result.Outcome = OutcomeOf(Answer.How, false);
    return Result;
  }
  TPastedText& Text = Result.Text;
  std::string Utf8;
  // Each part goes on into the text as it comes, Latin-1 made UTF-8 on the way.
  const auto Take = [&](std::string_view Part, xcb_atom_t = XCB_ATOM_NONE) {
    if (!Picked.Latin1) return Text.Append(Part);
    Utf8.clear();
    AppendUtf8FromLatin1(Part, Utf8);
    return Text.Append(Utf8);
  };
  const auto Ended = [&](TReadOutcome Outcome) {
    Text = TPastedText();
    Result.Outcome = Outcome;
    return std::move(Result);
  };
  // The first value is the text itself, or the size of one that comes in increments, which is
  // left out (some owners leave it out too): its parts tell the size.
  const TProperty Head = ReadProperty(
      Connection, Window, Property,
      [&](std::string_view Part, xcb_atom_t Type) { return Type == Incremental || Take(Part); });
  if (!Head.Taken) return Ended(TReadOutcome::TooLarge);
  if (!Head.Read || Head.Type == XCB_ATOM_NONE) return Ended(TReadOutcome::Nothing);
  const auto Done = [&] {
    // Some owners end the text with a NUL, which is no part of it (Qt drops it too).
    Text.DropEndingNul();
    Result.Outcome = TReadOutcome::Read;
    Result.Format = Picked.Format;
    return std::move(Result);
  };
  if (Head.Type != Incremental) return Done();
  // In increments: each new value of the property is the next part, until an empty one. From here
  // the text has begun to come: a stop is a broken transfer.
  for (;;) {
    const TWaited Part = WaitFor(Connection, Control, Owner->owner, [&](const auto* Event) {
      return IsPropertyNew(Event, Window, Property);
    });
    if (Part.How != TWait::Got) return Ended(OutcomeOf(Part.How, true));
    const std::size_t Before = Text.Size();
    const TProperty Got = ReadProperty(Connection, Window, Property, Take);
    if (!Got.Taken) return Ended(TReadOutcome::TooLarge);
    if (!Got.Read) return Ended(OutcomeOf(TWait::OwnerGone, true));
    // The end is an empty part of the text's type; a property already gone is no part at all.
    if (Got.Type != XCB_ATOM_NONE && Text.Size() == Before) return Done();
  }
}

}  // namespace

bool ReadsXSelection(QClipboard::Mode Mode) {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) return false;
  const QClipboard& Clipboard = *QGuiApplication::clipboard();
  return Mode == QClipboard::Selection ? !Clipboard.ownsSelection() : !Clipboard.ownsClipboard();
}

TSelectionRead ReadXSelection(QClipboard::Mode Mode, const TReadControl& Control) {
  const auto Connection = std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)>(
      xcb_connect(nullptr, nullptr), &xcb_disconnect);
  if (xcb_connection_has_error(Connection.get()) != 0) return {};
  return Read(Connection.get(), Mode, Control);
}

}  // namespace Bincoder
