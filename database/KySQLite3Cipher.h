// Cipher primitives of the database library: the AES block cipher with 256-bit key
// schedules and the block modes ECB, CBC, CFB, OFB and CTR, SHA-256, HMAC-SHA-256 and
// PBKDF2-HMAC-SHA256.
//
// Plain functions over caller-owned records; no global state besides constant tables, so
// calls on different records may run on any threads at once. The page codec uses the
// 256-bit key builders, CBC and PBKDF2; the other members complete the library. In every
// call the out buffer may be the in buffer.
#pragma once

#include <cstdint>

// ---------------------------------------------------------------------------
// AES

// One key schedule in encryption or decryption form.
struct TAesKeySchedule {
  uint32_t RoundKeys[60]; // expanded key; the decryption form holds the inverse cipher's keys
  uint8_t RoundCode;      // number of rounds x 16: 160, 192 or 224
  uint8_t BlockPosition;  // bytes used of the current CFB/OFB/CTR key-stream block
};

// Changes a 16-byte CTR counter block in place to the next counter value.
using TAesCtrIncrement = void (*)(uint8_t* counter);

// Builds the 14-round encryption schedule of a 32-byte key; block position 0. Returns 0.
int32_t AesEncryptKey256(const uint8_t* key, TAesKeySchedule& schedule);
// Builds the 14-round decryption schedule of a 32-byte key; block position 0. Returns 0.
int32_t AesDecryptKey256(const uint8_t* key, TAesKeySchedule& schedule);

// Encrypts or decrypts one 16-byte block. Returns 1 when the schedule's round code is not
// 160, 192 or 224 (nothing written), else 0.
int32_t AesEncryptBlock(const uint8_t* in, uint8_t* out, const TAesKeySchedule& schedule);
int32_t AesDecryptBlock(const uint8_t* in, uint8_t* out, const TAesKeySchedule& schedule);

// ECB over length bytes. Returns 1 when length is not a multiple of 16 or the schedule is
// invalid (output undefined from the failing block on), else 0.
int32_t AesEcbEncrypt(const uint8_t* in, uint8_t* out, int32_t length,
                      const TAesKeySchedule& schedule);
int32_t AesEcbDecrypt(const uint8_t* in, uint8_t* out, int32_t length,
                      const TAesKeySchedule& schedule);

// CBC over length bytes with the 16-byte iv, which afterwards holds the last cipher block so
// that a stream may continue in the next call. Results as for ECB; length 0 leaves iv alone.
int32_t AesCbcEncrypt(const uint8_t* in, uint8_t* out, int32_t length, uint8_t* iv,
                      const TAesKeySchedule& schedule);
int32_t AesCbcDecrypt(const uint8_t* in, uint8_t* out, int32_t length, uint8_t* iv,
                      const TAesKeySchedule& schedule);

// CFB with 16-byte feedback over any length; iv is the feedback register and the stream
// position is kept in the (encryption) schedule. Returns 1 for an invalid schedule, else 0.
int32_t AesCfbEncrypt(const uint8_t* in, uint8_t* out, int32_t length, uint8_t* iv,
                      TAesKeySchedule& schedule);
int32_t AesCfbDecrypt(const uint8_t* in, uint8_t* out, int32_t length, uint8_t* iv,
                      TAesKeySchedule& schedule);

// OFB over any length, the same call for both directions; iv is the register.
int32_t AesOfbCrypt(const uint8_t* in, uint8_t* out, int32_t length, uint8_t* iv,
                    TAesKeySchedule& schedule);

// CTR over any length, the same call for both directions. counter is the 16-byte counter
// block; increment is called once for each key-stream block used up.
int32_t AesCtrCrypt(const uint8_t* in, uint8_t* out, int32_t length, uint8_t* counter,
                    TAesCtrIncrement increment, TAesKeySchedule& schedule);

// Self-test of the buffer alignment arithmetic for an alignment n (a power of two from 4
// to 16): 0 when it holds, 1 when it fails or n is out of range.
int32_t AesTestAlignment(uint32_t n);

// ---------------------------------------------------------------------------
// SHA-256, HMAC-SHA-256, PBKDF2

struct TSha256Context {
  uint32_t Count[2]; // bytes hashed so far, low word first
  uint32_t Hash[8];
  uint32_t Wbuf[16]; // the block being filled, as bytes; made big-endian before compression
};

struct THmacSha256Context {
  uint8_t Key[64];    // key block, later the inner and outer pads
  TSha256Context Ctx; // inner, later outer hash
  int32_t KeyLength;  // key bytes received so far, -1 once message data have begun
};

constexpr uint32_t SHA256_DIGEST_SIZE = 32;

void Sha256Begin(TSha256Context& ctx);
// Adds length bytes; any length, in any number of calls.
void Sha256Hash(const uint8_t* data, uint32_t length, TSha256Context& ctx);
// Finishes the digest and writes its first n bytes (n above 32 is taken as 32).
void Sha256EndN(uint8_t* digest, TSha256Context& ctx, uint32_t n);
// Finishes the digest and writes all 32 bytes.
void Sha256End(uint8_t* digest, TSha256Context& ctx);
// Digest of one buffer.
void Sha256(uint8_t* digest, const uint8_t* data, uint32_t length);

// Zero-fills the context.
void HmacSha256Begin(THmacSha256Context& ctx);
// Adds key bytes before the first data. Returns -1 (and changes nothing) once data have
// begun, else 0.
int32_t HmacSha256Key(const uint8_t* key, uint32_t length, THmacSha256Context& ctx);
// Adds message bytes; the first call finishes the key.
void HmacSha256Data(const uint8_t* data, uint32_t length, THmacSha256Context& ctx);
// Finishes and writes the first n bytes of the MAC (n above 32 is taken as 32); returns the
// number of bytes written.
uint32_t HmacSha256End(uint8_t* mac, uint32_t n, THmacSha256Context& ctx);
// MAC of one buffer under one key, first n bytes (at most 32).
void HmacSha256(const uint8_t* key, uint32_t keyLength, const uint8_t* data, uint32_t dataLength,
                uint8_t* mac, uint32_t n);

// PBKDF2 with HMAC-SHA-256: writes keyLength bytes derived from the password and salt with
// the given number of iterations (0 is taken as 1).
void Pbkdf2HmacSha256(const uint8_t* password, uint32_t passwordLength, const uint8_t* salt,
                      uint32_t saltLength, uint32_t iterations, uint8_t* key, uint32_t keyLength);
