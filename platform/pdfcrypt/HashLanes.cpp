#include "platform/pdfcrypt/HashLanes.h"

#include "platform/error/SlipError.h"
#include "platform/pdfcrypt/PdfCrypt.h"

#include <openssl/sha.h>

#include <immintrin.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <deque>
#include <limits>

namespace pdfcrypt {

namespace {

constexpr int kLanes = 8;     // of the SHA-2 kernels
constexpr int kAesLanes = 16; // AES streams
constexpr size_t kMostBytes = 64 * (127 + 64 + 48); // the longest K1 of any round
constexpr size_t kInFlight = 48;

#define LANES_TARGET __attribute__((target("avx512f,avx512bw,avx512vl,avx2,aes,sse4.1")))

// ---- Sixteen AES-128-CBC streams, interleaved so that each round's AESENC of one stream
// waits for nothing the others do.

struct AesLanes {
    __m128i roundKeys[11][kAesLanes]; // by round, then lane: four lanes' keys side by side
    __m128i chain[kAesLanes];
};

LANES_TARGET __m128i nextRoundKey(__m128i key, __m128i assist)
{
    assist = _mm_shuffle_epi32(assist, 0xff);
    key = _mm_xor_si128(key, _mm_slli_si128(key, 4));
    key = _mm_xor_si128(key, _mm_slli_si128(key, 4));
    key = _mm_xor_si128(key, _mm_slli_si128(key, 4));
    return _mm_xor_si128(key, assist);
}

LANES_TARGET void expandAes128(const unsigned char* key, __m128i* rk)
{
    rk[0] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(key));
    rk[1] = nextRoundKey(rk[0], _mm_aeskeygenassist_si128(rk[0], 0x01));
    rk[2] = nextRoundKey(rk[1], _mm_aeskeygenassist_si128(rk[1], 0x02));
    rk[3] = nextRoundKey(rk[2], _mm_aeskeygenassist_si128(rk[2], 0x04));
    rk[4] = nextRoundKey(rk[3], _mm_aeskeygenassist_si128(rk[3], 0x08));
    rk[5] = nextRoundKey(rk[4], _mm_aeskeygenassist_si128(rk[4], 0x10));
    rk[6] = nextRoundKey(rk[5], _mm_aeskeygenassist_si128(rk[5], 0x20));
    rk[7] = nextRoundKey(rk[6], _mm_aeskeygenassist_si128(rk[6], 0x40));
    rk[8] = nextRoundKey(rk[7], _mm_aeskeygenassist_si128(rk[7], 0x80));
    rk[9] = nextRoundKey(rk[8], _mm_aeskeygenassist_si128(rk[8], 0x1b));
    rk[10] = nextRoundKey(rk[9], _mm_aeskeygenassist_si128(rk[9], 0x36));
}

// Four streams to a 512-bit register, each of its 128-bit parts with its own round key.
#define VAES_TARGET __attribute__((target("avx512f,vaes,aes,sse4.1")))

VAES_TARGET void aesCbcBlocks(AesLanes& a, const unsigned char* const* in, unsigned char* const* out, size_t blocks)
{
    constexpr int kRegs = kAesLanes / 4;
    __m512i rk[11][kRegs];
    for (int r = 0; r < 11; ++r)
        for (int q = 0; q < kRegs; ++q)
            rk[r][q] = _mm512_loadu_si512(&a.roundKeys[r][4 * q]);
    __m512i chain[kRegs];
    for (int q = 0; q < kRegs; ++q)
        chain[q] = _mm512_loadu_si512(&a.chain[4 * q]);
    for (size_t b = 0; b < blocks; ++b) {
        __m512i x[kRegs];
#pragma GCC unroll 4
        for (int q = 0; q < kRegs; ++q) {
            __m512i v = _mm512_castsi128_si512(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in[4 * q] + 16 * b)));
            v = _mm512_inserti32x4(v, _mm_loadu_si128(reinterpret_cast<const __m128i*>(in[4 * q + 1] + 16 * b)), 1);
            v = _mm512_inserti32x4(v, _mm_loadu_si128(reinterpret_cast<const __m128i*>(in[4 * q + 2] + 16 * b)), 2);
            v = _mm512_inserti32x4(v, _mm_loadu_si128(reinterpret_cast<const __m128i*>(in[4 * q + 3] + 16 * b)), 3);
            x[q] = _mm512_ternarylogic_epi64(v, chain[q], rk[0][q], 0x96);
        }
#pragma GCC unroll 9
        for (int r = 1; r < 10; ++r) {
#pragma GCC unroll 4
            for (int q = 0; q < kRegs; ++q)
                x[q] = _mm512_aesenc_epi128(x[q], rk[r][q]);
        }
#pragma GCC unroll 4
        for (int q = 0; q < kRegs; ++q) {
            chain[q] = _mm512_aesenclast_epi128(x[q], rk[10][q]);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out[4 * q] + 16 * b), _mm512_maskz_extracti32x4_epi32(0xf, chain[q], 0));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out[4 * q + 1] + 16 * b), _mm512_maskz_extracti32x4_epi32(0xf, chain[q], 1));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out[4 * q + 2] + 16 * b), _mm512_maskz_extracti32x4_epi32(0xf, chain[q], 2));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out[4 * q + 3] + 16 * b), _mm512_maskz_extracti32x4_epi32(0xf, chain[q], 3));
        }
    }
    for (int q = 0; q < kRegs; ++q)
        _mm512_storeu_si512(&a.chain[4 * q], chain[q]);
}

