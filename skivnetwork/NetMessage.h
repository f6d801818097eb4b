// The network frame and the fixed records that pass between the game and the
// network library. A frame is a 17-byte little-endian header (cmd, kind,
// idFrom, idTo, size) followed by size payload bytes; the same bytes cross
// the wire between libraries and reach the game's window in a global memory
// block. Shared by both modules, header only: encode and decode are pure
// functions over bytes, and a reader never trusts the size field beyond the
// bytes it actually holds.
#pragma once

#include <platform/types.h>

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

static_assert(std::endian::native == std::endian::little,
              "the records below are their own wire form only on a little-endian machine");

// --- destination kinds
enum NetMessageKind : std::uint8_t {
    msgToAll = 0,
    msgToServer = 1,
    msgToPlayer = 2,
    msgToGroup = 3,
};

// The kind's name for logs and dumps.
inline const char* NetMessageKindName(std::uint8_t kind)
{
    switch (kind) {
    case msgToAll: return "msgToAll";
    case msgToServer: return "msgToServer";
    case msgToPlayer: return "msgToPlayer";
    case msgToGroup: return "msgToGroup";
    default: return "unknown kind";
    }
}

// --- the library's own commands; game traffic carries its message code as cmd
enum SkivCommand : std::uint32_t {
    skivGameStart = 1,
    skivGameStop = 2,
    skivSessionLost = 3,
    skivLogin = 4,
    skivLogText = 5,
    skivLoginRefused = 7,
    skivSetState = 8,
    skivSpectatorData = 9,
    skivServerNotify = 10,
    skivSessionFull = 11,
    skivConnectionLost = 12,
    MSG_VOICE_BLOCK_START = 150,
    MSG_VOICE_BLOCK_END = 159,
};

constexpr bool IsVoiceCommand(std::uint32_t cmd)
{
    return cmd >= MSG_VOICE_BLOCK_START && cmd <= MSG_VOICE_BLOCK_END;
}

constexpr std::size_t kNetHeaderSize = 17;

// --- little-endian helpers
inline void PutU32(std::uint8_t* p, std::uint32_t v)
{
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
    p[2] = static_cast<std::uint8_t>(v >> 16);
    p[3] = static_cast<std::uint8_t>(v >> 24);
}

