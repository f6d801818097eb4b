/*
 * Turns battle messages into bytes and back, and keeps a process-wide table from 32-bit handles to
 * the texts of live messages. Building a message with a text copies it and enters it in the table,
 * and destroying the message removes it, so a lookup succeeds just as long as the message exists.
 * A received frame goes from GameMessageFromFrame through the header decoder to DecodeGameMessage,
 * which checks length, code and text end before it builds anything. Both return new messages that
 * the caller must delete.
 */
#include "game/GameMessage.h"

#include <cstdio>
#include <cstring>
#include <unordered_map>

namespace {

// Text handles of live messages. Messages are made and freed on the game's
// thread only. Handles count up and skip those in use, so a stale handle is
// not soon given to another text.
std::unordered_map<std::int32_t, const char*>& TextTable()
{
    // Built on first use, so a message made during another file's static initialisation still
    // finds a table.
    static std::unordered_map<std::int32_t, const char*> table;
    return table;
}
std::int32_t g_nextHandle = 1;

// Handles are positive, so 0, the default a, never names a text. The table stores the bare
// pointer; the message keeps ownership.
std::int32_t AddText(const char* text)
{
    auto& table = TextTable();
    while (g_nextHandle <= 0 || table.count(g_nextHandle))
        g_nextHandle = g_nextHandle <= 0 ? 1 : g_nextHandle + 1;
    std::int32_t h = g_nextHandle++;
    table[h] = text;
    return h;
}

} // namespace

// With a null text, a stays 0 and the destructor has nothing to undo. With a text, a is the key by
// which the destructor removes the entry, so it must not be overwritten while the message lives.
GameMessage::GameMessage(int code_, const char* text_, int b_) : code(code_), b(b_)
{
    if (!text_)
        return;
    text = CopyText(text_);
    a = AddText(text);
}

GameMessage::~GameMessage()
{
    if (text) {
        TextTable().erase(a);
        delete[] text;
    }
}

char* CopyText(const char* text)
{
    if (!text)
        return nullptr;
    std::size_t n = std::strlen(text) + 1;
    char* copy = new char[n];
    std::memcpy(copy, text, n);
    return copy;
}

const char* GameMessageText(int handle)
{
    auto& table = TextTable();
    auto it = table.find(handle);
    return it == table.end() ? nullptr : it->second;
}

std::vector<std::uint8_t> EncodeGameMessage(const GameMessage& m)
{
    if (IsCodeOnly(m.code)) {
        std::vector<std::uint8_t> out(4);
        PutU32(out.data(), static_cast<std::uint32_t>(m.code));
        return out;
    }
    std::size_t n = m.text ? std::strlen(m.text) : 0;
    std::size_t size = kGameMessageWords + (m.text ? n + 1 : 0);
    // A text of 234 characters gives 20 + 235 = 255, which becomes 256. The extra byte is a zero
    // behind the text's NUL, and the decoder accepts it because it reads the text only up to the
    // first NUL.
    if ((size & 0xFF) == 0xFF)
        ++size;
    std::vector<std::uint8_t> out(size, 0);
    PutU32(&out[0], static_cast<std::uint32_t>(m.code));
    PutU32(&out[4], static_cast<std::uint32_t>(m.from));
    PutU32(&out[8], static_cast<std::uint32_t>(m.reserved));
    PutU32(&out[12], static_cast<std::uint32_t>(m.text ? 0 : m.a));
    PutU32(&out[16], static_cast<std::uint32_t>(m.b));
    if (m.text)
        std::memcpy(&out[kGameMessageWords], m.text, n + 1);
    return out;
}

const char* GameMessageErrorText(GameMessageError e)
{
    switch (e) {
    case GameMessageError::None: return "ok";
    case GameMessageError::Short: return "message shorter than its code";
    case GameMessageError::UnknownCode: return "unknown message code";
    case GameMessageError::CodeOnlyExtra: return "code-only message with extra bytes";
    case GameMessageError::Truncated: return "message shorter than its five words";
    case GameMessageError::TextUnterminated: return "message text without its end";
    }
    return "bad message";
}

