/*
 * Grabs key combinations on the X root window over an xcb connection of its own and signals when a
 * grabbed key goes up. grab() turns a combination into a keysym, finds the keycodes for it and
 * asks the server for each of them under several modifier masks. Events come in through
 * drainEvents(), called by the socket notifier and before the event loop blocks, and handle()
 * pairs a press with its release through m_held. The grabs depend on the keycodes and the Num Lock
 * mask of the current keyboard mapping, so a mapping change rebuilds them.
 */
#include "hotkeys/x11hotkeybackend.h"

#include <cstdlib>

#include <QAbstractEventDispatcher>
#include <QSocketNotifier>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
// The XKB header names a member "explicit".
#ifdef __clang__
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wkeyword-macro"
#endif
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit
#ifdef __clang__
#pragma clang diagnostic pop
#endif

#include "hotkeys/x11keychord.h"
#include "platform/logging/log.h"

using namespace Qt::StringLiterals;

namespace Quorrel {

namespace {

const Log &log()
{
    static const Log instance(u"HotkeyService.X11");
    return instance;
}

constexpr xcb_keysym_t numLockKeysym = 0xff7f;

// xcb hands out replies and errors as malloc memory that the caller must free, so the default
// deleter does not fit.
struct FreeDeleter {
    void operator()(void *pointer) const { std::free(pointer); }
};
template <typename T> using XcbReply = std::unique_ptr<T, FreeDeleter>;

} // namespace

struct X11HotkeyBackend::Display {
    xcb_connection_t *connection = nullptr;
    xcb_window_t root = 0;
    xcb_key_symbols_t *symbols = nullptr;

    ~Display()
    {
        // The symbol table refers to the connection, so it goes first. It is still null when
        // connecting failed.
        if (symbols)
            xcb_key_symbols_free(symbols);
        xcb_disconnect(connection);
    }
};

struct X11HotkeyBackend::Event {
    xcb_generic_event_t *raw;
};

std::unique_ptr<X11HotkeyBackend> X11HotkeyBackend::connectToDisplay(QObject *parent)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return nullptr;
    auto display = std::make_unique<Display>();
    display->connection = xcb_connect(nullptr, nullptr);
    // xcb_connect() returns an object even on failure and that object must be disconnected too;
    // the early return leaves this to ~Display().
    if (xcb_connection_has_error(display->connection)) {
        log().notice(u"No X display to grab shortcuts on"_s);
        return nullptr;
    }
    display->root = xcb_setup_roots_iterator(xcb_get_setup(display->connection)).data->root;
    display->symbols = xcb_key_symbols_alloc(display->connection);
    return std::unique_ptr<X11HotkeyBackend>(new X11HotkeyBackend(std::move(display), parent));
}

X11HotkeyBackend::X11HotkeyBackend(std::unique_ptr<Display> display, QObject *parent)
    : HotkeyBackend(parent)
    , m_display(std::move(display))
{

    // With detectable auto-repeat a held key sends repeated presses and one release, instead
    // of a release and a press for every repeat.
    XcbReply<xcb_xkb_use_extension_reply_t> xkb(xcb_xkb_use_extension_reply(
        m_display->connection, xcb_xkb_use_extension(m_display->connection, 1, 0), nullptr));
    // Without XKB nothing is set here, and handle() tells repeats apart by their timestamps.
    if (xkb && xkb->supported) {
        XcbReply<xcb_xkb_per_client_flags_reply_t> flags(
            xcb_xkb_per_client_flags_reply(m_display->connection,
                xcb_xkb_per_client_flags(m_display->connection, XCB_XKB_ID_USE_CORE_KBD,
                    XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT,
                    XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT, 0, 0, 0),
                nullptr));
    }
    // Needed before the first grab, because the masks grabKeys() asks for depend on m_numLockMask.
    refreshKeyboard();

    m_notifier = new QSocketNotifier(
        xcb_get_file_descriptor(m_display->connection), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] { drainEvents(true); });
    // Waiting for a reply reads the events that came before it into xcb's queue, where the
    // socket notifier no longer sees them. Only that queue is looked at each time the loop
    // goes idle: the socket is the notifier's, and reading it there cost a system call per
    // turn of the loop.
    if (auto *dispatcher = QAbstractEventDispatcher::instance(thread())) {
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this,
            [this] { drainEvents(false); });
    }
}

