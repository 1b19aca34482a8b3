// Cipher primitives of the database library: AES (FIPS-197) with table-driven rounds over
// little-endian column words, the ECB/CBC/CFB/OFB/CTR block modes, SHA-256 (FIPS 180-2),
// HMAC-SHA-256 (RFC 2104) and PBKDF2-HMAC-SHA256 (RFC 2898).
//
// All tables are derived at compile time from the GF(2^8) arithmetic that defines the
// S-box, so no table is typed in by hand.
#include "database/KySQLite3Cipher.h"

#include <algorithm>
#include <cstring>

namespace {

// ---------------------------------------------------------------------------
// Tables

constexpr uint8_t XTime(uint8_t x) {
  // Doubling in GF(2^8): a bit shifted out at the top is folded back in as 0x1B. So 0x40 gives
  // 0x80, and 0x80 gives 0x1B.
  return static_cast<uint8_t>((x << 1) ^ ((x & 0x80) ? 0x1B : 0));
}

// Shift-and-add multiplication in which the adding is XOR. GfMul(0x80, 3) takes 0x80 for the low
// bit, doubles a to 0x1B, and takes that too: 0x9B.
constexpr uint8_t GfMul(uint8_t a, uint8_t b) {
  uint8_t r = 0;
  while (b) {
    if (b & 1) r ^= a;
    a = XTime(a);
    b >>= 1;
  }
  return r;
}

// bits must be 1 to 31: with 0 the right shift would be by 32, which is undefined. MakeTables
// therefore tests k before it rotates.
constexpr uint32_t Rotl(uint32_t w, int bits) {
  return (w << bits) | (w >> (32 - bits));
}

// b0 becomes the lowest byte by arithmetic, so the result does not depend on the byte order of the
// machine.
constexpr uint32_t Word(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3) {
  return uint32_t(b0) | (uint32_t(b1) << 8) | (uint32_t(b2) << 16) | (uint32_t(b3) << 24);
}

// The first index is the row k of the state byte, the second its value. An entry is that byte's
// share of an output column, and XOR of four entries, one per row, gives the whole column.
struct TAesTables {
  uint8_t S[256];
  uint8_t Si[256];
  uint32_t Fn[4][256]; // forward round: SubBytes and MixColumns of one byte in row k
  uint32_t Fl[4][256]; // forward last round: SubBytes only
  uint32_t In[4][256]; // inverse round: InvSubBytes and InvMixColumns
  uint32_t Il[4][256]; // inverse last round: InvSubBytes only
  uint32_t Im[4][256]; // InvMixColumns alone, for the decryption key schedule
};

constexpr TAesTables MakeTables() {
  TAesTables t{};
  // Multiplicative inverses through powers of the generator 3.
  uint8_t pow[255]{}, log[256]{};
  // x steps through the 255 powers of 3, which meet each nonzero byte once. log[0] is never set,
  // as zero is no power.
  uint8_t x = 1;
  for (int i = 0; i < 255; ++i) {
    pow[i] = x;
    log[x] = static_cast<uint8_t>(i);
    x = GfMul(x, 3);
  }
  for (int i = 0; i < 256; ++i) {
    // The inverse of 3^n is 3^(255 - n). The remainder matters for i = 1, where n = 0 would
    // otherwise index pow[255], past its end. Zero has no inverse and stands for itself.
    uint8_t inv = i == 0 ? 0 : pow[(255 - log[i]) % 255];
    uint8_t s = inv;
    // XORs the inverse with its four left rotations. For i = 1 this gives 0x01 ^ 0x02 ^ 0x04 ^
    // 0x08 ^ 0x10 = 0x1F, and the constant makes it S[1] = 0x7C.
    for (int k = 1; k <= 4; ++k)
      s ^= static_cast<uint8_t>((inv << k) | (inv >> (8 - k)));
    s ^= 0x63;
    t.S[i] = s;
    // S takes each byte value once, so this fills the whole of Si. The loop below needs both
    // tables complete.
    t.Si[s] = static_cast<uint8_t>(i);
  }
  for (int i = 0; i < 256; ++i) {
    uint8_t s = t.S[i], si = t.Si[i], b = static_cast<uint8_t>(i);
    // The MixColumns factors 2, 1, 1, 3 for a byte in row 0. The same factors moved down k rows
    // serve row k, and in a little-endian word that is a left rotation by 8 * k.
    uint32_t fn = Word(GfMul(s, 2), s, s, GfMul(s, 3));
    uint32_t in = Word(GfMul(si, 14), GfMul(si, 9), GfMul(si, 13), GfMul(si, 11));
    uint32_t im = Word(GfMul(b, 14), GfMul(b, 9), GfMul(b, 13), GfMul(b, 11));
    for (int k = 0; k < 4; ++k) {
      t.Fn[k][i] = k ? Rotl(fn, 8 * k) : fn;
      t.In[k][i] = k ? Rotl(in, 8 * k) : in;
      t.Im[k][i] = k ? Rotl(im, 8 * k) : im;
      // The last round mixes no columns, so the substituted byte stays alone in its own row.
      t.Fl[k][i] = uint32_t(s) << (8 * k);
      t.Il[k][i] = uint32_t(si) << (8 * k);
    }
  }
  return t;
}

constexpr TAesTables T = MakeTables();

// Byte k of a word, counted from the lowest, which is row k of a state column.
inline uint8_t B(uint32_t w, int k) {
  return static_cast<uint8_t>(w >> (8 * k));
}

inline uint32_t LoadLe(const uint8_t* p) {
  return Word(p[0], p[1], p[2], p[3]);
}

inline void StoreLe(uint8_t* p, uint32_t w) {
  for (int k = 0; k < 4; ++k)
    p[k] = B(w, k);
}

// SHA-256 reads and writes its words with the highest byte first, while AES here uses LoadLe and
// StoreLe.
inline uint32_t LoadBe(const uint8_t* p) {
  return Word(p[3], p[2], p[1], p[0]);
}

inline void StoreBe(uint8_t* p, uint32_t w) {
  for (int k = 0; k < 4; ++k)
    p[k] = B(w, 3 - k);
}

inline uint32_t SubWord(uint32_t w) {
  return Word(T.S[B(w, 0)], T.S[B(w, 1)], T.S[B(w, 2)], T.S[B(w, 3)]);
}

// Im is indexed with the plain byte, without a substitution, because round keys pass through here
// and not state bytes.
inline uint32_t InvMixColumn(uint32_t w) {
  return T.Im[0][B(w, 0)] ^ T.Im[1][B(w, 1)] ^ T.Im[2][B(w, 2)] ^ T.Im[3][B(w, 3)];
}

// Number of rounds of a schedule, 0 when its round code is invalid.
inline int Rounds(const TAesKeySchedule& ks) {
  // The code is 16 times the rounds: 160, 192 and 224 give 10, 12 and 14. A zero makes CryptBlock
  // and the stream modes return 1 before they touch their buffers.
  return ks.RoundCode == 160 || ks.RoundCode == 192 || ks.RoundCode == 224 ? ks.RoundCode / 16 : 0;
}

// ---------------------------------------------------------------------------
// Buffer alignment: the XOR of the modes goes word by word when every buffer taking part
// starts on a 4-byte boundary.

inline uintptr_t AlignDown(uintptr_t address, uintptr_t n) {
  // n must be a power of two, so that n - 1 masks the low bits. With n = 4, address 13 goes down
  // to 12 and up to 16.
  return address & ~(n - 1);
}
inline uintptr_t AlignUp(uintptr_t address, uintptr_t n) {
  return (address + n - 1) & ~(n - 1);
}

inline bool IsAligned4(const void* p) {
  auto a = reinterpret_cast<uintptr_t>(p);
  return AlignDown(a, 4) == a;
}

// out = a XOR b over count bytes; any of the three may coincide.
void XorBytes(uint8_t* out, const uint8_t* a, const uint8_t* b, size_t count) {
  size_t i = 0;
  // Each step loads both words before it stores, which is why out may be a or b. The byte loop
  // below handles the last 0 to 3 bytes, or the whole count when a buffer is unaligned.
  if (IsAligned4(out) && IsAligned4(a) && IsAligned4(b)) {
    for (; i + 4 <= count; i += 4) {
      uint32_t wa, wb;
      std::memcpy(&wa, a + i, 4);
      std::memcpy(&wb, b + i, 4);
      wa ^= wb;
      std::memcpy(out + i, &wa, 4);
    }
  }
  for (; i < count; ++i)
    out[i] = a[i] ^ b[i];
}

} // namespace