inline std::uint32_t GetU32(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// --- the header as values
struct NetHeader {
    std::uint32_t cmd = 0;
    std::uint8_t kind = msgToPlayer;
    std::uint32_t idFrom = 0;
    std::uint32_t idTo = 0;
    std::uint32_t size = 0;
};

inline void EncodeNetHeader(const NetHeader& h, std::uint8_t* out)
{
    PutU32(out + 0, h.cmd);
    out[4] = h.kind;
    PutU32(out + 5, h.idFrom);
    PutU32(out + 9, h.idTo);
    PutU32(out + 13, h.size);
}

enum class NetFrameError {
    None,
    NoData,           // no bytes at all
    ShortHeader,      // fewer than 17 bytes
    PayloadTruncated, // the size field claims more than the bytes hold
};

inline const char* NetFrameErrorText(NetFrameError e)
{
    switch (e) {
    case NetFrameError::None: return "ok";
    case NetFrameError::NoData: return "no frame";
    case NetFrameError::ShortHeader: return "frame shorter than its 17-byte header";
    case NetFrameError::PayloadTruncated: return "payload shorter than the header says";
    }
    return "bad frame";
}

// Reads the header of the frame held in bytes[0, length) and checks that its
// payload lies within them. Bytes after the payload are not part of the frame
// (a block may be larger than the frame it carries).
inline NetFrameError DecodeNetHeader(const std::uint8_t* bytes, std::size_t length, NetHeader& h)
{
    if (!bytes)
        return NetFrameError::NoData;
    if (length < kNetHeaderSize)
        return NetFrameError::ShortHeader;
    h.cmd = GetU32(bytes + 0);
    h.kind = bytes[4];
    h.idFrom = GetU32(bytes + 5);
    h.idTo = GetU32(bytes + 9);
    h.size = GetU32(bytes + 13);
    if (h.size > length - kNetHeaderSize)
        return NetFrameError::PayloadTruncated;
    return NetFrameError::None;
}

// One frame in memory: the header values and an owned copy of the payload.
class NetMessage {
public:
    std::uint32_t cmd = 0;
    std::uint8_t kind = msgToPlayer;
    std::uint32_t idFrom = 0;
    std::uint32_t idTo = 0;
    std::uint32_t size = 0;
    std::uint8_t* data = nullptr;

    // The stand-in for "no frame": cmd 0, kind msgToPlayer, zeros.
    NetMessage() = default;

    // Copies the data only when both data and size are given; else no payload.
    NetMessage(std::uint32_t cmd_, std::uint8_t kind_, std::uint32_t idFrom_, std::uint32_t idTo_,
               const void* data_, std::uint32_t size_)
        : cmd(cmd_), kind(kind_), idFrom(idFrom_), idTo(idTo_)
    {
        CopyPayload(static_cast<const std::uint8_t*>(data_), size_);
    }

    // From received bytes; error tells whether they held a whole frame. A
    // refused frame leaves the "no frame" values.
    NetMessage(const std::uint8_t* bytes, std::size_t length, NetFrameError* error = nullptr)
    {
        NetHeader h;
        NetFrameError e = DecodeNetHeader(bytes, length, h);
        if (error)
            *error = e;
        if (e != NetFrameError::None)
            return;
        cmd = h.cmd;
        kind = h.kind;
        idFrom = h.idFrom;
        idTo = h.idTo;
        CopyPayload(bytes + kNetHeaderSize, h.size);
    }

    NetMessage(const NetMessage&) = delete;
    NetMessage& operator=(const NetMessage&) = delete;
    virtual ~NetMessage() { delete[] data; }

    static constexpr std::size_t HeaderSize() { return kNetHeaderSize; }
    std::size_t TotalSize() const { return kNetHeaderSize + size; }
    std::uint32_t PayloadSize() const { return size; }
    const std::uint8_t* Payload() const { return data; }

    NetHeader Header() const { return {cmd, kind, idFrom, idTo, size}; }

    // Writes TotalSize() bytes: the header in wire order, then the payload.
    void Serialise(std::uint8_t* out) const
    {
        EncodeNetHeader(Header(), out);
        if (size)
            std::memcpy(out + kNetHeaderSize, data, size);
    }

private:
    void CopyPayload(const std::uint8_t* p, std::uint32_t n)
    {
        if (!p || n == 0)
            return;
        data = new std::uint8_t[n];
        std::memcpy(data, p, n);
        size = n;
    }
};

// --- records handed between the game and the library. Byte-packed; on this
// (little-endian) machine their memory is their wire form.
#pragma pack(push, 1)

constexpr std::uint32_t kPlayerCompetitor = 0;
constexpr std::uint32_t kPlayerServer = 0x100;
constexpr std::uint32_t kPlayerSpectator = 0x200;
constexpr std::uint32_t kPlayerRouter = 0x300;

constexpr std::size_t kRecordTextSize = 128;

struct PlayerRecord {
    std::uint32_t id;
    std::uint32_t secondId;
    std::uint32_t group;
    std::uint32_t kind;
    char name[kRecordTextSize];
    char text[kRecordTextSize];
};

struct GroupInfo {
    char name[kRecordTextSize];
    char address[256];
    std::uint32_t words[5];
};

struct LoginBlock {
    PlayerRecord player;
    GroupInfo group;
};

#pragma pack(pop)

static_assert(sizeof(PlayerRecord) == 272);
static_assert(offsetof(PlayerRecord, secondId) == 4);
static_assert(offsetof(PlayerRecord, group) == 8);
static_assert(offsetof(PlayerRecord, kind) == 12);
static_assert(offsetof(PlayerRecord, name) == 16);
static_assert(offsetof(PlayerRecord, text) == 144);
static_assert(sizeof(GroupInfo) == 404);
static_assert(offsetof(GroupInfo, address) == 128);
static_assert(offsetof(GroupInfo, words) == 384);
static_assert(sizeof(LoginBlock) == 676);
static_assert(offsetof(LoginBlock, group) == 272);

// The placeholder the game puts in a player's text: there is no password.
constexpr const char kNoPasswordText[] = "no password";
static_assert(sizeof(kNoPasswordText) - 1 == 11);

// Copies at most capacity - 1 characters and always terminates; null gives "".
inline void CopyRecordText(char* dest, std::size_t capacity, const char* src)
{
    std::size_t n = 0;
    if (src)
        while (n + 1 < capacity && src[n])
            ++n;
    if (n)
        std::memcpy(dest, src, n);
    dest[n] = '\0';
}

inline PlayerRecord MakePlayerRecord(std::uint32_t kind, const char* name, const char* text)
{
    PlayerRecord r{};
    r.group = 1;
    r.kind = kind;
    CopyRecordText(r.name, sizeof r.name, name);
    CopyRecordText(r.text, sizeof r.text, text);
    return r;
}

// A row of the server's player table beyond its count.
inline PlayerRecord EmptyPlayerRecord()
{
    PlayerRecord r{};
    r.id = r.secondId = r.group = 0xFFFFFFFFu;
    return r;
}

// The game's group record: five words 1, 1, 2, 1, 0 that nobody interprets.
inline GroupInfo MakeGroupInfo(const char* name, const char* address)
{
    GroupInfo g{};
    CopyRecordText(g.name, sizeof g.name, name);
    CopyRecordText(g.address, sizeof g.address, address);
    const std::uint32_t words[5] = {1, 1, 2, 1, 0};
    std::memcpy(g.words, words, sizeof words);
    return g;
}

// Records read from a peer: every text is cut at its last byte so that it
// always ends within its field.
inline void TerminateTexts(PlayerRecord& r)
{
    r.name[sizeof r.name - 1] = '\0';
    r.text[sizeof r.text - 1] = '\0';
}

inline void TerminateTexts(GroupInfo& g)
{
    g.name[sizeof g.name - 1] = '\0';
    g.address[sizeof g.address - 1] = '\0';
}

// The skivLogin payload a player sends: its texts cut to their fields.
inline LoginBlock MakeLoginBlock(const PlayerRecord& player, const GroupInfo& group)
{
    LoginBlock block{player, group};
    TerminateTexts(block.player);
    TerminateTexts(block.group);
    return block;
}

// A skivLogin payload: exactly one LoginBlock.
inline bool DecodeLoginBlock(const std::uint8_t* payload, std::size_t size, LoginBlock& out)
{
    if (!payload || size != sizeof(LoginBlock))
        return false;
    std::memcpy(&out, payload, sizeof out);
    TerminateTexts(out.player);
    TerminateTexts(out.group);
    return true;
}

// One entry of a session list. Built and freed by the library only; it never
// crosses the wire, so it keeps its natural layout (its link is a pointer).
struct SessionNode {
    GUID guidInstance;
    char name[kRecordTextSize];
    SessionNode* next;
};

static_assert(offsetof(SessionNode, guidInstance) == 0);
static_assert(offsetof(SessionNode, name) == 16);