// ---- Eight SHA-2 messages side by side: SHA-384/512 in the 64-bit lanes of a 512-bit
// register, SHA-256 in the 32-bit lanes of a 256-bit one. The rounds are the same at both
// widths; the words, rotations and constants differ.

constexpr std::uint64_t kSha512Rounds[80] = {
    0x428a2f98d728ae22, 0x7137449123ef65cd, 0xb5c0fbcfec4d3b2f, 0xe9b5dba58189dbbc, 0x3956c25bf348b538, 0x59f111f1b605d019,
    0x923f82a4af194f9b, 0xab1c5ed5da6d8118, 0xd807aa98a3030242, 0x12835b0145706fbe, 0x243185be4ee4b28c, 0x550c7dc3d5ffb4e2,
    0x72be5d74f27b896f, 0x80deb1fe3b1696b1, 0x9bdc06a725c71235, 0xc19bf174cf692694, 0xe49b69c19ef14ad2, 0xefbe4786384f25e3,
    0x0fc19dc68b8cd5b5, 0x240ca1cc77ac9c65, 0x2de92c6f592b0275, 0x4a7484aa6ea6e483, 0x5cb0a9dcbd41fbd4, 0x76f988da831153b5,
    0x983e5152ee66dfab, 0xa831c66d2db43210, 0xb00327c898fb213f, 0xbf597fc7beef0ee4, 0xc6e00bf33da88fc2, 0xd5a79147930aa725,
    0x06ca6351e003826f, 0x142929670a0e6e70, 0x27b70a8546d22ffc, 0x2e1b21385c26c926, 0x4d2c6dfc5ac42aed, 0x53380d139d95b3df,
    0x650a73548baf63de, 0x766a0abb3c77b2a8, 0x81c2c92e47edaee6, 0x92722c851482353b, 0xa2bfe8a14cf10364, 0xa81a664bbc423001,
    0xc24b8b70d0f89791, 0xc76c51a30654be30, 0xd192e819d6ef5218, 0xd69906245565a910, 0xf40e35855771202a, 0x106aa07032bbd1b8,
    0x19a4c116b8d2d0c8, 0x1e376c085141ab53, 0x2748774cdf8eeb99, 0x34b0bcb5e19b48a8, 0x391c0cb3c5c95a63, 0x4ed8aa4ae3418acb,
    0x5b9cca4f7763e373, 0x682e6ff3d6b2b8a3, 0x748f82ee5defb2fc, 0x78a5636f43172f60, 0x84c87814a1f0ab72, 0x8cc702081a6439ec,
    0x90befffa23631e28, 0xa4506cebde82bde9, 0xbef9a3f7b2c67915, 0xc67178f2e372532b, 0xca273eceea26619c, 0xd186b8c721c0c207,
    0xeada7dd6cde0eb1e, 0xf57d4f7fee6ed178, 0x06f067aa72176fba, 0x0a637dc5a2c898a6, 0x113f9804bef90dae, 0x1b710b35131c471b,
    0x28db77f523047d84, 0x32caab7b40c72493, 0x3c9ebe0a15c9bebc, 0x431d67c49c100d4c, 0x4cc5d4becb3e42b6, 0x597f299cfc657e2a,
    0x5fcb6fab3ad6faec, 0x6c44198c4a475817};