X11HotkeyBackend::~X11HotkeyBackend()
{
    for (const Grab &grab : std::as_const(m_grabs))
        ungrabKeys(grab);
    // xcb only buffers requests; this sends the ungrabs before m_display closes the connection.
    xcb_flush(m_display->connection);
}

bool X11HotkeyBackend::grab(QKeyCombination combination)
{
    const auto chord = X11KeyChord::fromCombination(combination);
    if (!chord) {
        log().error(u"No X key for the shortcut %1"_s, combination.toCombined());
        return false;
    }
    Grab grab { combination, chord->modifiers, {} };
    XcbReply<xcb_keycode_t> keycodes(
        xcb_key_symbols_get_keycode(m_display->symbols, chord->keysym));
    // Several keys may carry the same keysym, so each is grabbed. The list ends with XCB_NO_SYMBOL
    // and is null when no key matches.
    for (xcb_keycode_t *code = keycodes.get(); code && *code != XCB_NO_SYMBOL; ++code) {
        if (!grab.keycodes.contains(*code))
            grab.keycodes.append(*code);
    }
    if (grab.keycodes.isEmpty()) {
        log().error(u"The keyboard has no key with keysym %1"_s, chord->keysym);
        return false;
    }
    if (!grabKeys(grab))
        return false;
    m_grabs.append(grab);
    return true;
}

void X11HotkeyBackend::ungrab(QKeyCombination combination)
{
    for (qsizetype i = 0; i < m_grabs.size(); ++i) {
        if (m_grabs[i].combination == combination) {
            ungrabKeys(m_grabs[i]);
            m_grabs.removeAt(i);
            break;
        }
    }
    xcb_flush(m_display->connection);
    // Forgets a press in progress, so the key-up still to come does not signal a combination that
    // was just given up.
    if (m_held && m_held->combination == combination)
        m_held.reset();
}

