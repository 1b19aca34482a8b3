// Tests of the cipher primitives against the published vectors (FIPS-197, SP 800-38A,
// FIPS 180-2, RFC 4231, RFC 7914 and the common PBKDF2-HMAC-SHA256 set) and of the
// library's own calling conventions (streaming, in-place buffers, limits).
#include "database/KySQLite3Cipher.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Spaces are dropped first, so a vector can be written in 16-byte groups. The digits are then read
// in pairs, "8ea2" giving 0x8e, 0xa2. An odd digit at the end is ignored, because the loop needs
// two digits for each byte.
Bytes Hex(const std::string& hex) {
  Bytes out;
  std::string digits;
  for (char c : hex)
    if (c != ' ') digits += c;
  for (size_t i = 0; i + 1 < digits.size(); i += 2)
    out.push_back(static_cast<uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
  return out;
}

// The bytes carry no terminating zero. A literal passed here ends at its first zero character,
// which is why the PBKDF2 case with embedded zeros spells its password and salt out as byte lists.
Bytes Text(const std::string& s) {
  return Bytes(s.begin(), s.end());
}

// The parentheses matter: they choose the count-and-value constructor, where braces would be read
// as a list of two elements.
Bytes Repeat(uint8_t b, size_t n) {
  return Bytes(n, b);
}

// Big-endian increment of the whole 16-byte counter block.
void IncrementCounter(uint8_t* counter) {
  // The loop moves to the next higher byte only while the current one wraps to zero. The CTR
  // vector's first counter ends in fe ff and becomes ff 00; a block of all ff wraps round to all
  // zeros.
  for (int i = 15; i >= 0 && ++counter[i] == 0; --i) {
  }
}

const Bytes kSp800Key = Hex("603deb1015ca71be2b73aef0857d7781 1f352c073b6108d72d9810a30914dff4");
const Bytes kSp800Iv = Hex("000102030405060708090a0b0c0d0e0f");
// Four 16-byte blocks, 64 bytes in all, shared by the five modes below.
const Bytes kSp800Plain = Hex("6bc1bee22e409f96e93d7e117393172a ae2d8a571e03ac9c9eb76fac45af8e51"
                              "30c81c46a35ce411e5fbc1191a0a52ef f69f2445df4f9b17ad2b417be66c3710");

} // namespace

TEST(Aes, Fips197Aes256Block) {
  Bytes key = Hex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
  Bytes plain = Hex("00112233445566778899aabbccddeeff");
  // Encryption and decryption need separate schedules, though both come from the same key.
  TAesKeySchedule enc, dec;
  EXPECT_EQ(AesEncryptKey256(key.data(), enc), 0);
  EXPECT_EQ(AesDecryptKey256(key.data(), dec), 0);
  EXPECT_EQ(enc.RoundCode, 224);
  EXPECT_EQ(enc.BlockPosition, 0);
  Bytes block = plain;
  // Input and output are the same buffer, so this also checks that a block can be processed in
  // place. A failure ends the test here, since the decryption below starts from this result.
  ASSERT_EQ(AesEncryptBlock(block.data(), block.data(), enc), 0);
  EXPECT_EQ(block, Hex("8ea2b7ca516745bfeafc49904b496089"));
  ASSERT_EQ(AesDecryptBlock(block.data(), block.data(), dec), 0);
  EXPECT_EQ(block, plain);
}

TEST(Aes, InvalidRoundCodeIsRefused) {
  TAesKeySchedule ks{};
  uint8_t block[16] = {};
  // Code 0 is what a zeroed schedule holds before any key is set. The block function refuses each
  // of these codes with 1, and the CBC and OFB calls must return that error too.
  for (uint8_t code : {0, 128, 176, 240}) {
    ks.RoundCode = code;
    // The cast makes a failure print the code as a number; a uint8_t would be streamed as a
    // character.
    EXPECT_EQ(AesEncryptBlock(block, block, ks), 1) << int(code);
    EXPECT_EQ(AesDecryptBlock(block, block, ks), 1) << int(code);
    EXPECT_EQ(AesCbcEncrypt(block, block, 16, block, ks), 1) << int(code);
    EXPECT_EQ(AesOfbCrypt(block, block, 16, block, ks), 1) << int(code);
  }
}