// ---------------------------------------------------------------------------
// AES key schedules and blocks

int32_t AesEncryptKey256(const uint8_t* key, TAesKeySchedule& schedule) {
  // Fills 60 words, 15 round keys of four: one before the first round and one for each of the 14
  // rounds. The key itself is the first eight words.
  uint32_t* w = schedule.RoundKeys;
  for (int i = 0; i < 8; ++i)
    w[i] = LoadLe(key + 4 * i);
  uint8_t rcon = 1;
  for (int i = 8; i < 60; ++i) {
    uint32_t temp = w[i - 1];
    if (i % 8 == 0) {
      // With the first byte lowest, rotating left by 24 moves each byte one place towards the
      // start. rcon then changes only the first byte; it is used seven times, from 0x01 to 0x40.
      temp = SubWord(Rotl(temp, 24)) ^ rcon;
      rcon = XTime(rcon);
    } else if (i % 8 == 4) {
      // A 256-bit key has this extra substitution halfway through each group of eight words,
      // without rotation or constant.
      temp = SubWord(temp);
    }
    w[i] = w[i - 8] ^ temp;
  }
  schedule.RoundCode = 224;
  // CFB, OFB and CTR keep their place within a block here between calls, so setting the key also
  // starts them at a block boundary.
  schedule.BlockPosition = 0;
  return 0;
}