constexpr std::array<std::uint64_t, 8> kSha384Start = {0xcbbb9d5dc1059ed8, 0x629a292a367cd507, 0x9159015a3070dd17, 0x152fecd8f70e5939,
                                                       0x67332667ffc00b31, 0x8eb44a8768581511, 0xdb0c2e0d64f98fa7, 0x47b5481dbefa4fa4};
constexpr std::array<std::uint64_t, 8> kSha512Start = {0x6a09e667f3bcc908, 0xbb67ae8584caa73b, 0x3c6ef372fe94f82b, 0xa54ff53a5f1d36f1,
                                                       0x510e527fade682d1, 0x9b05688c2b3e6c1f, 0x1f83d9abfb41bd6b, 0x5be0cd19137e2179};

constexpr std::uint32_t kSha256Rounds[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5, 0xd807aa98, 0x12835b01, 0x243185be,
    0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174, 0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa,
    0x5cb0a9dc, 0x76f988da, 0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967, 0x27b70a85,
    0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85, 0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3,
    0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070, 0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f,
    0x682e6ff3, 0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

constexpr std::array<std::uint64_t, 8> kSha256Start = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                                       0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

// The words of each width, with the all-lanes forms of rotate, shift and gather (GCC 12
// warns of the unmasked forms' undefined pass-through value).
struct Sha512Words {
    using Vector = __m512i;
    using Word = std::uint64_t;
    static constexpr int kRounds = 80;
    static constexpr const Word* kConstants = kSha512Rounds;
    static constexpr int kBigSigma0[3] = {28, 34, 39}, kBigSigma1[3] = {14, 18, 41};
    static constexpr int kSmallSigma0[3] = {1, 8, 7}, kSmallSigma1[3] = {19, 61, 6}; // two rotations, a shift
    template <int N>
    LANES_TARGET static Vector ror(Vector x)
    {
        return _mm512_maskz_ror_epi64(0xff, x, N);
    }
    template <int N>
    LANES_TARGET static Vector shr(Vector x)
    {
        return _mm512_maskz_srli_epi64(0xff, x, N);
    }
    template <int Function>
    LANES_TARGET static Vector logic(Vector a, Vector b, Vector c)
    {
        return _mm512_ternarylogic_epi64(a, b, c, Function);
    }
    LANES_TARGET static Vector add(Vector a, Vector b) { return _mm512_add_epi64(a, b); }
    LANES_TARGET static Vector addLive(Vector h, __mmask8 live, Vector out) { return _mm512_mask_add_epi64(h, live, h, out); }
    LANES_TARGET static Vector all(Word w) { return _mm512_set1_epi64(std::int64_t(w)); }
    LANES_TARGET static Vector load(const Word* lanes) { return _mm512_load_si512(lanes); }
    LANES_TARGET static void store(Word* lanes, Vector v) { _mm512_store_si512(lanes, v); }
    // The big-endian word at each lane's address.
    LANES_TARGET static Vector word(__m512i at)
    {
        const __m512i swap = _mm512_set_epi64(0x08090a0b0c0d0e0f, 0x0001020304050607, 0x08090a0b0c0d0e0f, 0x0001020304050607,
                                              0x08090a0b0c0d0e0f, 0x0001020304050607, 0x08090a0b0c0d0e0f, 0x0001020304050607);
        return _mm512_shuffle_epi8(_mm512_mask_i64gather_epi64(_mm512_setzero_si512(), 0xff, at, nullptr, 1), swap);
    }
};

struct Sha256Words {
    using Vector = __m256i;
    using Word = std::uint32_t;
    static constexpr int kRounds = 64;
    static constexpr const Word* kConstants = kSha256Rounds;
    static constexpr int kBigSigma0[3] = {2, 13, 22}, kBigSigma1[3] = {6, 11, 25};
    static constexpr int kSmallSigma0[3] = {7, 18, 3}, kSmallSigma1[3] = {17, 19, 10};
    template <int N>
    LANES_TARGET static Vector ror(Vector x)
    {
        return _mm256_ror_epi32(x, N);
    }
    template <int N>
    LANES_TARGET static Vector shr(Vector x)
    {
        return _mm256_srli_epi32(x, N);
    }
    template <int Function>
    LANES_TARGET static Vector logic(Vector a, Vector b, Vector c)
    {
        return _mm256_ternarylogic_epi32(a, b, c, Function);
    }
    LANES_TARGET static Vector add(Vector a, Vector b) { return _mm256_add_epi32(a, b); }
    LANES_TARGET static Vector addLive(Vector h, __mmask8 live, Vector out) { return _mm256_mask_add_epi32(h, live, h, out); }
    LANES_TARGET static Vector all(Word w) { return _mm256_set1_epi32(std::int32_t(w)); }
    LANES_TARGET static Vector load(const Word* lanes) { return _mm256_load_si256(reinterpret_cast<const __m256i*>(lanes)); }
    LANES_TARGET static void store(Word* lanes, Vector v) { _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), v); }
    LANES_TARGET static Vector word(__m512i at)
    {
        const __m256i swap = _mm256_set_epi8(12, 13, 14, 15, 8, 9, 10, 11, 4, 5, 6, 7, 0, 1, 2, 3, 12, 13, 14, 15, 8, 9, 10, 11, 4,
                                             5, 6, 7, 0, 1, 2, 3);
        return _mm256_shuffle_epi8(_mm512_mask_i64gather_epi32(_mm256_setzero_si256(), 0xff, at, nullptr, 1), swap);
    }
};

