// The TCP client mode's byte stream: frames back to back, and a single 0xFF
// byte where a frame could start is the server's keep-alive. The reassembler
// is fed whatever each receive brought and hands out whole frames; a size
// past the cap makes the stream bad (the connection is then given up).
#pragma once

#include "skivnetwork/NetMessage.h"

#include <cstdint>
#include <deque>
#include <utility>
#include <vector>

// The largest payload a frame may carry, on every path into the library. The
// game's largest is a LoginBlock (676 bytes); the server's spectator data
// carries two records and a game state.
constexpr std::uint32_t kNetMaxPayload = 8192;
constexpr std::uint8_t kKeepAliveByte = 0xFF;

class CFrameReassembler {
public:
    enum class Result { Frame, NeedMore, Bad };

    void Feed(const std::uint8_t* bytes, std::size_t count)
    {
        if (!bad && bytes)
            pending.insert(pending.end(), bytes, bytes + count);
    }

    // On Frame, frame holds one whole serialised frame (header and payload).
    Result Next(std::vector<std::uint8_t>& frame)
    {
        if (bad)
            return Result::Bad;
        while (!pending.empty() && pending.front() == kKeepAliveByte && header.empty())
            pending.pop_front();
        while (header.size() < kNetHeaderSize && !pending.empty()) {
            header.push_back(pending.front());
            pending.pop_front();
        }
        if (header.size() < kNetHeaderSize)
            return Result::NeedMore;
        std::uint32_t size = GetU32(header.data() + 13);
        if (size > kNetMaxPayload) {
            bad = true;
            return Result::Bad;
        }
        if (pending.size() < size)
            return Result::NeedMore;
        frame.assign(header.begin(), header.end());
        frame.insert(frame.end(), pending.begin(), pending.begin() + size);
        pending.erase(pending.begin(), pending.begin() + size);
        header.clear();
        return Result::Frame;
    }

    bool Bad() const { return bad; }

private:
    std::deque<std::uint8_t> pending;
    std::vector<std::uint8_t> header;
    bool bad = false;
};

// First in, first out; the frames belong to whoever pops them.
class FrameQueue {
public:
    virtual ~FrameQueue() = default;

    std::size_t Push(std::vector<std::uint8_t> frame)
    {
        frames.push_back(std::move(frame));
        return frames.size();
    }

    bool Pop(std::vector<std::uint8_t>& frame)
    {
        if (frames.empty())
            return false;
        frame = std::move(frames.front());
        frames.pop_front();
        return true;
    }

    std::size_t Count() const { return frames.size(); }

private:
    std::deque<std::vector<std::uint8_t>> frames;
};
