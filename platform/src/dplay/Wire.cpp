// Readers of the session layer's wire form. Nothing here trusts a length it
// has not checked against the bytes held and the protocol's caps.
#include "Wire.h"

#include <string>

namespace dpwire {

struct StreamReader::State {
    std::vector<BYTE> buffer;
    std::size_t start = 0;  // first byte not yet handed out
    // Once set it stays set: Feed then drops its input and Next keeps answering Bad, since after a
    // bad length there is no way to tell where the following message starts.
    const char* error = nullptr;
};

StreamReader::StreamReader() : state(new State) {}

StreamReader::~StreamReader()
{
    delete state;
}

void StreamReader::Feed(const BYTE* bytes, std::size_t count)
{
    if (state->error || !bytes || count == 0)
        return;
    // The consumed front is dropped only once it makes up at least half the buffer, so an erase
    // moves no more bytes than were already handed out. With 100 bytes in the buffer and start at
    // 60, 40 bytes move; with start at 20 none do.
    if (state->start > 0 && state->start * 2 >= state->buffer.size()) {
        state->buffer.erase(state->buffer.begin(), state->buffer.begin() + static_cast<long>(state->start));
        state->start = 0;
    }
    state->buffer.insert(state->buffer.end(), bytes, bytes + count);
}

// Hands out one message without copying it: body points into the buffer and must be used before
// the next Feed, which may move the storage. The three outputs are set only when the result is
// Message.
ReadResult StreamReader::Next(BYTE& kind, const BYTE*& body, std::size_t& size)
{
    if (state->error)
        return ReadResult::Bad;
    std::size_t held = state->buffer.size() - state->start;
    if (held < 4)
        return ReadResult::NeedMore;
    const BYTE* p = state->buffer.data() + state->start;
    DWORD length = Get32(p);
    // Judged before the body is waited for, so an oversized length fails at once instead of
    // letting the buffer grow toward it.
    if (length == 0 || length > kMaxStreamLength) {
        state->error = length == 0 ? "empty message" : "message longer than the cap";
        return ReadResult::Bad;
    }
    if (held - 4 < length)
        return ReadResult::NeedMore;
    kind = p[4];
    body = p + 5;
    // The length counts the kind byte: a length of 5 gives a 4-byte body and moves start by 9, and
    // a length of 1 gives an empty body.
    size = length - 1;
    state->start += 4 + length;
    return ReadResult::Message;
}

const char* StreamReader::Error() const
{
    return state->error ? state->error : "";
}

std::size_t StreamReader::Buffered() const
{
    return state->buffer.size() - state->start;
}

bool ParseDatagram(const BYTE* bytes, std::size_t count, BYTE& kind, const char** error)
{
    auto fail = [&](const char* why) {
        if (error)
            *error = why;
        return false;
    };
    if (!bytes || count < kDatagramHeader)
        return fail("datagram shorter than its header");
    if (Get32(bytes) != kMagic)
        return fail("datagram without the magic");
    if (bytes[4] != kVersion)
        return fail("datagram of another version");
    kind = bytes[5];
    std::size_t want = 0;
    switch (kind) {
    case dgEnumRequest: want = kEnumRequestSize; break;
    case dgEnumReply: want = kEnumReplySize; break;
    case dgEnumNone: want = kEnumNoneSize; break;
    default: return fail("datagram of an unknown kind");
    }
    // The size must match exactly: a request is 8 + 16 + 4 = 28 bytes, so both 27 and 29 fail.
    if (count != want)
        return fail("datagram of the wrong size");
    return true;
}

bool CheckStreamMessage(BYTE kind, const BYTE* body, std::size_t size, const char** error)
{
    auto fail = [&](const char* why) {
        if (error)
            *error = why;
        return false;
    };
    // A null body is accepted with size 0, as for a ping. The cases below read the body only after
    // their own size test.
    if (size > 0 && !body)
        return fail("no body");
    switch (kind) {
    case smHello:
        if (size != kHelloSize)
            return fail("hello of the wrong size");
        if (Get32(body) != kMagic || body[4] != kVersion)
            return fail("hello without the magic or of another version");
        return true;
    case smWelcome:
        if (size != kWelcomeSize)
            return fail("welcome of the wrong size");
        if (Get32(body) != kMagic || body[4] != kVersion)
            return fail("welcome without the magic or of another version");
        return true;
    case smRefused:
    case smDestroyPlayer:
    case smServerPlayer:
        return size == 4 ? true : fail("message of the wrong size");
    case smCreatePlayer:
        return size == 8 ? true : fail("create-player of the wrong size");
    case smPlayerCreated:
        return size == 12 ? true : fail("player-created of the wrong size");
    case smData:
        // This test has to come first: the subtraction below is unsigned and would wrap for a
        // shorter body.
        if (size < kDataHeader)
            return fail("data shorter than its header");
        return size - kDataHeader <= kMaxMessage ? true : fail("data longer than the cap");
    case smPing:
        return size == 0 ? true : fail("ping with a body");
    default:
        return fail("message of an unknown kind");
    }
}

}  // namespace dpwire