template <typename W>
struct ShaLanes {
    alignas(64) std::array<std::array<typename W::Word, kLanes>, 8> state{}; // [word][lane]
};

// Blocks of sixteen words through the rounds. Only the live lanes take a block's result:
// a lane whose message has ended keeps its hash.
template <typename W>
LANES_TARGET void shaBlocks(ShaLanes<W>& s, const unsigned char* const* in, __mmask8 live, size_t blocks)
{
    using V = typename W::Vector;
    constexpr std::int64_t kWordBytes = sizeof(typename W::Word);
    __m512i at = _mm512_loadu_si512(in); // the lanes' addresses
    V h[8];
    for (int i = 0; i < 8; ++i)
        h[i] = W::load(s.state[size_t(i)].data());
    for (size_t b = 0; b < blocks; ++b) {
        V w[16];
#pragma GCC unroll 16
        for (int t = 0; t < 16; ++t)
            w[t] = W::word(_mm512_add_epi64(at, _mm512_set1_epi64(kWordBytes * t)));
        at = _mm512_add_epi64(at, _mm512_set1_epi64(16 * kWordBytes));
        V a = h[0], bb = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], hh = h[7];
#pragma GCC unroll 80
        for (int t = 0; t < W::kRounds; ++t) {
            if (t >= 16) {
                const V w2 = w[(t - 2) & 15], w15 = w[(t - 15) & 15];
                const V s1 = W::template logic<0x96>(W::template ror<W::kSmallSigma1[0]>(w2), W::template ror<W::kSmallSigma1[1]>(w2),
                                                     W::template shr<W::kSmallSigma1[2]>(w2));
                const V s0 = W::template logic<0x96>(W::template ror<W::kSmallSigma0[0]>(w15), W::template ror<W::kSmallSigma0[1]>(w15),
                                                     W::template shr<W::kSmallSigma0[2]>(w15));
                w[t & 15] = W::add(W::add(w[t & 15], s0), W::add(s1, w[(t - 7) & 15]));
            }
            const V sigma1 = W::template logic<0x96>(W::template ror<W::kBigSigma1[0]>(e), W::template ror<W::kBigSigma1[1]>(e),
                                                     W::template ror<W::kBigSigma1[2]>(e));
            const V ch = W::template logic<0xca>(e, f, g);
            const V t1 = W::add(W::add(hh, sigma1), W::add(W::add(ch, w[t & 15]), W::all(W::kConstants[t])));
            const V sigma0 = W::template logic<0x96>(W::template ror<W::kBigSigma0[0]>(a), W::template ror<W::kBigSigma0[1]>(a),
                                                     W::template ror<W::kBigSigma0[2]>(a));
            const V maj = W::template logic<0xe8>(a, bb, c);
            hh = g;
            g = f;
            f = e;
            e = W::add(d, t1);
            d = c;
            c = bb;
            bb = a;
            a = W::add(t1, W::add(sigma0, maj));
        }
        const V out[8] = {a, bb, c, d, e, f, g, hh};
        for (int i = 0; i < 8; ++i)
            h[i] = W::addLive(h[i], live, out[i]);
    }
    for (int i = 0; i < 8; ++i)
        W::store(s.state[size_t(i)].data(), h[i]);
}