// The four blocks of SP 800-38A, section F, with AES-256 in each mode.
TEST(Aes, Sp800ModeVectors) {
  struct Case {
    const char* mode;
    Bytes cipher;
  };
  // The first block is the same for CFB and OFB, because both XOR the first plaintext block with
  // the encrypted IV. They part from the second block on, where CFB feeds back ciphertext and OFB
  // feeds back keystream.
  const Case cases[] = {
      {"ECB", Hex("f3eed1bdb5d2a03c064b5a7e3db181f8 591ccb10d410ed26dc5ba74a31362870"
                  "b6ed21b99ca6f4f9f153e7b1beafed1d 23304b7a39f9f3ff067d8d8f9e24ecc7")},
      {"CBC", Hex("f58c4c04d6e5f1ba779eabfb5f7bfbd6 9cfc4e967edb808d679f777bc6702c7d"
                  "39f23369a9d9bacfa530e26304231461 b2eb05e2c39be9fcda6c19078c6a9d1b")},
      {"CFB", Hex("dc7e84bfda79164b7ecd8486985d3860 39ffed143b28b1c832113c6331e5407b"
                  "df10132415e54b92a13ed0a8267ae2f9 75a385741ab9cef82031623d55b1e471")},
      {"OFB", Hex("dc7e84bfda79164b7ecd8486985d3860 4febdc6740d20b3ac88f6ad82a4fb08d"
                  "71ab47a086e86eedf39d1c5bba97c408 0126141d67f37be8538f5a8be740e484")},
      {"CTR", Hex("601ec313775789a5b7a7f504bbf3d228 f443e3ca4d62b59aca84e990cacaf5c5"
                  "2b0930daa23de94ce87017ba2d84988d dfc9c58db67aada613c2dd08457941a6")},
  };
  const int n = static_cast<int>(kSp800Plain.size());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    const std::string mode = c.mode;
    // CTR starts from its own counter block; the chained modes share one IV, and ECB takes none.
    Bytes iv = mode == "CTR" ? Hex("f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff") : kSp800Iv;
    TAesKeySchedule enc, dec;
    AesEncryptKey256(kSp800Key.data(), enc);
    AesDecryptKey256(kSp800Key.data(), dec);
    // The calls update the IV they are given, so each direction works on its own copy.
    Bytes out(n), back(n), iv1 = iv, iv2 = iv;
    if (mode == "ECB") {
      ASSERT_EQ(AesEcbEncrypt(kSp800Plain.data(), out.data(), n, enc), 0);
      ASSERT_EQ(AesEcbDecrypt(out.data(), back.data(), n, dec), 0);
    } else if (mode == "CBC") {
      ASSERT_EQ(AesCbcEncrypt(kSp800Plain.data(), out.data(), n, iv1.data(), enc), 0);
      ASSERT_EQ(AesCbcDecrypt(out.data(), back.data(), n, iv2.data(), dec), 0);
      // CBC leaves the last ciphertext block in the IV, in both directions, so a following call
      // could continue the chain.
      EXPECT_EQ(iv1, Bytes(out.end() - 16, out.end()));
      EXPECT_EQ(iv2, iv1);
    } else if (mode == "CFB") {
      ASSERT_EQ(AesCfbEncrypt(kSp800Plain.data(), out.data(), n, iv1.data(), enc), 0);
      TAesKeySchedule enc2 = enc;
      // CFB decryption also runs the cipher forwards, hence the encryption schedule. The schedule
      // remembers the position within a block, and the copy is set back to 0 so that decryption
      // starts a new message.
      enc2.BlockPosition = 0;
      ASSERT_EQ(AesCfbDecrypt(out.data(), back.data(), n, iv2.data(), enc2), 0);
    } else if (mode == "OFB") {
      ASSERT_EQ(AesOfbCrypt(kSp800Plain.data(), out.data(), n, iv1.data(), enc), 0);
      // OFB is its own inverse: the same function with the original IV restores the text. The
      // position is not reset here, so the one left after 64 bytes must act as the start of a
      // block.
      TAesKeySchedule enc2 = enc;
      ASSERT_EQ(AesOfbCrypt(out.data(), back.data(), n, iv2.data(), enc2), 0);
    } else {
      ASSERT_EQ(AesCtrCrypt(kSp800Plain.data(), out.data(), n, iv1.data(), IncrementCounter, enc),
                0);
      TAesKeySchedule enc2 = enc;
      enc2.BlockPosition = 0;
      // Decryption repeats the same call, with the counter back at its first value and the
      // position at 0; only then does it produce the same keystream.
      ASSERT_EQ(AesCtrCrypt(out.data(), back.data(), n, iv2.data(), IncrementCounter, enc2), 0);
    }
    EXPECT_EQ(out, c.cipher);
    EXPECT_EQ(back, kSp800Plain);
  }
}