int32_t AesDecryptKey256(const uint8_t* key, TAesKeySchedule& schedule) {
  TAesKeySchedule enc;
  AesEncryptKey256(key, enc);
  const int rounds = 14;
  // The equivalent inverse cipher takes the round keys in reverse order, those of the
  // inner rounds passed through InvMixColumns.
  for (int r = 0; r <= rounds; ++r)
    for (int c = 0; c < 4; ++c) {
      // Step r = 0 takes words 56 to 59 of the forward schedule, and r = 14 takes words 0 to 3.
      uint32_t k = enc.RoundKeys[4 * (rounds - r) + c];
      // The In tables apply InvMixColumns before the round key is added, so the inner keys need
      // the same transformation. The first and last keys are added without a mixing step and stay
      // as they are.
      schedule.RoundKeys[4 * r + c] = (r == 0 || r == rounds) ? k : InvMixColumn(k);
    }
  schedule.RoundCode = 224;
  schedule.BlockPosition = 0;
  return 0;
}

namespace {

// One output column of a round: the four table look-ups of its bytes and the round key.
inline uint32_t Column(const uint32_t (&table)[4][256], uint32_t a, uint32_t b, uint32_t c,
                       uint32_t d, uint32_t key) {
  return table[0][B(a, 0)] ^ table[1][B(b, 1)] ^ table[2][B(c, 2)] ^ table[3][B(d, 3)] ^ key;
}

// One round over the state columns s0-s3 with table: row r of output column c comes from
// input column c + r (ShiftRows) or, for the inverse cipher, c - r (InvShiftRows).
template <bool Inverse>
inline void Round(const uint32_t (&table)[4][256], uint32_t& s0, uint32_t& s1, uint32_t& s2,
                  uint32_t& s3, const uint32_t* rk) {
  const uint32_t t0 = Column(table, s0, Inverse ? s3 : s1, s2, Inverse ? s1 : s3, rk[0]);
  const uint32_t t1 = Column(table, s1, Inverse ? s0 : s2, s3, Inverse ? s2 : s0, rk[1]);
  const uint32_t t2 = Column(table, s2, Inverse ? s1 : s3, s0, Inverse ? s3 : s1, rk[2]);
  const uint32_t t3 = Column(table, s3, Inverse ? s2 : s0, s1, Inverse ? s0 : s2, rk[3]);
  // The state is replaced only after four columns are ready, since each of them reads bytes of the
  // old s0 to s3.
  s0 = t0, s1 = t1, s2 = t2, s3 = t3;
}

// One block through the cipher (Inverse false) or the equivalent inverse cipher (true).
template <bool Inverse>
int32_t CryptBlock(const uint8_t* in, uint8_t* out, const TAesKeySchedule& schedule) {
  const int rounds = Rounds(schedule);
  if (!rounds) return 1;
  const uint32_t* rk = schedule.RoundKeys;
  // The whole block is read before anything is stored, so in and out may be the same buffer, as
  // the modes below use it.
  uint32_t s0 = LoadLe(in) ^ rk[0], s1 = LoadLe(in + 4) ^ rk[1];
  uint32_t s2 = LoadLe(in + 8) ^ rk[2], s3 = LoadLe(in + 12) ^ rk[3];
#pragma GCC unroll 13
  // rk moves on before each round uses it. With 14 rounds this loop runs 13 times and ends with rk
  // at word 52, so the last round takes words 56 to 59.
  for (int n = 1; n < rounds; ++n)
    Round<Inverse>(Inverse ? T.In : T.Fn, s0, s1, s2, s3, rk += 4);
  Round<Inverse>(Inverse ? T.Il : T.Fl, s0, s1, s2, s3, rk + 4);
  StoreLe(out, s0);
  StoreLe(out + 4, s1);
  StoreLe(out + 8, s2);
  StoreLe(out + 12, s3);
  return 0;
}

} // namespace

