/*
 * Compresses and expands LZHUF streams. The encoder slides the input through Matcher's ring to
 * find the longest earlier match, and writes literals and match lengths as symbols of an adaptive
 * Huffman tree, each length followed by a position in a fixed code. The decoder repeats the same
 * steps on its own ring and tree. Both sides must start alike and call Update after each symbol
 * with the same rebuild value, or their trees part and the later bits are misread.
 */
#include "engine/Lzhuf.h"

#include "engine/Bytes.h"

#include <cstdlib>
#include <cstring>
#include <memory>

#include <unistd.h>

namespace {

constexpr int N = 4096;            // ring buffer size
constexpr int F = 60;              // lookahead, the longest match
constexpr int THRESHOLD = 2;       // matches this short go as literals
// Literals are symbols 0 to 255 and a match of length n is symbol n + 253: length 3 is 256, length
// 60 is 313, the last of 314.
constexpr int N_CHAR = 256 - THRESHOLD + F; // literals, then lengths 3..60
constexpr int T = N_CHAR * 2 - 1;  // tree nodes
constexpr int R = T - 1;           // root
constexpr int NIL = N;             // empty link of the matching tree

// Fixed code of the upper 6 bits of a match position: 1 code of 3 bits,
// 3 of 4, 8 of 5, 12 of 6, 24 of 7 and 16 of 8, assigned canonically.
struct PositionTables {
    BYTE p_len[64];
    BYTE p_code[64]; // left-aligned in the byte
    BYTE d_code[256];
    BYTE d_len[256];

    constexpr PositionTables() : p_len(), p_code(), d_code(), d_len()
    {
        const int counts[9] = {0, 0, 0, 1, 3, 8, 12, 24, 16};
        int symbol = 0;
        int code = 0;
        for (int len = 3; len <= 8; ++len) {
            // Codes of one length count upwards, and the shift on the way to the next length
            // appends a zero bit. Symbol 0 is 000; symbol 1 is 0010, stored left-aligned as 0x20.
            for (int k = 0; k < counts[len]; ++k, ++symbol, ++code) {
                p_len[symbol] = static_cast<BYTE>(len);
                p_code[symbol] = static_cast<BYTE>(code << (8 - len));
                // Any byte that begins with the code has to find the symbol, so 0010 fills entries
                // 0x20 to 0x2F; together the codes fill all 256.
                for (int b = 0; b < (1 << (8 - len)); ++b) {
                    d_code[p_code[symbol] + b] = static_cast<BYTE>(symbol);
                    d_len[p_code[symbol] + b] = static_cast<BYTE>(len);
                }
            }
            code <<= 1;
        }
    }
};

constexpr PositionTables kTables;

// The adaptive Huffman tree. Leaves are son[] values >= T (symbol + T); the
// two children of an inner node sit at son[node] and son[node] + 1.
struct Huffman {
    // Frequencies never fall from node 0 up to the root, the last node; Update and Reconstruct
    // both keep that order. The parent array has N_CHAR extra entries for the leaves: prnt[symbol
    // + T] is the node that holds the symbol.
    unsigned freq[T + 1];
    int prnt[T + N_CHAR];
    int son[T];
    unsigned rebuild;

    // Every symbol starts at frequency 1, which makes the root 314. Update tests for equality, so
    // rebuildAt has to lie above 314, and it must not exceed the sentinel 0xFFFF.
    explicit Huffman(unsigned rebuildAt) : rebuild(rebuildAt)
    {
        for (int i = 0; i < N_CHAR; ++i) {
            freq[i] = 1;
            son[i] = i + T;
            prnt[i + T] = i;
        }
        for (int i = 0, j = N_CHAR; j <= R; i += 2, ++j) {
            freq[j] = freq[i] + freq[i + 1];
            son[j] = i;
            prnt[i] = prnt[i + 1] = j;
        }
        freq[T] = 0xFFFF; // sentinel for the reordering scan
        prnt[R] = 0;
    }