TEST(Aes, CbcLengthsAndInPlace) {
  TAesKeySchedule enc, dec;
  AesEncryptKey256(kSp800Key.data(), enc);
  AesDecryptKey256(kSp800Key.data(), dec);
  Bytes iv = kSp800Iv, buffer(32);
  // A length of zero succeeds and must leave the IV as it was.
  EXPECT_EQ(AesCbcEncrypt(buffer.data(), buffer.data(), 0, iv.data(), enc), 0);
  EXPECT_EQ(iv, kSp800Iv);
  // 17 is not a multiple of 16. CBC and ECB handle whole blocks only and return 1 instead of
  // padding.
  EXPECT_EQ(AesCbcEncrypt(buffer.data(), buffer.data(), 17, iv.data(), enc), 1);
  EXPECT_EQ(AesCbcDecrypt(buffer.data(), buffer.data(), 17, iv.data(), dec), 1);
  EXPECT_EQ(AesEcbEncrypt(buffer.data(), buffer.data(), 17, enc), 1);

  // A 4096-byte page, decrypted in place and into another buffer, at every alignment of the
  // buffers: the word-wise and byte-wise XOR paths agree.
  Bytes page(4096 + 8);
  // Since 7 is odd, the pattern runs through all 256 byte values before it repeats: 3, 10, 17, and
  // so on, with index 36 giving 255 and index 37 wrapping to 6.
  for (size_t i = 0; i < page.size(); ++i)
    page[i] = static_cast<uint8_t>(i * 7 + 3);
  for (int offset : {0, 1, 2, 3}) {
    SCOPED_TRACE(offset);
    Bytes plain(page.begin(), page.begin() + 4096);
    // The 8 spare bytes leave room for a 4096-byte page at the largest offset, 3.
    Bytes work(page.size());
    std::memcpy(work.data() + offset, plain.data(), 4096);
    Bytes ivEnc = kSp800Iv, ivDec = kSp800Iv, ivSep = kSp800Iv;
    ASSERT_EQ(AesCbcEncrypt(work.data() + offset, work.data() + offset, 4096, ivEnc.data(), enc),
              0);
    Bytes separate(4096);
    // This must run before the in-place decryption, which overwrites the ciphertext that both of
    // them read.
    ASSERT_EQ(AesCbcDecrypt(work.data() + offset, separate.data(), 4096, ivSep.data(), dec), 0);
    // In place, each ciphertext block is overwritten by its plaintext but is still needed for the
    // XOR of the next block, so the function has to keep a copy of it.
    ASSERT_EQ(AesCbcDecrypt(work.data() + offset, work.data() + offset, 4096, ivDec.data(), dec),
              0);
    EXPECT_EQ(Bytes(work.begin() + offset, work.begin() + offset + 4096), plain);
    EXPECT_EQ(separate, plain);
    EXPECT_EQ(ivDec, ivEnc);
  }
}