int32_t AesEncryptBlock(const uint8_t* in, uint8_t* out, const TAesKeySchedule& schedule) {
  return CryptBlock<false>(in, out, schedule);
}

// Needs a schedule from AesDecryptKey256, whose round keys are reversed and transformed for the
// inverse cipher.
int32_t AesDecryptBlock(const uint8_t* in, uint8_t* out, const TAesKeySchedule& schedule) {
  return CryptBlock<true>(in, out, schedule);
}

// ---------------------------------------------------------------------------
// Block modes

int32_t AesEcbEncrypt(const uint8_t* in, uint8_t* out, int32_t length,
                      const TAesKeySchedule& schedule) {
  // Only whole blocks are taken and no padding is added; another length returns 1 with nothing
  // written. A length of 0 succeeds.
  if (length < 0 || length % 16) return 1;
  for (int32_t i = 0; i < length; i += 16)
    if (AesEncryptBlock(in + i, out + i, schedule)) return 1;
  return 0;
}

int32_t AesEcbDecrypt(const uint8_t* in, uint8_t* out, int32_t length,
                      const TAesKeySchedule& schedule) {
  if (length < 0 || length % 16) return 1;
  for (int32_t i = 0; i < length; i += 16)
    if (AesDecryptBlock(in + i, out + i, schedule)) return 1;
  return 0;
}

int32_t AesCbcEncrypt(const uint8_t* in, uint8_t* out, int32_t length, uint8_t* iv,
                      const TAesKeySchedule& schedule) {
  if (length < 0 || length % 16) return 1;
  for (int32_t i = 0; i < length; i += 16) {
    // iv holds the previous cipher block and is encrypted in place. It ends as the last cipher
    // block, so a further call with the same iv continues the chain.
    XorBytes(iv, iv, in + i, 16);
    if (AesEncryptBlock(iv, iv, schedule)) return 1;
    std::memcpy(out + i, iv, 16);
  }
  return 0;
}

int32_t AesCbcDecrypt(const uint8_t* in, uint8_t* out, int32_t length, uint8_t* iv,
                      const TAesKeySchedule& schedule) {
  if (length < 0 || length % 16) return 1;
  uint8_t cipher[16], plain[16];
  for (int32_t i = 0; i < length; i += 16) {
    std::memcpy(cipher, in + i, 16); // kept before out, which may be in, is overwritten
    if (AesDecryptBlock(cipher, plain, schedule)) return 1;
    XorBytes(out + i, plain, iv, 16);
    // The cipher block, not the plain one, is chained into the next block, and it stays in iv for
    // a following call.
    std::memcpy(iv, cipher, 16);
  }
  return 0;
}