// ---- One password hash in progress.

// A run of whole blocks a lane works through: read from `in`, written to `out` (AES only).
struct Run {
    const unsigned char* in = nullptr;
    unsigned char* out = nullptr;
    size_t blocks = 0;
};

struct Chain {
    HashJob* job = nullptr;
    QByteArray password;
    std::array<unsigned char, 64> k{};
    size_t kLength = 32;
    int round = 0;
    std::vector<unsigned char> k1, e;
    std::array<unsigned char, 256> tail{};
    int choice = 0; // 0 SHA-256, 1 SHA-384, 2 SHA-512
};

void start(Chain& c, HashJob& job)
{
    c.job = &job;
    c.password = job.password.left(127);
    const QByteArray first = c.password + job.salt + job.userEntry;
    if (!SHA256(reinterpret_cast<const unsigned char*>(first.constData()), size_t(first.size()), c.k.data()))
        throw slip::Error(QStringLiteral("The PDF cannot be encrypted: SHA-256 failed"));
    c.kLength = 32;
    c.round = 0;
    c.k1.reserve(kMostBytes);
    c.e.reserve(kMostBytes);
}

// K1 for the chain's next round: the password, K and the user entry, 64 times.
void makeK1(Chain& c)
{
    const QByteArray& ue = c.job->userEntry;
    const size_t unit = size_t(c.password.size()) + c.kLength + size_t(ue.size());
    c.k1.resize(unit * 64);
    c.e.resize(unit * 64);
    unsigned char* p = c.k1.data();
    std::memcpy(p, c.password.constData(), size_t(c.password.size()));
    std::memcpy(p + c.password.size(), c.k.data(), c.kLength);
    std::memcpy(p + size_t(c.password.size()) + c.kLength, ue.constData(), size_t(ue.size()));
    for (size_t filled = unit; filled < c.k1.size(); filled *= 2)
        std::memcpy(p + filled, p, std::min(filled, c.k1.size() - filled));
}

// E's whole blocks, then the rest with the padding: 0x80, zeros and the length in bits,
// big-endian, in the last `lengthBytes` of the last block.
std::array<Run, 2> paddedRuns(Chain& c, size_t blockBytes, size_t lengthBytes)
{
    const size_t size = c.e.size(), whole = size / blockBytes, rest = size % blockBytes;
    const size_t tailBlocks = rest + 1 + lengthBytes <= blockBytes ? 1 : 2;
    c.tail.fill(0);
    std::memcpy(c.tail.data(), c.e.data() + whole * blockBytes, rest);
    c.tail[rest] = 0x80;
    const std::uint64_t bits = std::uint64_t(size) * 8;
    for (size_t i = 0; i < 8; ++i)
        c.tail[tailBlocks * blockBytes - 1 - i] = static_cast<unsigned char>(bits >> (8 * i));
    return {Run{c.e.data(), nullptr, whole}, Run{c.tail.data(), nullptr, tailBlocks}};
}

// ---- A kernel's lanes, each working through one chain's message. A lane that is
// done takes the next chain waiting for that kernel, so lanes do not wait for a longer
// neighbour; the kernel is called for as many blocks as every busy lane has left in its
// current run. An idle lane reads and writes a scratch buffer and is left out of the
// live mask.

template <typename Kind>
struct Lanes {
    Kind kind;
    std::vector<Chain*> waiting;
    std::array<Chain*, Kind::kLanes> chain{};
    std::array<std::array<Run, 2>, Kind::kLanes> runs{};
    std::array<size_t, Kind::kLanes> run{};
    std::array<size_t, Kind::kLanes> done{};
    int busyLanes = 0;

    int busy() const { return busyLanes; }
    bool full() const { return busyLanes == Kind::kLanes; }

    void fill()
    {
        for (int l = 0; l < Kind::kLanes && !waiting.empty() && busyLanes < Kind::kLanes; ++l) {
            if (chain[size_t(l)])
                continue;
            Chain* c = waiting.back();
            waiting.pop_back();
            chain[size_t(l)] = c;
            ++busyLanes;
            runs[size_t(l)] = kind.load(l, *c);
            run[size_t(l)] = 0;
            done[size_t(l)] = 0;
        }
    }