// The stream modes give the same bytes whether a message goes in one call or in pieces.
TEST(Aes, StreamModesSplitCalls) {
  Bytes message(1 + 15 + 17 + 200);
  for (size_t i = 0; i < message.size(); ++i)
    message[i] = static_cast<uint8_t>(i ^ 0x5A);
  // The pieces end at 1, 16, 33 and 233 bytes: one completes a block begun by the call before, and
  // the last starts one byte into a block.
  const std::vector<int> pieces = {1, 15, 17, 200};
  enum Mode { CfbEnc, CfbDec, Ofb, Ctr };
  for (Mode mode : {CfbEnc, CfbDec, Ofb, Ctr}) {
    SCOPED_TRACE(mode);
    // Each run sets up a new schedule and IV, because both carry state from one call to the next;
    // reusing them would continue the previous message.
    auto run = [&](const std::vector<int>& split) {
      TAesKeySchedule ks;
      AesEncryptKey256(kSp800Key.data(), ks);
      Bytes iv = kSp800Iv, out(message.size());
      size_t at = 0;
      for (int len : split) {
        const uint8_t* in = message.data() + at;
        uint8_t* o = out.data() + at;
        int rc = mode == CfbEnc   ? AesCfbEncrypt(in, o, len, iv.data(), ks)
                 : mode == CfbDec ? AesCfbDecrypt(in, o, len, iv.data(), ks)
                 : mode == Ofb    ? AesOfbCrypt(in, o, len, iv.data(), ks)
                                  : AesCtrCrypt(in, o, len, iv.data(), IncrementCounter, ks);
        // An EXPECT is needed here: a failing ASSERT returns without a value, which does not
        // compile in a lambda that returns the output.
        EXPECT_EQ(rc, 0);
        at += len;
      }
      return out;
    };
    Bytes whole = run({static_cast<int>(message.size())});
    EXPECT_EQ(run(pieces), whole);
    // This split ends at 16, 32, 33, 48, 48 and 233 bytes, so it covers whole blocks, a block
    // finished later, and an empty call that must change nothing.
    EXPECT_EQ(run({16, 16, 1, 15, 0, 185}), whole);
  }
}

TEST(Aes, CtrPositionAfterFinishingABlock) {
  TAesKeySchedule ks;
  AesEncryptKey256(kSp800Key.data(), ks);
  Bytes counter = kSp800Iv, data(32);
  AesCtrCrypt(data.data(), data.data(), 1, counter.data(), IncrementCounter, ks);
  EXPECT_EQ(ks.BlockPosition, 1);
  AesCtrCrypt(data.data() + 1, data.data() + 1, 15, counter.data(), IncrementCounter, ks);
  // The position stays at 16 rather than returning to 0, which marks a block that is used up while
  // its counter has not yet been advanced.
  EXPECT_EQ(ks.BlockPosition, 16);
  EXPECT_EQ(counter, kSp800Iv); // a block finished at the end of the call is not yet counted
  // This call first counts the finished block, then processes a whole one and counts that as well.
  // The counter therefore moves by two, its last byte going from 0f to 11, and the position ends
  // at 0.
  AesCtrCrypt(data.data() + 16, data.data() + 16, 16, counter.data(), IncrementCounter, ks);
  EXPECT_EQ(ks.BlockPosition, 0);
  Bytes expected = kSp800Iv;
  IncrementCounter(expected.data());
  IncrementCounter(expected.data());
  EXPECT_EQ(counter, expected);
}

TEST(Aes, TestAlignment) {
  // Of the values tried, only 4, 8 and 16 give 0. Being a multiple of 4 is not enough, as 12
  // shows, nor is being a power of two, as 2 and 32 show.
  const std::pair<uint32_t, int32_t> cases[] = {{4, 0},  {8, 0}, {16, 0}, {2, 1},
                                                {32, 1}, {0, 1}, {12, 1}};
  for (auto [n, result] : cases)
    EXPECT_EQ(AesTestAlignment(n), result) << n;
}