namespace {

// CFB in both directions: the cipher byte feeds back into the register.
int32_t CfbCrypt(const uint8_t* in, uint8_t* out, int32_t length, uint8_t* iv,
                 TAesKeySchedule& schedule, bool encrypt) {
  if (!Rounds(schedule)) return 1;
  // Tells how many bytes of the register are already used. After a call of 5 bytes the next one
  // starts at iv[5] without encrypting the register again, so a text may be split anywhere.
  int pos = schedule.BlockPosition & 15;
  for (int32_t i = 0; i < length;) {
    if (pos == 0 && length - i >= 16) {
      // a whole block at once; the cipher block becomes the next register
      uint8_t cipher[16];
      AesEncryptBlock(iv, iv, schedule);
      // When decrypting in place, the XOR below overwrites the cipher block that the register
      // needs next. When encrypting, that block is the output itself.
      if (!encrypt) std::memcpy(cipher, in + i, 16);
      XorBytes(out + i, in + i, iv, 16);
      std::memcpy(iv, encrypt ? out + i : cipher, 16);
      i += 16;
      continue;
    }
    if (pos == 0) AesEncryptBlock(iv, iv, schedule);
    uint8_t inByte = in[i];
    out[i] = inByte ^ iv[pos];
    // Cipher bytes replace used key-stream bytes one by one, so after byte 15 the register is the
    // full cipher block that the next encryption needs.
    iv[pos] = encrypt ? out[i] : inByte;
    pos = (pos + 1) & 15;
    ++i;
  }
  schedule.BlockPosition = static_cast<uint8_t>(pos);
  return 0;
}

} // namespace

int32_t AesCfbEncrypt(const uint8_t* in, uint8_t* out, int32_t length, uint8_t* iv,
                      TAesKeySchedule& schedule) {
  return CfbCrypt(in, out, length, iv, schedule, true);
}

int32_t AesCfbDecrypt(const uint8_t* in, uint8_t* out, int32_t length, uint8_t* iv,
                      TAesKeySchedule& schedule) {
  // Decryption also runs the cipher forwards to make the key stream, so the schedule must come
  // from AesEncryptKey256 here too.
  return CfbCrypt(in, out, length, iv, schedule, false);
}

int32_t AesOfbCrypt(const uint8_t* in, uint8_t* out, int32_t length, uint8_t* iv,
                    TAesKeySchedule& schedule) {
  if (!Rounds(schedule)) return 1;
  int pos = schedule.BlockPosition & 15;
  for (int32_t i = 0; i < length;) {
    // The register is encrypted over and over and no text enters it. The key stream is thus the
    // same in both directions, and one function encrypts and decrypts.
    if (pos == 0) AesEncryptBlock(iv, iv, schedule);
    // Takes the rest of the current block or of the text, whichever is shorter: at position 5 with
    // 100 bytes left, n is 11.
    int n = std::min<int32_t>(16 - pos, length - i);
    XorBytes(out + i, in + i, iv + pos, n);
    i += n;
    pos = (pos + n) & 15;
  }
  schedule.BlockPosition = static_cast<uint8_t>(pos);
  return 0;
}

int32_t AesCtrCrypt(const uint8_t* in, uint8_t* out, int32_t length, uint8_t* counter,
                    TAesCtrIncrement increment, TAesKeySchedule& schedule) {
  if (!Rounds(schedule)) return 1;
  uint8_t stream[128];
  // A nonzero position means that counter still belongs to the block in use and has not been
  // incremented. It can be 16: 10 bytes followed by 6 use up the block, and the increment waits
  // for the next call that has data.
  int pos = schedule.BlockPosition;
  int32_t i = 0;
  if (pos) {
    // finish the key-stream block that the previous call began
    AesEncryptBlock(counter, stream, schedule);
    int n = std::min<int32_t>(16 - std::min(pos, 16), length);
    XorBytes(out, in, stream + pos, n);
    i = n;
    pos += n;
    // More text follows, so the block is used up: only now does the counter move on, and the loop
    // below starts at a block boundary.
    if (i < length) {
      increment(counter);
      pos = 0;
    }
  }
  while (i < length) {
    int32_t chunk = std::min<int32_t>(length - i, sizeof stream);
    int blocks = 0;
    for (; (blocks + 1) * 16 <= chunk; ++blocks) {
      std::memcpy(stream + 16 * blocks, counter, 16);
      increment(counter);
    }
    // A partial last block takes the counter without incrementing it, so that the next call can
    // make the same key-stream block again and go on within it.
    if (chunk % 16) std::memcpy(stream + 16 * blocks++, counter, 16);
    // Turns up to eight counter values into key stream in place. CTR uses only the forward cipher,
    // so the schedule is an encryption schedule for both directions.
    AesEcbEncrypt(stream, stream, 16 * blocks, schedule);
    XorBytes(out + i, in + i, stream, chunk);
    i += chunk;
    pos = chunk % 16;
  }
  schedule.BlockPosition = static_cast<uint8_t>(pos);
  return 0;
}