    // Halves the frequencies and builds the tree again from the leaves.
    void Reconstruct()
    {
        // Packs the leaves into the front in their present order; rounding up keeps each frequency
        // at 1 or more. Working in place is possible because j never passes i.
        int j = 0;
        for (int i = 0; i < T; ++i) {
            if (son[i] >= T) {
                freq[j] = (freq[i] + 1) / 2;
                son[j] = son[i];
                ++j;
            }
        }
        for (int i = 0, j2 = N_CHAR; j2 < T; i += 2, ++j2) {
            // Each new parent goes right behind the last node whose frequency is not greater,
            // which keeps the array sorted; the nodes above it shift up by one.
            unsigned f = freq[i] + freq[i + 1];
            int k = j2 - 1;
            while (f < freq[k])
                --k;
            ++k;
            std::memmove(&freq[k + 1], &freq[k], sizeof(freq[0]) * static_cast<std::size_t>(j2 - k));
            freq[k] = f;
            std::memmove(&son[k + 1], &son[k], sizeof(son[0]) * static_cast<std::size_t>(j2 - k));
            son[k] = i;
        }
        for (int i = 0; i < T; ++i) {
            int k = son[i];
            if (k >= T)
                prnt[k] = i;
            else
                prnt[k] = prnt[k + 1] = i;
        }
    }

    void Update(int symbol)
    {
        // With the default 0x4000 the root goes from 314 to 16384 in 16070 symbols, and the next
        // Update rebuilds before it counts.
        if (freq[R] == rebuild)
            Reconstruct();
        int c = prnt[symbol + T];
        do {
            unsigned k = ++freq[c];
            int l = c + 1;
            if (k > freq[l]) {
                // Finds the last node still below the new count and swaps places with it. In a
                // fresh tree symbol 65 goes from 1 to 2: nodes up to 313 have 1 and node 314 has
                // 2, so its leaf moves from node 65 to node 313.
                while (k > freq[++l]) {
                }
                --l;
                freq[c] = freq[l];
                freq[l] = k;

                int i = son[c];
                prnt[i] = l;
                if (i < T)
                    prnt[i + 1] = l;

                int j = son[l];
                son[l] = i;
                prnt[j] = c;
                if (j < T)
                    prnt[j + 1] = c;
                son[c] = j;

                c = l;
            }
        } while ((c = prnt[c]) != 0);
    }
};

struct BitReader {
    const BYTE* p;
    const BYTE* end;
    unsigned buffer = 0;
    int left = 0;

    int Bit()
    {
        if (left == 0) {
            buffer = p < end ? *p++ : 0;
            left = 8;
        }
        --left;
        return static_cast<int>((buffer >> left) & 1);
    }

    unsigned Bits(int count)
    {
        unsigned v = 0;
        while (count-- > 0)
            v = (v << 1) | static_cast<unsigned>(Bit());
        return v;
    }
};

struct BitWriter {
    std::vector<BYTE>& out;
    unsigned buffer = 0;
    int used = 0;

    void Bit(int bit)
    {
        buffer = (buffer << 1) | static_cast<unsigned>(bit & 1);
        if (++used == 8) {
            out.push_back(static_cast<BYTE>(buffer));
            buffer = 0;
            used = 0;
        }
    }

    void Bits(int count, unsigned value)
    {
        while (count-- > 0)
            Bit(static_cast<int>((value >> count) & 1));
    }

    void Flush()
    {
        if (used > 0)
            out.push_back(static_cast<BYTE>(buffer << (8 - used)));
        buffer = 0;
        used = 0;
    }
};

// The binary search trees of the strings in the ring, rooted by their first
// byte (nodes N + 1 + byte), and the longest match found by the last insert.
struct Matcher {
    // The first F - 1 bytes are repeated behind the ring, so a string of 60 bytes that starts at
    // 4095 is read without wrapping.
    BYTE text[N + F - 1];
    int lson[N + 257];
    int rson[N + 257];
    // One entry more than the ring: dad[NIL] takes the writes made through empty links.
    int dad[N + 1];
    int matchPosition = 0;
    int matchLength = 0;

    Matcher()
    {
        std::memset(text, 0, sizeof text);
        for (int i = N + 1; i <= N + 256; ++i)
            rson[i] = NIL;
        for (int i = 0; i < N; ++i)
            dad[i] = NIL;
    }