GameMessage* DecodeGameMessage(const std::uint8_t* bytes, std::size_t length, GameMessageError* error)
{
    auto fail = [error](GameMessageError e) -> GameMessage* {
        if (error)
            *error = e;
        return nullptr;
    };
    if (!bytes || length < 4)
        return fail(GameMessageError::Short);
    // The signed cast makes the wire value 0xFFFFFFFF equal to MSG_PING.
    int code = static_cast<std::int32_t>(GetU32(bytes));
    if (!IsGameCode(code))
        return fail(GameMessageError::UnknownCode);
    if (IsCodeOnly(code)) {
        if (length != 4)
            return fail(GameMessageError::CodeOnlyExtra);
        if (error)
            *error = GameMessageError::None;
        return new GameMessage(code);
    }
    if (length < kGameMessageWords)
        return fail(GameMessageError::Truncated);
    GameMessage* m;
    if (length > kGameMessageWords) {
        const auto* text = reinterpret_cast<const char*>(bytes + kGameMessageWords);
        // The text constructor measures with strlen, so a NUL must be found within the received
        // bytes first, or it would read past them.
        if (!std::memchr(text, '\0', length - kGameMessageWords))
            return fail(GameMessageError::TextUnterminated);
        m = new GameMessage(code, text);
    } else {
        m = new GameMessage(code);
        // The a of a text message is a text handle here, never the peer's
        // word: a bare one must not name another message's text.
        if (code != MSG_CHAT && code != MSG_NAME)
            m->a = static_cast<std::int32_t>(GetU32(bytes + 12));
    }
    // These words come from the wire with or without a text. a is not among them, because for a
    // text it already holds the local handle.
    m->from = static_cast<std::int32_t>(GetU32(bytes + 4));
    m->reserved = static_cast<std::int32_t>(GetU32(bytes + 8));
    m->b = static_cast<std::int32_t>(GetU32(bytes + 16));
    if (error)
        *error = GameMessageError::None;
    return m;
}

GameMessage* GameMessageFromFrame(const std::uint8_t* bytes, std::size_t length, NetHeader* header,
                                  const char** error)
{
    NetHeader h;
    NetFrameError fe = DecodeNetHeader(bytes, length, h);
    // Handed out before the error test, so the caller gets the header of a rejected frame too.
    if (header)
        *header = h;
    if (fe != NetFrameError::None) {
        if (error)
            *error = NetFrameErrorText(fe);
        return nullptr;
    }
    // Only the game's own commands carry a game message; the library's
    // commands arrive as their code alone, whatever payload they bring.
    if (h.size == 0 || !IsGameCode(static_cast<std::int32_t>(h.cmd))) {
        if (error)
            *error = nullptr;
        // A game command without payload, such as a bare MSG_FIRE, also ends here, with from, a
        // and b all 0.
        return new GameMessage(static_cast<std::int32_t>(h.cmd));
    }
    GameMessageError ge;
    GameMessage* m = DecodeGameMessage(bytes + kNetHeaderSize, h.size, &ge);
    if (error)
        *error = m ? nullptr : GameMessageErrorText(ge);
    return m;
}

// MSG_NAME, MSG_SHOT_VISUAL and MSG_SHOT_DONE have no case and are logged as unknown.
const char* GameMessageLogName(int code)
{
    switch (code) {
    case LP_Join: return "LP_Join";
    case LP_Disconnect: return "LP_Disconnect";
    case MSG_CHAT: return "Chat";
    case MSG_CONNECTING: return "Connecting";
    case MSG_CONNECTED: return "Connected";
    case MSG_HOST: return "Host";
    case MSG_DISCONNECT: return "Disconnect";
    case MSG_READY: return "Ready";
    case MSG_FIRE: return "Fire";
    case MSG_MISS: return "Miss";
    case MSG_HIT: return "Hit";
    case MSG_SEND_SHIP: return "send ship";
    case MSG_SEND_SHIP_FINISH: return "send ship finsh";
    case MSG_U_LOOSE: return "U_Loose";
    case MSG_PING: return "ping";
    default: return "unknown";
    }
}

// For a host, direction "out" and MSG_FIRE, the text is "SERVER [out]:  Fire". A longer line than
// capacity allows is cut.
void FormatNetLogLine(char* out, std::size_t capacity, bool host, const char* direction, int code)
{
    // The prefix "%s [%s]: ", a blank, then the name.
    std::snprintf(out, capacity, "%s [%s]:  %s", host ? "SERVER" : "CLIENT", direction, GameMessageLogName(code));
}