    // One call of the kernel; the chains whose messages end go to `finished`.
    template <typename Finished>
    void step(Finished&& finished)
    {
        alignas(64) static thread_local unsigned char scratchIn[kMostBytes + 256];
        alignas(64) static thread_local unsigned char scratchOut[kMostBytes + 256];
        size_t blocks = std::numeric_limits<size_t>::max();
        unsigned live = 0;
        for (int l = 0; l < Kind::kLanes; ++l) {
            if (!chain[size_t(l)])
                continue;
            while (run[size_t(l)] < Kind::kRuns - 1 && done[size_t(l)] == runs[size_t(l)][run[size_t(l)]].blocks) {
                ++run[size_t(l)];
                done[size_t(l)] = 0;
            }
            blocks = std::min(blocks, runs[size_t(l)][run[size_t(l)]].blocks - done[size_t(l)]);
            live |= 1u << l;
        }
        alignas(64) std::array<const unsigned char*, Kind::kLanes> in;
        std::array<unsigned char*, Kind::kLanes> out;
        for (int l = 0; l < Kind::kLanes; ++l) {
            if (live & (1u << l)) {
                const Run& r = runs[size_t(l)][run[size_t(l)]];
                in[size_t(l)] = r.in + done[size_t(l)] * Kind::kBlockBytes;
                out[size_t(l)] = r.out ? r.out + done[size_t(l)] * Kind::kBlockBytes : scratchOut;
            } else {
                in[size_t(l)] = scratchIn;
                out[size_t(l)] = scratchOut;
            }
        }
        kind.blocks(in.data(), out.data(), live, blocks);
        for (int l = 0; l < Kind::kLanes; ++l) {
            if (!(live & (1u << l)))
                continue;
            done[size_t(l)] += blocks;
            if (done[size_t(l)] < runs[size_t(l)][run[size_t(l)]].blocks)
                continue;
            ++run[size_t(l)];
            done[size_t(l)] = 0;
            if (run[size_t(l)] < Kind::kRuns && runs[size_t(l)][run[size_t(l)]].blocks > 0)
                continue;
            Chain* c = chain[size_t(l)];
            chain[size_t(l)] = nullptr;
            --busyLanes;
            kind.unload(l, *c);
            finished(c);
        }
    }
};

struct AesKind {
    static constexpr int kLanes = kAesLanes;
    static constexpr size_t kBlockBytes = 16;
    static constexpr size_t kRuns = 1;
    AesLanes a{};

    LANES_TARGET std::array<Run, 2> load(int l, Chain& c)
    {
        makeK1(c);
        __m128i rk[11];
        expandAes128(c.k.data(), rk);
        for (int r = 0; r < 11; ++r)
            a.roundKeys[r][l] = rk[r];
        a.chain[l] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c.k.data() + 16));
        return {Run{c.k1.data(), c.e.data(), c.e.size() / 16}, Run{}};
    }
    void blocks(const unsigned char* const* in, unsigned char* const* out, unsigned, size_t n) { aesCbcBlocks(a, in, out, n); }
    void unload(int, Chain& c)
    {
        unsigned int sum = 0; // E's first 16 bytes as a number, modulo 3
        for (size_t i = 0; i < 16; ++i)
            sum += c.e[i];
        c.choice = int(sum % 3);
    }
};

// The SHA-2 kernels: SHA-384 and SHA-512 differ only in their start and length, and share
// one.
template <typename W>
struct ShaKind {
    static constexpr int kLanes = pdfcrypt::kLanes;
    static constexpr size_t kWordBytes = sizeof(typename W::Word);
    static constexpr size_t kBlockBytes = 16 * kWordBytes;
    static constexpr size_t kRuns = 2;
    ShaLanes<W> s{};