    void Insert(int r)
    {
        int cmp = 1;
        const BYTE* key = &text[r];
        int p = N + 1 + key[0];
        rson[r] = lson[r] = NIL;
        matchLength = 0;
        for (;;) {
            if (cmp >= 0) {
                if (rson[p] != NIL) {
                    p = rson[p];
                } else {
                    rson[p] = r;
                    dad[r] = p;
                    return;
                }
            } else {
                if (lson[p] != NIL) {
                    p = lson[p];
                } else {
                    lson[p] = r;
                    dad[r] = p;
                    return;
                }
            }
            int i = 1;
            for (; i < F; ++i)
                if ((cmp = key[i] - text[p + i]) != 0)
                    break;
            if (i > THRESHOLD) {
                // Distances count from 0, which is the byte just before r. Among equal lengths the
                // nearer match wins, since small positions have shorter codes.
                int distance = ((r - p) & (N - 1)) - 1;
                if (i > matchLength) {
                    matchPosition = distance;
                    if ((matchLength = i) >= F)
                        break;
                }
                if (i == matchLength && distance < matchPosition)
                    matchPosition = distance;
            }
        }
        // A full-length match: r takes p's place in the tree.
        dad[r] = dad[p];
        lson[r] = lson[p];
        rson[r] = rson[p];
        dad[lson[p]] = r;
        dad[rson[p]] = r;
        if (rson[dad[p]] == p)
            rson[dad[p]] = r;
        else
            lson[dad[p]] = r;
        dad[p] = NIL;
    }

    void Delete(int p)
    {
        if (dad[p] == NIL)
            return;
        int q;
        if (rson[p] == NIL) {
            q = lson[p];
        } else if (lson[p] == NIL) {
            q = rson[p];
        } else {
            // With two children, the place goes to the largest string of the left subtree, which
            // keeps the order; its own left child first fills the gap it leaves.
            q = lson[p];
            if (rson[q] != NIL) {
                do {
                    q = rson[q];
                } while (rson[q] != NIL);
                rson[dad[q]] = lson[q];
                dad[lson[q]] = dad[q];
                lson[q] = lson[p];
                dad[lson[p]] = q;
            }
            rson[q] = rson[p];
            dad[rson[p]] = q;
        }
        dad[q] = dad[p];
        if (rson[dad[p]] == p)
            rson[dad[p]] = q;
        else
            lson[dad[p]] = q;
        dad[p] = NIL;
    }
};

void EncodeChar(Huffman& tree, BitWriter& out, int symbol)
{
    // Walk from the leaf to the root; an odd node is its parent's second child.
    BYTE path[T];
    // The code is read from the root down but found from the leaf up, so the branches are stored
    // and sent in reverse.
    int length = 0;
    int k = tree.prnt[symbol + T];
    do {
        path[length++] = static_cast<BYTE>(k & 1);
    } while ((k = tree.prnt[k]) != R);
    while (length > 0)
        out.Bit(path[--length]);
    tree.Update(symbol);
}

void EncodePosition(BitWriter& out, int position)
{
    // Position 100 has upper part 1 and lower part 36: 0010 from the table, then 100100.
    int upper = position >> 6;
    out.Bits(kTables.p_len[upper], static_cast<unsigned>(kTables.p_code[upper]) >> (8 - kTables.p_len[upper]));
    out.Bits(6, static_cast<unsigned>(position & 0x3F));
}

} // namespace

std::size_t LzhufLongestText(std::size_t streamSize)
{
    if (streamSize <= 4)
        return 0;
    // 8 bits a byte, at most 60 bytes for 10 bits: 48 bytes of text a byte.
    return (streamSize - 4) * 48;
}

BYTE* LzhufDecode(const BYTE* in, std::size_t inSize, DWORD& size, unsigned rebuild)
{
    size = 0;
    if (!in || inSize < 4)
        return nullptr;
    std::uint32_t textSize = ReadU32(in);
    if (textSize > LzhufLongestText(inSize))
        return nullptr;
    BYTE* out = static_cast<BYTE*>(std::malloc(static_cast<std::size_t>(textSize) + 1));
    if (!out)
        return nullptr;
    out[textSize] = 0;
    size = textSize;
    if (textSize == 0)
        return out;

    Huffman tree(rebuild);
    BYTE ring[N];
    // The ring starts with the same spaces as the encoder's, because early matches may reach back
    // into them.
    std::memset(ring, ' ', N - F);
    std::memset(ring + N - F, 0, F);
    int r = N - F;
    BitReader bits{in + 4, in + inSize};

    std::uint32_t count = 0;
    while (count < textSize) {
        int c = tree.son[R];
        while (c < T)
            c = tree.son[c + bits.Bit()];
        c -= T;
        tree.Update(c);
        if (c < 256) {
            out[count++] = static_cast<BYTE>(c);
            ring[r] = static_cast<BYTE>(c);
            r = (r + 1) & (N - 1);
        } else {
            // A code of the upper part has at most 8 bits, so one byte settles it, and what is
            // left of that byte starts the lower six. From 0010100100 the first 8 bits give symbol
            // 1 and length 4; two more bits complete 100100, so the position is 64 + 36 = 100.
            unsigned i = bits.Bits(8);
            unsigned upper = static_cast<unsigned>(kTables.d_code[i]) << 6;
            int more = kTables.d_len[i] - 2;
            while (more-- > 0)
                i = (i << 1) + static_cast<unsigned>(bits.Bit());
            int position = static_cast<int>(upper | (i & 0x3F));
            int from = (r - position - 1) & (N - 1);
            int length = c - 255 + THRESHOLD;
            // Copying byte by byte lets a match run on into bytes it has just written. The count
            // test stops a length that would pass the end of out.
            for (int k = 0; k < length && count < textSize; ++k) {
                BYTE b = ring[(from + k) & (N - 1)];
                out[count++] = b;
                ring[r] = b;
                r = (r + 1) & (N - 1);
            }
        }
    }
    return out;
}