int32_t AesTestAlignment(uint32_t n) {
  // Accepts 4, 8 and 16, the powers of two for which n start addresses fit in the buffer.
  if (n < 4 || n > 16 || (n & (n - 1))) return 1;
  uint8_t buffer[16];
  uint32_t equal = 0, apart = 0;
  for (uint32_t i = 0; i < n; ++i) {
    auto address = reinterpret_cast<uintptr_t>(buffer + i);
    uintptr_t down = AlignDown(address, n), up = AlignUp(address, n);
    if (down == up)
      ++equal;
    else if (up - down == n)
      ++apart;
  }
  // Among n neighbouring addresses exactly one is a multiple of n, where both roundings agree. At
  // the others they lie n apart: for n = 4, one equal and three apart.
  return equal == 1 && apart == n - 1 ? 0 : 1;
}

// ---------------------------------------------------------------------------
// SHA-256

namespace {

constexpr uint32_t K256[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

constexpr uint32_t Rotr(uint32_t w, int bits) {
  return (w >> bits) | (w << (32 - bits));
}

// The block is filled as bytes and later turned into words in the same storage, so a message needs
// no second buffer.
inline uint8_t* BlockBytes(TSha256Context& ctx) {
  return reinterpret_cast<uint8_t*>(ctx.Wbuf);
}

// Turns the filled block into big-endian words in place and compresses it.
void Compress(TSha256Context& ctx) {
  uint8_t* bytes = BlockBytes(ctx);
  for (int i = 0; i < 16; ++i)
    ctx.Wbuf[i] = LoadBe(bytes + 4 * i);
  uint32_t w[64];
  std::memcpy(w, ctx.Wbuf, sizeof ctx.Wbuf);
  for (int i = 16; i < 64; ++i) {
    // Extends the 16 message words to 64, each from the words 16, 15, 7 and 2 places before it;
    // sums wrap at 32 bits as the hash requires.
    uint32_t s0 = Rotr(w[i - 15], 7) ^ Rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
    uint32_t s1 = Rotr(w[i - 2], 17) ^ Rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
    w[i] = w[i - 16] + s0 + w[i - 7] + s1;
  }
  uint32_t a = ctx.Hash[0], b = ctx.Hash[1], c = ctx.Hash[2], d = ctx.Hash[3];
  uint32_t e = ctx.Hash[4], f = ctx.Hash[5], g = ctx.Hash[6], h = ctx.Hash[7];
  for (int i = 0; i < 64; ++i) {
    uint32_t t1 =
        h + (Rotr(e, 6) ^ Rotr(e, 11) ^ Rotr(e, 25)) + ((e & f) ^ (~e & g)) + K256[i] + w[i];
    uint32_t t2 = (Rotr(a, 2) ^ Rotr(a, 13) ^ Rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
    // The order matters: each variable takes its neighbour's old value before that neighbour
    // changes, and e must be computed before d is overwritten.
    h = g, g = f, f = e, e = d + t1, d = c, c = b, b = a, a = t1 + t2;
  }
  ctx.Hash[0] += a, ctx.Hash[1] += b, ctx.Hash[2] += c, ctx.Hash[3] += d;
  ctx.Hash[4] += e, ctx.Hash[5] += f, ctx.Hash[6] += g, ctx.Hash[7] += h;
}

} // namespace

void Sha256Begin(TSha256Context& ctx) {
  static constexpr uint32_t initial[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                          0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  // Count is the message length in bytes as a 64-bit number, low word first. Its low six bits also
  // give the fill of the block, so there is no separate position to reset.
  ctx.Count[0] = ctx.Count[1] = 0;
  std::memcpy(ctx.Hash, initial, sizeof initial);
}

void Sha256Hash(const uint8_t* data, uint32_t length, TSha256Context& ctx) {
  uint32_t pos = ctx.Count[0] & 63;
  ctx.Count[0] += length;
  // A sum smaller than what was added has wrapped: 0xFFFFFFF0 + 0x20 leaves 0x10, and the carry
  // goes to the high word.
  if (ctx.Count[0] < length) ++ctx.Count[1];
  while (length) {
    uint32_t n = std::min(64 - pos, length);
    std::memcpy(BlockBytes(ctx) + pos, data, n);
    data += n, length -= n, pos += n;
    // A full block is compressed at once, so at least one byte is free on return, and Sha256EndN
    // relies on that for its marker.
    if (pos == 64) {
      Compress(ctx);
      pos = 0;
    }
  }
}

void Sha256EndN(uint8_t* digest, TSha256Context& ctx, uint32_t n) {
  uint8_t* bytes = BlockBytes(ctx);
  uint32_t pos = ctx.Count[0] & 63;
  bytes[pos++] = 0x80;
  // The length needs the last eight bytes. With 55 bytes in the block the marker ends at 56 and
  // the length fits; with 56 it ends at 57, so this block is closed and a second one carries the
  // length.
  if (pos > 56) {
    std::memset(bytes + pos, 0, 64 - pos);
    Compress(ctx);
    pos = 0;
  }
  std::memset(bytes + pos, 0, 56 - pos);
  // The length is stored in bits: the 64-bit byte count times eight, with the top three bits of
  // the low word moving into the high word.
  StoreBe(bytes + 56, (ctx.Count[1] << 3) | (ctx.Count[0] >> 29));
  StoreBe(bytes + 60, ctx.Count[0] << 3);
  Compress(ctx);
  uint8_t full[SHA256_DIGEST_SIZE];
  for (int i = 0; i < 8; ++i)
    StoreBe(full + 4 * i, ctx.Hash[i]);
  // A shorter digest is the start of the full one, and n above 32 is cut to 32.
  std::memcpy(digest, full, std::min(n, SHA256_DIGEST_SIZE));
}

void Sha256End(uint8_t* digest, TSha256Context& ctx) {
  Sha256EndN(digest, ctx, SHA256_DIGEST_SIZE);
}

void Sha256(uint8_t* digest, const uint8_t* data, uint32_t length) {
  TSha256Context ctx;
  Sha256Begin(ctx);
  Sha256Hash(data, length, ctx);
  Sha256End(digest, ctx);
}

// ---------------------------------------------------------------------------
// HMAC-SHA-256

namespace {

constexpr int32_t HMAC_BLOCK = 64;

// Ends the key phase: a hashed key is finished into the key block, the block is padded
// with zeros, turned into the inner pad and hashed as the inner hash's first block.
void FinishKey(THmacSha256Context& ctx) {
  int32_t length = ctx.KeyLength;
  // A length above 64 means that HmacSha256Key has been hashing the key in Ctx and Key holds no
  // more than its beginning. The digest replaces it as the key.
  if (length > HMAC_BLOCK) {
    Sha256End(ctx.Key, ctx.Ctx);
    length = SHA256_DIGEST_SIZE;
  }
  std::memset(ctx.Key + length, 0, HMAC_BLOCK - length);
  for (uint8_t& b : ctx.Key)
    b ^= 0x36;
  Sha256Begin(ctx.Ctx);
  Sha256Hash(ctx.Key, HMAC_BLOCK, ctx.Ctx);
  // Marks the key phase as closed: HmacSha256Key now refuses more key, and the data and end calls
  // do not come here again. Key keeps the inner pad for HmacSha256End.
  ctx.KeyLength = -1;
}

} // namespace

void HmacSha256Begin(THmacSha256Context& ctx) {
  // Zero is the starting state: KeyLength 0 means an open key phase with no key bytes yet, so this
  // must come before the first key call.
  std::memset(&ctx, 0, sizeof ctx);
}

// Accepts a key in several parts. Parts of 40 and 30 bytes make 70: the first is buffered, then
// the second call hashes the 40 buffered bytes followed by its own 30.
int32_t HmacSha256Key(const uint8_t* key, uint32_t length, THmacSha256Context& ctx) {
  if (ctx.KeyLength < 0) return -1;
  int64_t total = int64_t(ctx.KeyLength) + length;
  if (total > HMAC_BLOCK) {
    // True only for the part that first takes the key past 64 bytes; on later parts the hash is
    // already running and must not restart.
    if (ctx.KeyLength <= HMAC_BLOCK) {
      Sha256Begin(ctx.Ctx);
      Sha256Hash(ctx.Key, ctx.KeyLength, ctx.Ctx);
    }
    Sha256Hash(key, length, ctx.Ctx);
  } else if (length) {
    std::memcpy(ctx.Key + ctx.KeyLength, key, length);
  }
  // Capped so that a very long key keeps a positive length, since a negative one means that the
  // key phase is closed.
  ctx.KeyLength = static_cast<int32_t>(std::min<int64_t>(total, INT32_MAX));
  return 0;
}

void HmacSha256Data(const uint8_t* data, uint32_t length, THmacSha256Context& ctx) {
  if (ctx.KeyLength >= 0) FinishKey(ctx);
  Sha256Hash(data, length, ctx.Ctx);
}

uint32_t HmacSha256End(uint8_t* mac, uint32_t n, THmacSha256Context& ctx) {
  // Needed when no data call was made, as for an empty message: the inner pad has not been hashed
  // yet.
  if (ctx.KeyLength >= 0) FinishKey(ctx);
  uint8_t inner[SHA256_DIGEST_SIZE];
  Sha256End(inner, ctx.Ctx);
  // Key holds the key XOR 0x36. This one XOR takes that pad off and puts 0x5C on, so the key
  // itself need not be kept.
  for (uint8_t& b : ctx.Key)
    b ^= 0x36 ^ 0x5C;
  // The inner digest has been copied out above, so the same hash context can now serve for the
  // outer hash.
  Sha256Begin(ctx.Ctx);
  Sha256Hash(ctx.Key, HMAC_BLOCK, ctx.Ctx);
  Sha256Hash(inner, SHA256_DIGEST_SIZE, ctx.Ctx);
  n = std::min(n, SHA256_DIGEST_SIZE);
  Sha256EndN(mac, ctx.Ctx, n);
  return n;
}

void HmacSha256(const uint8_t* key, uint32_t keyLength, const uint8_t* data, uint32_t dataLength,
                uint8_t* mac, uint32_t n) {
  THmacSha256Context ctx;
  HmacSha256Begin(ctx);
  HmacSha256Key(key, keyLength, ctx);
  HmacSha256Data(data, dataLength, ctx);
  HmacSha256End(mac, n, ctx);
}

// ---------------------------------------------------------------------------
// PBKDF2

void Pbkdf2HmacSha256(const uint8_t* password, uint32_t passwordLength, const uint8_t* salt,
                      uint32_t saltLength, uint32_t iterations, uint8_t* key, uint32_t keyLength) {
  THmacSha256Context keyed, salted;
  HmacSha256Begin(keyed);
  HmacSha256Key(password, passwordLength, keyed);
  HmacSha256Data(nullptr, 0, keyed); // hash the inner pad once for all iterations
  // Two saved states avoid repeated work: keyed has taken in the inner pad, and salted also the
  // salt, which is the same for each output block.
  salted = keyed;
  HmacSha256Data(salt, saltLength, salted);
  // Blocks are numbered from 1 and give 32 bytes each: a key of 48 bytes takes block 1 whole and
  // the first 16 bytes of block 2.
  for (uint32_t block = 1, done = 0; done < keyLength; ++block) {
    uint8_t u[SHA256_DIGEST_SIZE], sum[SHA256_DIGEST_SIZE];
    uint8_t number[4];
    StoreBe(number, block);
    THmacSha256Context ctx = salted;
    HmacSha256Data(number, 4, ctx);
    HmacSha256End(u, SHA256_DIGEST_SIZE, ctx);
    std::memcpy(sum, u, sizeof sum);
    // The first value is already in sum, so this runs iterations - 1 times; iterations of 0 gives
    // the same key as 1.
    for (uint32_t i = 1; i < iterations; ++i) {
      // HmacSha256End leaves the context used up, so each round starts again from the saved state
      // instead of hashing the password anew.
      ctx = keyed;
      HmacSha256Data(u, SHA256_DIGEST_SIZE, ctx);
      HmacSha256End(u, SHA256_DIGEST_SIZE, ctx);
      XorBytes(sum, sum, u, SHA256_DIGEST_SIZE);
    }
    uint32_t n = std::min(keyLength - done, SHA256_DIGEST_SIZE);
    std::memcpy(key + done, sum, n);
    done += n;
  }
}
