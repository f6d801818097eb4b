// The LZHUF codec of compressed archive entries: LZSS string matching over a
// 4096-byte ring whose output symbols are coded with an adaptive Huffman code.
// A stream is the 32-bit little-endian uncompressed size followed by the bit
// stream, most significant bit first. The Huffman tree is rebuilt when its
// root frequency reaches 0x4000, so streams differ from the classic program's
// (which rebuilds at 0x8000) once that many symbols have been coded.
#pragma once

#include <platform/types.h>

#include <cstddef>
#include <vector>

constexpr unsigned kLzhufRebuild = 0x4000;

// A new std::malloc block holding the uncompressed bytes with one zero byte
// behind them; size := the stream's size field. nullptr when the input has no
// size field, or a size field that many bits cannot code (a damaged stream
// that would otherwise allocate gigabytes). Other damage gives wrong bytes,
// never a read outside the input: bits past its end read as 0.
BYTE* LzhufDecode(const BYTE* in, std::size_t inSize, DWORD& size, unsigned rebuild = kLzhufRebuild);

// Reads inSize bytes from the descriptor, then decodes them as above.
BYTE* LzhufDecodeFd(int fd, std::size_t inSize, DWORD& size);

// The stream for the block. The output grows as needed: a one-byte input
// already takes six bytes.
std::vector<BYTE> LzhufEncode(const BYTE* in, std::size_t inSize, unsigned rebuild = kLzhufRebuild);

// Encodes and writes the stream; the number of bytes written, -1 on a write
// error.
long LzhufEncodeFd(int fd, const BYTE* in, std::size_t inSize);

// The longest text a stream of this many bytes can decode to: every match
// needs at least 10 bits and gives at most 60 bytes.
std::size_t LzhufLongestText(std::size_t streamSize);
