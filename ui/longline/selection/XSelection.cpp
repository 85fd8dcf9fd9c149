#include "ui/longline/selection/XSelection.h"

#include <poll.h>
#include <xcb/xcb.h>

#include <QDeadlineTimer>
#include <QGuiApplication>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "coding/LargeBuffer.h"

namespace Bincoder {

namespace {

// How long the owner may take for each answer, as Qt waits for it.
constexpr int AnswerTime = 5000;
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

// The next event that Wanted takes, or nothing once the deadline has passed or the connection
// broke.
template <class TWanted>
TReply<xcb_generic_event_t> WaitFor(xcb_connection_t* Connection, const QDeadlineTimer& Deadline,
                                    TWanted&& Wanted) {
  for (;;) {
    while (auto Event = Owned(xcb_poll_for_event(Connection))) {
      if (Wanted(Event.get())) return Event;
    }
    if (xcb_connection_has_error(Connection) != 0 || Deadline.hasExpired()) break;
    pollfd Socket{xcb_get_file_descriptor(Connection), POLLIN, 0};
    poll(&Socket, 1, int(Deadline.remainingTime()));
  }
  return Owned<xcb_generic_event_t>(nullptr);
}

struct TProperty {
  xcb_atom_t Type = XCB_ATOM_NONE;
  bool Read = false;
};

// Appends the value of Property of Window to Bytes, in parts, and deletes it.
TProperty ReadProperty(xcb_connection_t* Connection, xcb_window_t Window, xcb_atom_t Property,
                       std::string& Bytes) {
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
    if (Offset == 0) ReserveLarge(Bytes, Bytes.size() + Length + Reply->bytes_after);
    Bytes.append(static_cast<const char*>(xcb_get_property_value(Reply.get())), Length);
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

std::optional<std::string> Read(xcb_connection_t* Connection, QClipboard::Mode Mode) {
  const xcb_atom_t Selection = Mode == QClipboard::Selection ? xcb_atom_t(XCB_ATOM_PRIMARY)
                                                             : AtomOf(Connection, "CLIPBOARD");
  const xcb_atom_t Utf8 = AtomOf(Connection, "UTF8_STRING");
  const xcb_atom_t Incremental = AtomOf(Connection, "INCR");
  const xcb_atom_t Property = AtomOf(Connection, "BINCODER_SELECTION");
  const auto Owner = Owned(xcb_get_selection_owner_reply(
      Connection, xcb_get_selection_owner(Connection, Selection), nullptr));
  if (!Owner || Owner->owner == XCB_NONE || Utf8 == XCB_ATOM_NONE) return std::nullopt;

  const xcb_screen_t* Screen = xcb_setup_roots_iterator(xcb_get_setup(Connection)).data;
  if (Screen == nullptr) return std::nullopt;
  const xcb_window_t Window = xcb_generate_id(Connection);
  const std::uint32_t Events = XCB_EVENT_MASK_PROPERTY_CHANGE;
  xcb_create_window(Connection, XCB_COPY_FROM_PARENT, Window, Screen->root, 0, 0, 1, 1, 0,
                    XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &Events);
  xcb_convert_selection(Connection, Window, Selection, Utf8, Property, XCB_CURRENT_TIME);
  xcb_flush(Connection);

  const auto Notified = WaitFor(Connection, QDeadlineTimer(AnswerTime), [&](const auto* Event) {
    return (Event->response_type & 0x7F) == XCB_SELECTION_NOTIFY &&
           reinterpret_cast<const xcb_selection_notify_event_t*>(Event)->requestor == Window;
  });
  if (!Notified ||
      reinterpret_cast<const xcb_selection_notify_event_t*>(Notified.get())->property == XCB_NONE) {
    return std::nullopt;
  }
  std::string Bytes;
  const TProperty First = ReadProperty(Connection, Window, Property, Bytes);
  if (!First.Read) return std::nullopt;
  if (First.Type == Utf8) return Bytes;
  if (First.Type != Incremental) return std::nullopt;
  // In increments: the value was a lower bound of the size (some owners leave it out), and each
  // new value of the property is the next part, until an empty one.
  std::uint32_t Least = 0;
  if (Bytes.size() >= sizeof(Least)) std::memcpy(&Least, Bytes.data(), sizeof(Least));
  Bytes.clear();
  ReserveLarge(Bytes, Least);
  for (;;) {
    if (!WaitFor(Connection, QDeadlineTimer(AnswerTime),
                 [&](const auto* Event) { return IsPropertyNew(Event, Window, Property); })) {
      return std::nullopt;
    }
    const std::size_t Before = Bytes.size();
    const TProperty Part = ReadProperty(Connection, Window, Property, Bytes);
    if (!Part.Read) return std::nullopt;
    // The end is an empty part of the text's type; a property already gone is no part at all.
    if (Part.Type != XCB_ATOM_NONE && Bytes.size() == Before) return Bytes;
  }
}

}  // namespace

std::optional<std::string> ReadXSelection(QClipboard::Mode Mode) {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) return std::nullopt;
  const QClipboard& Clipboard = *QGuiApplication::clipboard();
  if (Mode == QClipboard::Selection ? Clipboard.ownsSelection() : Clipboard.ownsClipboard()) {
    return std::nullopt;
  }
  const auto Connection = std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)>(
      xcb_connect(nullptr, nullptr), &xcb_disconnect);
  if (xcb_connection_has_error(Connection.get()) != 0) return std::nullopt;
  std::optional<std::string> Text = Read(Connection.get(), Mode);
  // Some owners end the text with a NUL, which is no part of it (Qt drops it too).
  if (Text && !Text->empty() && Text->back() == '\0') Text->pop_back();
  return Text;
}

}  // namespace Bincoder
