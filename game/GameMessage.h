// GameMessage: one event between the two sides of a battle, with its wire
// form (the payload of a network frame, or a loopback buffer) and its log
// name. A message with a text owns a copy of it; listeners see only
// (code, a, b), so a text message's a holds a 32-bit handle through which
// GameMessageText finds the text while the message lives.
#pragma once

#include "skivnetwork/NetMessage.h"

#include <cstddef>
#include <cstdint>
#include <vector>

enum GameMessageCode : int {
    LP_Join = 50,
    LP_Disconnect = 51,
    MSG_CHAT = 52,
    MSG_NAME = 53,
    MSG_CONNECTING = 54,
    MSG_CONNECTED = 55,
    MSG_HOST = 56,
    MSG_DISCONNECT = 57,
    MSG_READY = 58,
    MSG_FIRE = 59,
    MSG_MISS = 60,
    MSG_HIT = 61,
    MSG_SEND_SHIP = 62,
    MSG_SEND_SHIP_FINISH = 63,
    MSG_U_LOOSE = 64,
    MSG_SHOT_VISUAL = 65,
    MSG_SHOT_DONE = 66,
    MSG_PING = -1,
};

// Codes that travel as the 4-byte code alone.
constexpr bool IsCodeOnly(int code)
{
    return (code >= MSG_CONNECTING && code <= MSG_READY) || code == MSG_PING;
}

constexpr bool IsGameCode(int code)
{
    return (code >= LP_Join && code <= MSG_SHOT_DONE) || code == MSG_PING;
}

// The five words: code, from, reserved, a, b.
constexpr std::size_t kGameMessageWords = 20;

struct GameMessage {
    std::int32_t code = 0;
    std::int32_t from = 0;
    std::int32_t reserved = 0;
    std::int32_t a = 0;
    std::int32_t b = 0;
    char* text = nullptr;

    explicit GameMessage(int code_, int a_ = 0, int b_ = 0) : code(code_), a(a_), b(b_) {}
    // Copies text (null: none); a := the copy's handle, b := b_.
    GameMessage(int code_, const char* text_, int b_ = 0);
    GameMessage(const GameMessage&) = delete;
    GameMessage& operator=(const GameMessage&) = delete;
    ~GameMessage();
};

// The text of the live message whose handle is a, or null.
const char* GameMessageText(int handle);

// A copy of text on the heap, freed with delete[] (null: null).
char* CopyText(const char* text);

// The wire form: 4 bytes for a code-only code; else 20, or 21 + n with a text
// of n characters, one byte longer when that size ends in 0xFF. The a of a
// text message is sent as 0: its handle means nothing to the peer.
std::vector<std::uint8_t> EncodeGameMessage(const GameMessage& m);

enum class GameMessageError {
    None,
    Short,            // fewer than 4 bytes
    UnknownCode,      // not a game message code
    CodeOnlyExtra,    // a code-only code followed by more bytes
    Truncated,        // 4..19 bytes for a code that needs its five words
    TextUnterminated, // text without its NUL within the bytes
};

const char* GameMessageErrorText(GameMessageError e);

// Rebuilds a message from its wire form; null (and why) when malformed.
GameMessage* DecodeGameMessage(const std::uint8_t* bytes, std::size_t length, GameMessageError* error = nullptr);

// The message a frame from the network library stands for: its payload
// decoded, or, without payload, a message whose code is the frame's command.
// Null with a reason when the frame or its payload is malformed.
GameMessage* GameMessageFromFrame(const std::uint8_t* bytes, std::size_t length, NetHeader* header,
                                  const char** error);

// "Fire", "send ship", ..., "unknown" for codes without a log name.
const char* GameMessageLogName(int code);

// "%s [%s]:  %s": role (SERVER for the host, else CLIENT), direction, log name.
void FormatNetLogLine(char* out, std::size_t capacity, bool host, const char* direction, int code);