    std::array<Run, 2> load(int l, Chain& c)
    {
        const auto& start = c.choice == 0 ? kSha256Start : c.choice == 1 ? kSha384Start : kSha512Start;
        for (size_t i = 0; i < 8; ++i)
            s.state[i][size_t(l)] = typename W::Word(start[i]);
        return paddedRuns(c, kBlockBytes, 2 * kWordBytes);
    }
    void blocks(const unsigned char* const* in, unsigned char* const*, unsigned live, size_t n) { shaBlocks(s, in, __mmask8(live), n); }
    // K: the hash, big-endian, as long as the chain's choice makes it.
    void unload(int l, Chain& c)
    {
        c.kLength = c.choice == 0 ? 32 : c.choice == 1 ? 48 : 64;
        for (size_t i = 0; i < c.kLength / kWordBytes; ++i)
            for (size_t j = 0; j < kWordBytes; ++j)
                c.k[i * kWordBytes + j] = static_cast<unsigned char>(s.state[i][size_t(l)] >> (8 * (kWordBytes - 1 - j)));
    }
};

// Runs chains to their ends: each round is AES, then the SHA-2 that E chose. A kernel is
// called when all its lanes are busy; when none is, the one with the most.
void runChains(std::vector<HashJob>& jobs)
{
    Lanes<AesKind> aes;
    Lanes<ShaKind<Sha256Words>> sha256;
    Lanes<ShaKind<Sha512Words>> sha512;
    // At most kInFlight chains at a time, enough to keep the three kernels' lanes full, few
    // enough for their messages to stay in the cache; a job begins when a chain's place
    // is free and what it needs is made.
    std::vector<Chain> places(std::min(kInFlight, jobs.size()));
    std::vector<Chain*> free;
    for (Chain& c : places)
        free.push_back(&c);
    std::deque<size_t> ready;
    std::vector<std::vector<size_t>> waitFor(jobs.size()); // the jobs that may begin when one ends
    for (size_t i = 0; i < jobs.size(); ++i) {
        if (jobs[i].after >= 0)
            waitFor[size_t(jobs[i].after)].push_back(i);
        else
            ready.push_back(i);
    }
    auto begin = [&] {
        while (!free.empty() && !ready.empty()) {
            Chain* c = free.back();
            free.pop_back();
            start(*c, jobs[ready.front()]);
            ready.pop_front();
            aes.waiting.push_back(c);
        }
    };
    size_t left = jobs.size();
    auto toHash = [&](Chain* c) { (c->choice == 0 ? sha256.waiting : sha512.waiting).push_back(c); };
    auto endRound = [&](Chain* c) {
        ++c->round;
        // At least 64 rounds; then on until E's last byte is at most the round less 32.
        if (c->round >= 64 && int(c->e.back()) <= c->round - 32) {
            c->job->hash = QByteArray(reinterpret_cast<const char*>(c->k.data()), 32);
            --left;
            // What waited for this hash goes first: its file's keys are then done sooner.
            const std::vector<size_t>& next = waitFor[size_t(c->job - jobs.data())];
            for (auto j = next.rbegin(); j != next.rend(); ++j) {
                jobs[*j].userEntry.prepend(c->job->hash);
                ready.push_front(*j);
            }
            free.push_back(c);
        } else {
            aes.waiting.push_back(c);
        }
    };
    while (left > 0) {
        begin();
        sha512.fill();
        sha256.fill();
        aes.fill();
        if (sha512.full())
            sha512.step(endRound);
        else if (sha256.full())
            sha256.step(endRound);
        else if (aes.full())
            aes.step(toHash);
        else if (sha512.busy() >= std::max(sha256.busy(), aes.busy()))
            sha512.step(endRound);
        else if (sha256.busy() >= aes.busy())
            sha256.step(endRound);
        else
            aes.step(toHash);
    }
}

} // namespace

bool HashLanesAvailable()
{
    static const bool available = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl")
               && __builtin_cpu_supports("avx2") && __builtin_cpu_supports("aes") && __builtin_cpu_supports("vaes")
               && __builtin_cpu_supports("sse4.1");
    }();
    return available;
}

void PasswordHashes(std::vector<HashJob>& jobs)
{
    // Fewer than sixteen chains (four files' keys) leave most lanes empty: one by one is
    // then quicker.
    if (!HashLanesAvailable() || jobs.size() < 16) {
        PasswordHashesOneByOne(jobs);
        return;
    }
    runChains(jobs);
}

void PasswordHashesOneByOne(std::vector<HashJob>& jobs)
{
    for (HashJob& job : jobs) {
        if (job.after >= 0)
            job.userEntry.prepend(jobs[size_t(job.after)].hash);
        job.hash = PasswordHash(job.password, job.salt, job.userEntry);
    }
}

} // namespace pdfcrypt