TEST(Sha256, Fips180Vectors) {
  // The 56-byte message leaves too little room in its 64-byte block for the padding byte and the
  // 8-byte length, so the padding runs into a second block.
  const std::pair<Bytes, const char*> cases[] = {
      {Text(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {Text("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {Text("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {Repeat('a', 1000000), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const auto& [message, digest] : cases) {
    SCOPED_TRACE(message.size());
    Bytes out(32);
    Sha256(out.data(), message.data(), static_cast<uint32_t>(message.size()));
    EXPECT_EQ(out, Hex(digest));
    // the same in pieces of 1, 63 and 65 bytes
    TSha256Context ctx;
    Sha256Begin(ctx);
    size_t at = 0;
    for (uint32_t len : {1u, 63u, 65u}) {
      // The length is cut to what remains, so "abc" goes in as 1, 2 and 0 bytes. For the long
      // message, 1 and 63 fill a block exactly, and 65 is a block plus one byte left over.
      uint32_t n = static_cast<uint32_t>(std::min<size_t>(len, message.size() - at));
      Sha256Hash(message.data() + at, n, ctx);
      at += n;
    }
    Sha256Hash(message.data() + at, static_cast<uint32_t>(message.size() - at), ctx);
    Bytes pieces(40, 0xEE);
    Sha256EndN(pieces.data(), ctx, 40); // clamped to 32: the rest stays untouched
    EXPECT_EQ(Bytes(pieces.begin(), pieces.begin() + 32), Hex(digest));
    EXPECT_EQ(Bytes(pieces.begin() + 32, pieces.end()), Repeat(0xEE, 8));
  }
}

TEST(HmacSha256, Rfc4231Vectors) {
  struct Case {
    Bytes key, data;
    const char* mac;
  };
  const Case cases[] = {
      {Repeat(0x0b, 20), Text("Hi There"),
       "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
      {Text("Jefe"), Text("what do ya want for nothing?"),
       "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
      {Repeat(0xaa, 20), Repeat(0xdd, 50),
       "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
      {Hex("0102030405060708090a0b0c0d0e0f10111213141516171819"), Repeat(0xcd, 50),
       "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b"},
      {Repeat(0x0c, 20), Text("Test With Truncation"), "a3b6167473100ee06e0c796c2955552b"},
      {Repeat(0xaa, 131), Text("Test Using Larger Than Block-Size Key - Hash Key First"),
       "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
      {Repeat(0xaa, 131),
       Text("This is a test using a larger than block-size key and a larger than block-size "
            "data. The key needs to be hashed before being used by the HMAC algorithm."),
       "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2"},
  };
  for (const Case& c : cases) {
    Bytes expected = Hex(c.mac);
    // The output length follows from the expected value, so the truncation case asks for 16 bytes
    // and the others for 32.
    const uint32_t n = static_cast<uint32_t>(expected.size());
    SCOPED_TRACE(c.mac);
    Bytes out(n);
    HmacSha256(c.key.data(), static_cast<uint32_t>(c.key.size()), c.data.data(),
               static_cast<uint32_t>(c.data.size()), out.data(), n);
    EXPECT_EQ(out, expected);

    // The key in pieces of 7, 60 and the rest (which crosses 64 bytes for the long keys),
    // the data in two pieces.
    THmacSha256Context ctx;
    HmacSha256Begin(ctx);
    size_t at = 0;
    for (size_t len : {size_t(7), size_t(60), c.key.size()}) {
      // A 20-byte key is fed as 7, 13 and 0 bytes, a 131-byte key as 7, 60 and 64. The long key
      // passes the 64-byte block size in its second piece, where it has to be hashed instead of
      // used directly.
      size_t take = std::min(len, c.key.size() - at);
      EXPECT_EQ(HmacSha256Key(c.key.data() + at, static_cast<uint32_t>(take), ctx), 0);
      at += take;
    }
    const uint32_t half = static_cast<uint32_t>(c.data.size() / 2);
    HmacSha256Data(c.data.data(), half, ctx);
    HmacSha256Data(c.data.data() + half, static_cast<uint32_t>(c.data.size()) - half, ctx);
    Bytes pieces(48, 0xEE);
    // For a full MAC 48 bytes are requested and 32 must be reported as written; a truncated one
    // gets just the length it asks for. The filler byte after the result must survive in both
    // cases.
    EXPECT_EQ(HmacSha256End(pieces.data(), n == 32 ? 48 : n, ctx), n);
    EXPECT_EQ(Bytes(pieces.begin(), pieces.begin() + n), expected);
    EXPECT_EQ(pieces[n], 0xEE);
  }
}

TEST(HmacSha256, KeyAfterDataIsRefused) {
  Bytes key = Text("Jefe"), data = Text("what do ya want for nothing?");
  THmacSha256Context ctx;
  HmacSha256Begin(ctx);
  HmacSha256Key(key.data(), 4, ctx);
  HmacSha256Data(data.data(), static_cast<uint32_t>(data.size()), ctx);
  // The snapshot shows that the refused call changes nothing in the context, so the MAC can still
  // be finished and matches the "Jefe" vector above.
  THmacSha256Context before = ctx;
  EXPECT_EQ(HmacSha256Key(key.data(), 4, ctx), -1);
  EXPECT_EQ(std::memcmp(&before, &ctx, sizeof ctx), 0);
  Bytes out(32);
  HmacSha256End(out.data(), 32, ctx);
  EXPECT_EQ(out, Hex("5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"));
}

TEST(Pbkdf2HmacSha256, PublishedVectors) {
  struct Case {
    Bytes password, salt;
    uint32_t iterations;
    const char* key;
  };
  const Case cases[] = {
      {Text("password"), Text("salt"), 1,
       "120fb6cffcf8b32c43e7225256c4f837a86548c92ccc35480805987cb70be17b"},
      {Text("password"), Text("salt"), 2,
       "ae4d0c95af6b46d32d0adff928f06dd02a303f8ef3c251dfd6e2d85a95474c43"},
      {Text("password"), Text("salt"), 4096,
       "c5e478d59288c841aa530db6845c4c8d962893a001ce4e11a4963873aa98134a"},
      {Text("passwordPASSWORDpassword"), Text("saltSALTsaltSALTsaltSALTsaltSALTsalt"), 4096,
       "348c89dbcbd32b2f32d814b8116e84cf2b17347ebc1800181c4e2a1fb8dd53e1c635518c7dac47e9"},
      {Bytes{'p', 'a', 's', 's', 0, 'w', 'o', 'r', 'd'}, Bytes{'s', 'a', 0, 'l', 't'}, 4096,
       "89b69d0516f829893c696226650a8687"},
      {Text("passwd"), Text("salt"), 1,
       "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc"
       "49ca9cccf179b645991664b39d77ef317c71b845b1e30bd509112041d3a19783"},
      {Text("Password"), Text("NaCl"), 80000,
       "4ddcd8f60b98be21830cee5ef22701f9641a4418d04c0414aeff08876b34ab56"
       "a1d425a1225833549adb841b51c9b3176a272bdebba1d078478f62b397f33c8d"},
  };
  for (const Case& c : cases) {
    Bytes expected = Hex(c.key);
    SCOPED_TRACE(c.key);
    // One extra byte stands guard behind the output. Some of the expected keys are 40 or 16 bytes
    // long, so the last 32-byte block must be cut off without writing past the requested length.
    Bytes out(expected.size() + 1, 0xEE);
    Pbkdf2HmacSha256(c.password.data(), static_cast<uint32_t>(c.password.size()), c.salt.data(),
                     static_cast<uint32_t>(c.salt.size()), c.iterations, out.data(),
                     static_cast<uint32_t>(expected.size()));
    EXPECT_EQ(Bytes(out.begin(), out.end() - 1), expected);
    EXPECT_EQ(out.back(), 0xEE);
  }
  // 60 bytes: block 1 whole and the first 28 bytes of block 2
  const Case& longer = cases[5];
  // The case is picked by its index, and the call below repeats its lengths and iteration count as
  // 6, 4 and 1; reordering the table means changing both.
  const Bytes full = Hex(longer.key);
  Bytes out(60);
  Pbkdf2HmacSha256(longer.password.data(), 6, longer.salt.data(), 4, 1, out.data(), 60);
  // Each output block is derived on its own, so a shorter request yields a prefix of the longer
  // key. The codec tests derive their key material with this same length of 60.
  EXPECT_EQ(out, Bytes(full.begin(), full.begin() + 60));
}