bool X11HotkeyBackend::grabKeys(Grab &grab)
{
    QList<xcb_void_cookie_t> cookies;
    // The server compares modifiers exactly, so one grab of the bare chord would miss while Num
    // Lock is on. All requests go out before any is checked, which avoids waiting for the server
    // after each one.
    for (const quint8 keycode : std::as_const(grab.keycodes)) {
        for (const quint16 mask : X11KeyChord::lockVariants(grab.modifiers, m_numLockMask)) {
            cookies.append(xcb_grab_key_checked(m_display->connection, 1, m_display->root, mask,
                keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        }
    }
    bool grabbed = true;
    for (const xcb_void_cookie_t cookie : std::as_const(cookies)) {
        XcbReply<xcb_generic_error_t> error(xcb_request_check(m_display->connection, cookie));
        if (error) {
            // BadAccess: another program holds the combination.
            log().error(u"The X server refused a key grab (error %1)"_s, error->error_code);
            grabbed = false;
        }
    }
    // One refusal fails the whole combination. The variants that were granted are given back,
    // otherwise the shortcut would work or not depending on the lock keys.
    if (!grabbed) {
        ungrabKeys(grab);
        xcb_flush(m_display->connection);
    }
    return grabbed;
}

void X11HotkeyBackend::ungrabKeys(const Grab &grab)
{
    for (const quint8 keycode : grab.keycodes) {
        for (const quint16 mask : X11KeyChord::lockVariants(grab.modifiers, m_numLockMask))
            xcb_ungrab_key(m_display->connection, keycode, m_display->root, mask);
    }
}

void X11HotkeyBackend::refreshKeyboard()
{
    // Stays zero when the mapping cannot be read or no key carries Num Lock.
    m_numLockMask = 0;
    XcbReply<xcb_get_modifier_mapping_reply_t> mapping(xcb_get_modifier_mapping_reply(
        m_display->connection, xcb_get_modifier_mapping(m_display->connection), nullptr));
    XcbReply<xcb_keycode_t> numLock(xcb_key_symbols_get_keycode(m_display->symbols, numLockKeysym));
    if (!mapping || !numLock)
        return;
    const xcb_keycode_t *codes = xcb_get_modifier_mapping_keycodes(mapping.get());
    const int perModifier = mapping->keycodes_per_modifier;
    // The table has eight rows, one per modifier bit, each perModifier codes long, with 0 for an
    // unused slot. With 4 codes per row, a Num Lock key found at index 17 is in row 4, which gives
    // the mask 1 << 4 = 16.
    for (int modifier = 0; modifier < 8; ++modifier) {
        for (int i = 0; i < perModifier; ++i) {
            const xcb_keycode_t code = codes[modifier * perModifier + i];
            for (xcb_keycode_t *n = numLock.get(); code != 0 && *n != XCB_NO_SYMBOL; ++n) {
                if (*n == code)
                    m_numLockMask = quint16(1u << modifier);
            }
        }
    }
}

void X11HotkeyBackend::drainEvents(bool readSocket)
{
    // An xcb connection does not recover from an error, and a closed socket stays readable, so the
    // notifier would otherwise keep firing.
    if (xcb_connection_has_error(m_display->connection)) {
        m_notifier->setEnabled(false);
        return;
    }
    // Both functions return null when nothing is left, but only the first one reads the socket.
    const auto next = readSocket ? xcb_poll_for_event : xcb_poll_for_queued_event;
    while (xcb_generic_event_t *event = next(m_display->connection)) {
        handle(Event { event });
        std::free(event);
    }
}

// Borrows the event: the caller frees it after the call.
void X11HotkeyBackend::handle(const Event &wrapped)
{
    xcb_generic_event_t *const event = wrapped.raw;
    // The top bit only marks events sent by a client's request, so it is masked off to get the
    // type.
    switch (event->response_type & 0x7f) {
    case XCB_KEY_PRESS: {
        const auto *press = reinterpret_cast<xcb_key_press_event_t *>(event);
        if (m_held && m_held->keycode == press->detail)
            return; // the key repeating while held
        const quint16 modifiers = X11KeyChord::chordModifiers(press->state, m_numLockMask);
        for (const Grab &grab : std::as_const(m_grabs)) {
            if (grab.modifiers == modifiers && grab.keycodes.contains(press->detail)) {
                m_held = Held { press->detail, grab.combination };
                return;
            }
        }
        return;
    }
    case XCB_KEY_RELEASE: {
        const auto *release = reinterpret_cast<xcb_key_release_event_t *>(event);
        // Only the keycode is compared, so letting go of Ctrl before the letter still completes
        // the shortcut.
        if (!m_held || m_held->keycode != release->detail)
            return;
        // Without detectable auto-repeat a repeat is a release and a press at the same time.
        if (xcb_generic_event_t *next = xcb_poll_for_queued_event(m_display->connection)) {
            const auto *press = reinterpret_cast<xcb_key_press_event_t *>(next);
            // The type is tested first, as the other fields mean something only in a key press. A
            // release of keycode 28 at time 5000 followed by a press of 28 at 5000 is a repeat; a
            // press at 5090 is a new one.
            const bool repeat = (next->response_type & 0x7f) == XCB_KEY_PRESS
                && press->detail == release->detail && press->time == release->time;
            // Both halves of the repeat are dropped and m_held stays set, so the key still counts
            // as held.
            if (repeat) {
                std::free(next);
                return;
            }
            const QKeyCombination combination = m_held->combination;
            // Cleared before the signal, since a slot may call back into grab() or ungrab().
            m_held.reset();
            Q_EMIT released(combination);
            // This event has already left xcb's queue, so it must be handled here, after the
            // release that came before it.
            handle(Event { next });
            std::free(next);
            return;
        }
        const QKeyCombination combination = m_held->combination;
        m_held.reset();
        Q_EMIT released(combination);
        return;
    }
    case XCB_MAPPING_NOTIFY: {
        xcb_refresh_keyboard_mapping(
            m_display->symbols, reinterpret_cast<xcb_mapping_notify_event_t *>(event));
        // Works on a copy because grab() appends to m_grabs. The old grabs are removed while
        // m_numLockMask still has the value they were made with; only then is it refreshed, and
        // grab() looks up the new keycodes.
        const QList<Grab> grabs = m_grabs;
        for (const Grab &grab : grabs)
            ungrabKeys(grab);
        m_grabs.clear();
        m_held.reset();
        refreshKeyboard();
        for (const Grab &grab : grabs)
            this->grab(grab.combination);
        return;
    }
    default:
        return;
    }
}

} // namespace Quorrel