BYTE* LzhufDecodeFd(int fd, std::size_t inSize, DWORD& size)
{
    size = 0;
    std::vector<BYTE> in(inSize);
    std::size_t got = 0;
    while (got < inSize) {
        // A read may deliver less than asked; an end before inSize counts as failure, with size
        // left at 0.
        ssize_t n = ::read(fd, in.data() + got, inSize - got);
        if (n <= 0)
            return nullptr;
        got += static_cast<std::size_t>(n);
    }
    return LzhufDecode(in.data(), inSize, size);
}

std::vector<BYTE> LzhufEncode(const BYTE* in, std::size_t inSize, unsigned rebuild)
{
    std::vector<BYTE> out;
    out.reserve(inSize + inSize / 2 + 8);
    out.resize(4);
    PutU32(out.data(), static_cast<std::uint32_t>(inSize));
    if (inSize == 0)
        return out;

    Huffman tree(rebuild);
    auto matcher = std::make_unique<Matcher>();
    Matcher& m = *matcher;
    BitWriter bits{out};
    std::size_t next = 0; // next input byte

    int s = 0;
    int r = N - F;
    std::memset(m.text, ' ', static_cast<std::size_t>(r));
    int len = 0;
    for (; len < F && next < inSize; ++len)
        m.text[r + len] = in[next++];
    // The 60 strings that start in the spaces before the input go into the tree, so text that
    // begins with blanks can match at once.
    for (int i = 1; i <= F; ++i)
        m.Insert(r - i);
    m.Insert(r);
    do {
        // Near the end the lookahead holds bytes that are not input, and a match must not cover
        // them.
        if (m.matchLength > len)
            m.matchLength = len;
        if (m.matchLength <= THRESHOLD) {
            m.matchLength = 1;
            EncodeChar(tree, bits, m.text[r]);
        } else {
            EncodeChar(tree, bits, 255 - THRESHOLD + m.matchLength);
            EncodePosition(bits, m.matchPosition);
        }
        int lastMatchLength = m.matchLength;
        int i = 0;
        for (; i < lastMatchLength && next < inSize; ++i) {
            BYTE c = in[next++];
            // s stays 60 places ahead of r in the ring. Its string leaves the tree before the byte
            // changes, because the tree is ordered by the old text.
            m.Delete(s);
            m.text[s] = c;
            if (s < F - 1)
                m.text[s + N] = c;
            s = (s + 1) & (N - 1);
            r = (r + 1) & (N - 1);
            m.Insert(r);
        }
        // With the input used up, the window slides on without new bytes and len counts down until
        // the outer loop ends.
        while (i++ < lastMatchLength) {
            m.Delete(s);
            s = (s + 1) & (N - 1);
            r = (r + 1) & (N - 1);
            if (--len)
                m.Insert(r);
        }
    } while (len > 0);
    bits.Flush();
    return out;
}

long LzhufEncodeFd(int fd, const BYTE* in, std::size_t inSize)
{
    std::vector<BYTE> out = LzhufEncode(in, inSize);
    std::size_t done = 0;
    // A write may take only part of the block, so the next one goes on from done.
    while (done < out.size()) {
        ssize_t n = ::write(fd, out.data() + done, out.size() - done);
        if (n <= 0)
            return -1;
        done += static_cast<std::size_t>(n);
    }
    return static_cast<long>(out.size());
}
